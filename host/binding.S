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

#include "host/bind_and_jump.h"
#include "host/imports.h"

        .text
        /* r11: the slot to jump through once everything is bound. */
.Lbind_and_go:
        BIND_AND_JUMP(cvn_xel_host_bind)

        .section .note.GNU-stack, "", @progbits
