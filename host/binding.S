/* Delay-load thunks for the host services.
 *
 * Each imported name is a hidden routine of one instruction, an indirect
 * jump through its slot.  A slot starts out pointing at the name's binder
 * stub, which saves the argument registers, binds every import at once
 * (cvn_xel_host_bind), restores the registers and jumps through the slot
 * again; from then on the call costs one indirect jump.  Arguments pass
 * untouched, so variadic services work as well as the others.
 */
#define CVN_HOST_IMPORT(name)                                   \
        .data;                                                  \
        .balign 8;                                              \
        .globl cvn_host_slot_##name;                            \
        .hidden cvn_host_slot_##name;                           \
cvn_host_slot_##name:                                           \
        .quad .Lbind_##name;                                    \
        .text;                                                  \
        .globl name;                                            \
        .hidden name;                                           \
        .type name, @function;                                  \
name:                                                           \
        jmp *cvn_host_slot_##name(%rip);                        \
.Lbind_##name:                                                  \
        leaq cvn_host_slot_##name(%rip), %r11;                  \
        jmp .Lbind_and_go;                                      \
        .size name, . - name;

#include "host/imports.h"

        .text
        /* r11: the slot to jump through once everything is bound.  On entry
           rsp is 8 mod 16 (just after the caller's call). */
.Lbind_and_go:
        subq $200, %rsp
        movq %rdi, 0(%rsp)
        movq %rsi, 8(%rsp)
        movq %rdx, 16(%rsp)
        movq %rcx, 24(%rsp)
        movq %r8, 32(%rsp)
        movq %r9, 40(%rsp)
        movq %rax, 48(%rsp)
        movq %r11, 56(%rsp)
        movdqu %xmm0, 64(%rsp)
        movdqu %xmm1, 80(%rsp)
        movdqu %xmm2, 96(%rsp)
        movdqu %xmm3, 112(%rsp)
        movdqu %xmm4, 128(%rsp)
        movdqu %xmm5, 144(%rsp)
        movdqu %xmm6, 160(%rsp)
        movdqu %xmm7, 176(%rsp)
        call cvn_xel_host_bind
        movq 0(%rsp), %rdi
        movq 8(%rsp), %rsi
        movq 16(%rsp), %rdx
        movq 24(%rsp), %rcx
        movq 32(%rsp), %r8
        movq 40(%rsp), %r9
        movq 48(%rsp), %rax
        movq 56(%rsp), %r11
        movdqu 64(%rsp), %xmm0
        movdqu 80(%rsp), %xmm1
        movdqu 96(%rsp), %xmm2
        movdqu 112(%rsp), %xmm3
        movdqu 128(%rsp), %xmm4
        movdqu 144(%rsp), %xmm5
        movdqu 160(%rsp), %xmm6
        movdqu 176(%rsp), %xmm7
        addq $200, %rsp
        jmp *(%r11)

        .section .note.GNU-stack, "", @progbits
