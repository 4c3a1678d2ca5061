/* The first call through a lazily bound slot (assembler).
 *
 * BIND_AND_JUMP(bind) is the common tail of a set of thunks: with r11
 * holding the address of the slot the caller came through, it calls
 * bind(r11) with every register that can carry an argument saved around the
 * call (rdi, rsi, rdx, rcx, r8, r9, rax for variadic calls, xmm0-7), then
 * jumps through the slot, which bind has filled.  Arguments on the stack
 * are not touched, so the target receives the caller's arguments as they
 * were.  On entry rsp is 8 mod 16 (just after the caller's call), so the
 * 200-byte save area leaves it aligned for the call.
 */
#define BIND_AND_JUMP(bind)            \
        subq $200, %rsp;               \
        movq %rdi, 0(%rsp);            \
        movq %rsi, 8(%rsp);            \
        movq %rdx, 16(%rsp);           \
        movq %rcx, 24(%rsp);           \
        movq %r8, 32(%rsp);            \
        movq %r9, 40(%rsp);            \
        movq %rax, 48(%rsp);           \
        movq %r11, 56(%rsp);           \
        movdqu %xmm0, 64(%rsp);        \
        movdqu %xmm1, 80(%rsp);        \
        movdqu %xmm2, 96(%rsp);        \
        movdqu %xmm3, 112(%rsp);       \
        movdqu %xmm4, 128(%rsp);       \
        movdqu %xmm5, 144(%rsp);       \
        movdqu %xmm6, 160(%rsp);       \
        movdqu %xmm7, 176(%rsp);       \
        movq %r11, %rdi;               \
        call bind;                     \
        movq 0(%rsp), %rdi;            \
        movq 8(%rsp), %rsi;            \
        movq 16(%rsp), %rdx;           \
        movq 24(%rsp), %rcx;           \
        movq 32(%rsp), %r8;            \
        movq 40(%rsp), %r9;            \
        movq 48(%rsp), %rax;           \
        movq 56(%rsp), %r11;           \
        movdqu 64(%rsp), %xmm0;        \
        movdqu 80(%rsp), %xmm1;        \
        movdqu 96(%rsp), %xmm2;        \
        movdqu 112(%rsp), %xmm3;       \
        movdqu 128(%rsp), %xmm4;       \
        movdqu 144(%rsp), %xmm5;       \
        movdqu 160(%rsp), %xmm6;       \
        movdqu 176(%rsp), %xmm7;       \
        addq $200, %rsp;               \
        jmp *(%r11)
