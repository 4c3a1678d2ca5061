/* The kernel tables and the vector-math entry points, generated from the
 * function list.
 *
 * Tables: 480 records of 40 bytes back to back, the 252 unit-stride records
 * first, then the strided ones; each exports its kernel pointers as
 * cvn_xel_kernel_<t><Func>[I]_ttab and, directly after, its costs as
 * ..._ctab, followed by four zero bytes.  They are constant data.
 *
 * Entry points: one per slot, an indirect jump through the slot with every
 * argument untouched.  The HA entry carries two names (plain and _HA).  The
 * packing entries first set the fifth argument (the width) to 32-bit.
 */
#include "frame/xel_slots.h"

#define LA_SUFFIX_s _21
#define LA_SUFFIX_c _21
#define LA_SUFFIX_d _50
#define LA_SUFFIX_z _50
#define EP_SUFFIX_s _11
#define EP_SUFFIX_c _11
#define EP_SUFFIX_d _26
#define EP_SUFFIX_z _26
#define CAT3_(a, b, c) a##b##c
#define CAT3(a, b, c) CAT3_(a, b, c)

/* One record: the table data under its two exported names. */
#define RECORD(t, F, form, kernels, la, ha, ep, compat)                          \
        .section .data.rel.ro, "aw";                                             \
        .balign 8;                                                               \
        .globl cvn_xel_kernel_##t##F##form##_ttab;                               \
        .type cvn_xel_kernel_##t##F##form##_ttab, @object;                       \
        .size cvn_xel_kernel_##t##F##form##_ttab, 24;                            \
cvn_xel_kernel_##t##F##form##_ttab:                                              \
.Lrecord_##t##F##form:                                                           \
        .quad XEL_RECORD_KERNELS(t, F, form, kernels, compat);                   \
        .globl cvn_xel_kernel_##t##F##form##_ctab;                               \
        .type cvn_xel_kernel_##t##F##form##_ctab, @object;                       \
        .size cvn_xel_kernel_##t##F##form##_ctab, 12;                            \
cvn_xel_kernel_##t##F##form##_ctab:                                              \
        .float XEL_SLOT_COSTS(la, ha, ep, compat);                               \
        .long 0;

#define ENTRY_BEGIN(name)                                                        \
        .globl name;                                                             \
        .type name, @function;                                                   \
name:
#define ENTRY_END(name) .size name, . - name;

/* The three entry points of a record; `pre` runs before the jump. */
#define ENTRIES(t, F, form, pre)                                                 \
        .text;                                                                   \
        .balign 16;                                                              \
        ENTRY_BEGIN(CAT3(_xel, t##F##form, LA_SUFFIX_##t))                       \
        pre jmp *.Lrecord_##t##F##form + 0(%rip);                                \
        ENTRY_END(CAT3(_xel, t##F##form, LA_SUFFIX_##t))                         \
        .balign 16;                                                              \
        .globl _xel##t##F##form##_HA;                                            \
        .type _xel##t##F##form##_HA, @function;                                  \
        ENTRY_BEGIN(_xel##t##F##form)                                            \
_xel##t##F##form##_HA:                                                           \
        pre jmp *.Lrecord_##t##F##form + 8(%rip);                                \
        ENTRY_END(_xel##t##F##form)                                              \
        .size _xel##t##F##form##_HA, . - _xel##t##F##form##_HA;                  \
        .balign 16;                                                              \
        ENTRY_BEGIN(CAT3(_xel, t##F##form, EP_SUFFIX_##t))                       \
        pre jmp *.Lrecord_##t##F##form + 16(%rip);                               \
        ENTRY_END(CAT3(_xel, t##F##form, EP_SUFFIX_##t))

#define PLAIN
#define WIDTH32 movl $1, %r8d;

#define UNIT_ONE(t, F, k, la, ha, ep, c) RECORD(t, F, , k, la, ha, ep, c) ENTRIES(t, F, , PLAIN)
#define UNIT_ORDER UNIT_ONE
#define UNIT_CIS UNIT_ONE
#define UNIT_TOREAL UNIT_ONE
#define UNIT_TWO UNIT_ONE
#define UNIT_POWX UNIT_ONE
#define UNIT_TWORES UNIT_ONE
#define UNIT_LINFRAC UNIT_ONE
#define UNIT_PACK(t, F, k, la, ha, ep, c) RECORD(t, F, , k, la, ha, ep, c) ENTRIES(t, F, , WIDTH32)
#define UNIT_UNPACK UNIT_PACK

#define STRIDED_ONE(t, F, k, la, ha, ep, c) RECORD(t, F, I, k, la, ha, ep, c) ENTRIES(t, F, I, PLAIN)
#define STRIDED_ORDER STRIDED_ONE
#define STRIDED_CIS STRIDED_ONE
#define STRIDED_TOREAL STRIDED_ONE
#define STRIDED_TWO STRIDED_ONE
#define STRIDED_POWX STRIDED_ONE
#define STRIDED_TWORES STRIDED_ONE
#define STRIDED_LINFRAC STRIDED_ONE
#define STRIDED_PACK(t, F, k, la, ha, ep, c)
#define STRIDED_UNPACK STRIDED_PACK

/* The records of all unit-stride forms, then those of all strided forms. */
#define XEL_FUNCTION(t, F, family, kernels, la, ha, ep, compat) \
        UNIT_##family(t, F, kernels, la, ha, ep, compat)
#include "cvn_xel_functions.h"
#undef XEL_FUNCTION
#define XEL_FUNCTION(t, F, family, kernels, la, ha, ep, compat) \
        STRIDED_##family(t, F, kernels, la, ha, ep, compat)
#include "cvn_xel_functions.h"
#undef XEL_FUNCTION

        .section .note.GNU-stack, "", @progbits
