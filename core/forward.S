/* libcvn: every function of the kernel library under its own name.
 *
 * Each name is a routine of one instruction, an indirect jump through its
 * slot, so a call costs one jump more than calling the loaded build itself.
 * A slot starts out pointing at the name's binder stub, which loads the
 * kernel library if nothing has loaded it yet and fills every slot at once
 * (cvn_forward_bind), then jumps through the slot with the caller's
 * arguments untouched.  The slots lie in one array, in the order of
 * forwarded_names.h, which is made from the kernel library's exports.
 */
#include "host/bind_and_jump.h"

#define CVN_FORWARD(name)                                       \
        .data;                                                  \
.Lslot_##name:                                                  \
        .quad .Lbind_##name;                                    \
        .text;                                                  \
        .balign 16;                                             \
        .globl name;                                            \
        .type name, @function;                                  \
name:                                                           \
        jmp *.Lslot_##name(%rip);                               \
.Lbind_##name:                                                  \
        leaq .Lslot_##name(%rip), %r11;                         \
        jmp .Lbind_and_go;                                      \
        .size name, . - name;

        .data
        .balign 8
        .globl cvn_forward_slots
        .hidden cvn_forward_slots
cvn_forward_slots:
#include "forwarded_names.h"

        .text
        /* r11: the slot to jump through once everything is bound. */
.Lbind_and_go:
        BIND_AND_JUMP(cvn_forward_bind)

        .section .note.GNU-stack, "", @progbits
