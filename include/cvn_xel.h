/*
 * Vector math: element-wise functions of real and complex vectors in three
 * accuracy levels, with a per-thread mode word and error channels.
 *
 * Entry points: _xel<t><Func>[I][suffix], t one of s (float), d (double),
 * c (complex float), z (complex double); I marks the strided form.  The
 * unsuffixed name and _HA call the HA kernel; _21 (s, c) or _50 (d, z) the LA
 * kernel; _11 (s, c) or _26 (d, z) the EP kernel.  Counts and increments are
 * 32-bit signed integers.  Each entry point jumps to the kernel in its slot of
 * the function's kernel table cvn_xel_kernel_<t><Func>[I]_ttab.
 *
 * The complex Powx entries take the complex exponent by value (in registers,
 * as the platform's C ABI passes a two-element structure), and their kernels
 * take it the same way.
 *
 * Every function here can be called by its name (libcvn).  The kernel tables
 * are data in the loaded build, which libcvn cannot forward: a program linked
 * with libcvn reads a table at the address cvn_core_symbol gives for its
 * name.  Their declarations serve the library itself and programs linked
 * directly with one build.
 */
#ifndef CVN_XEL_H
#define CVN_XEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct cvn_xel_complex8 {
  float real;
  float imag;
} cvn_xel_complex8;

typedef struct cvn_xel_complex16 {
  double real;
  double imag;
} cvn_xel_complex16;

/* Kernel-table slots. */
#define XEL_SLOT_LA 0
#define XEL_SLOT_HA 1
#define XEL_SLOT_EP 2

/* The mode word (how _xelSetMode changes it, and the flags of each error mode: below). */
#define XEL_MODE_ACCURACY_BITS 0xFu
#define XEL_LA 0x1u
#define XEL_HA 0x2u
#define XEL_EP 0x3u
#define XEL_MODE_PRECISION_BITS 0x30u
#define XEL_DEFAULT_PRECISION 0x0u
#define XEL_FLOAT_CONSISTENT 0x10u
#define XEL_DOUBLE_CONSISTEN 0x20u
#define XEL_RESTORE 0x30u
#define XEL_MODE_ERRMODE_BITS 0xFF00u
#define XEL_ERRMODE_IGNORE 0x100u
#define XEL_ERRMODE_ERRNO 0x200u
#define XEL_ERRMODE_STDERR 0x400u
#define XEL_ERRMODE_EXCEPT 0x800u
#define XEL_ERRMODE_CALLBACK 0x1000u
#define XEL_ERRMODE_NOERR 0x2000u
#define XEL_ERRMODE_DEFAULT 0x1A00u
#define XEL_MODE_SPARE_BITS 0x30000u
#define XEL_MODE_DENORMAL_BITS 0x3C0000u
#define XEL_DENORMAL_FLUSH 0x280000u
#define XEL_DENORMAL_KEEP 0x140000u
#define XEL_MODE_TRAP_BITS 0xF000000u
#define XEL_TRAP_INVALID 0x1000000u
#define XEL_TRAP_DIVBYZERO 0x2000000u
#define XEL_TRAP_OVERFLOW 0x4000000u
#define XEL_TRAP_UNDERFLOW 0x8000000u
#define XEL_MODE_INITIAL 0x1A02u

/* Kernel status codes. */
#define XEL_ERRSTATUS_NONE 0
#define XEL_ERRSTATUS_DOMAIN 1
#define XEL_ERRSTATUS_DIVBYZERO 2
#define XEL_ERRSTATUS_OVERFLOW 3
#define XEL_ERRSTATUS_UNDERFLOW 4
#define XEL_ERRSTATUS_INVALID (-1)
#define XEL_ERRSTATUS_ACCESS (-2)

/* Width argument of the pack and unpack kernels: 32-bit counts, increments,
   masks and indices (any other value: 64-bit). */
#define XEL_PACK_INDEX32 1

/* What the error callback receives (144 bytes). */
typedef struct cvn_xel_error_context {
  int32_t status;
  int32_t index;
  double first_arg;
  double second_arg;
  double first_res;
  double second_res;
  char name[64];
  int32_t name_length;
  double first_arg_im;
  double second_arg_im;
  double first_res_im;
  double second_res_im;
} cvn_xel_error_context;

/* Returns 0 to let the report go on (the result fields are written back),
   anything else to end it there. */
typedef int32_t (*cvn_xel_error_callback)(cvn_xel_error_context *context);

/* A kernel-table record: the kernel of each slot and its cost per element. */
typedef void (*cvn_xel_kernel)(void);
typedef struct cvn_xel_table_entry {
  cvn_xel_kernel ttab[3];
  float ctab[3];
  uint32_t zero;
} cvn_xel_table_entry;

/* Service exports, each also under the name cvn_xel_kernel_<Name without _xel>. */
uint32_t _xelSetMode(uint32_t mode);
uint32_t _xelGetMode(void);
int32_t _xelSetErrStatus(int32_t status);
int32_t _xelGetErrStatus(void);
int32_t _xelClearErrStatus(void);
/* Installs the thread's error callback and returns the previous one.  A
   callback also sets XEL_ERRMODE_CALLBACK in the thread's mode, NULL (and
   _xelClearErrorCallBack) clears it: after _xelSetMode(XEL_ERRMODE_NOERR),
   installing a callback brings the reports back. */
cvn_xel_error_callback _xelSetErrorCallBack(cvn_xel_error_callback callback);
cvn_xel_error_callback _xelGetErrorCallBack(void);
cvn_xel_error_callback _xelClearErrorCallBack(void);
const void *_xelSetInterfInputVectorPointer(const void *base);
uint32_t cvn_xel_kernel_SetMode(uint32_t mode);
uint32_t cvn_xel_kernel_GetMode(void);
int32_t cvn_xel_kernel_SetErrStatus(int32_t status);
int32_t cvn_xel_kernel_GetErrStatus(void);
int32_t cvn_xel_kernel_ClearErrStatus(void);
cvn_xel_error_callback cvn_xel_kernel_SetErrorCallBack(cvn_xel_error_callback callback);
cvn_xel_error_callback cvn_xel_kernel_GetErrorCallBack(void);
cvn_xel_error_callback cvn_xel_kernel_ClearErrorCallBack(void);
const void *cvn_xel_kernel_SetInterfInputVectorPointer(const void *base);

/* The kernel-table slot of the calling thread's accuracy (0 LA, 1 HA, 2 EP),
   and of a given mode word (the first argument is ignored).  An accuracy field
   that names no level gives the HA slot. */
int32_t cvn_xel_kernel_GetTTableIndex(void);
int32_t cvn_xel_kernel_GetTTableIndexM(int64_t ignored, uint32_t mode);

/* 7 in cvn_xel_avx2, 1 in cvn_xel_cmpt. */
int32_t dll_cpu_version(void);

/* ------------------------------------------------------------------------
 * Declarations generated from the function list
 * ------------------------------------------------------------------------ */

#define XEL_T_s float
#define XEL_T_d double
#define XEL_T_c cvn_xel_complex8
#define XEL_T_z cvn_xel_complex16
#define XEL_R_s float
#define XEL_R_d double
#define XEL_R_c float
#define XEL_R_z double
#define XEL_LA_SUFFIX_s _21
#define XEL_LA_SUFFIX_c _21
#define XEL_LA_SUFFIX_d _50
#define XEL_LA_SUFFIX_z _50
#define XEL_EP_SUFFIX_s _11
#define XEL_EP_SUFFIX_c _11
#define XEL_EP_SUFFIX_d _26
#define XEL_EP_SUFFIX_z _26
#define XEL_PACK_ARG_PackI int
#define XEL_PACK_ARG_PackM const int *
#define XEL_PACK_ARG_PackV const int *
#define XEL_PACK_ARG_UnpackI int
#define XEL_PACK_ARG_UnpackM const int *
#define XEL_PACK_ARG_UnpackV const int *

#define XEL_CAT2_(a, b) a##b
#define XEL_CAT2(a, b) XEL_CAT2_(a, b)

/* The four names of a record's entry points share one parameter list.  F is
   the record's name, F##I that of its strided record: the I is only pasted,
   so that a program's macro I (<complex.h> has one) cannot reach it. */
#define XEL_DECLARE_NAMES(t, F, params)                \
  void _xel##t##F params;                              \
  void _xel##t##F##_HA params;                         \
  void XEL_CAT2(_xel##t##F, XEL_LA_SUFFIX_##t) params; \
  void XEL_CAT2(_xel##t##F, XEL_EP_SUFFIX_##t) params;

#define XEL_DECLARE_ONE(t, F)                                        \
  XEL_DECLARE_NAMES(t, F, (int n, const XEL_T_##t *a, XEL_T_##t *r)) \
  XEL_DECLARE_NAMES(t, F##I, (int n, const XEL_T_##t *a, int inca, XEL_T_##t *r, int incr))
#define XEL_DECLARE_ORDER(t, F)                                                    \
  XEL_DECLARE_NAMES(t, F, (int n, const XEL_T_##t *a, XEL_T_##t nu, XEL_T_##t *r)) \
  XEL_DECLARE_NAMES(t, F##I,                                                       \
                    (int n, const XEL_T_##t *a, int inca, XEL_T_##t nu, XEL_T_##t *r, int incr))
#define XEL_DECLARE_CIS(t, F)                                        \
  XEL_DECLARE_NAMES(t, F, (int n, const XEL_R_##t *a, XEL_T_##t *r)) \
  XEL_DECLARE_NAMES(t, F##I, (int n, const XEL_R_##t *a, int inca, XEL_T_##t *r, int incr))
#define XEL_DECLARE_TOREAL(t, F)                                     \
  XEL_DECLARE_NAMES(t, F, (int n, const XEL_T_##t *a, XEL_R_##t *r)) \
  XEL_DECLARE_NAMES(t, F##I, (int n, const XEL_T_##t *a, int inca, XEL_R_##t *r, int incr))
#define XEL_DECLARE_TWO(t, F)                                                            \
  XEL_DECLARE_NAMES(t, F, (int n, const XEL_T_##t *a, const XEL_T_##t *b, XEL_T_##t *r)) \
  XEL_DECLARE_NAMES(t, F##I,                                                             \
                    (int n, const XEL_T_##t *a, int inca, const XEL_T_##t *b, int incb,  \
                     XEL_T_##t *r, int incr))
#define XEL_DECLARE_POWX(t, F)                                                    \
  XEL_DECLARE_NAMES(t, F, (int n, const XEL_T_##t *a, XEL_T_##t b, XEL_T_##t *r)) \
  XEL_DECLARE_NAMES(t, F##I,                                                      \
                    (int n, const XEL_T_##t *a, int inca, XEL_T_##t b, XEL_T_##t *r, int incr))
#define XEL_DECLARE_TWORES(t, F)                                                     \
  XEL_DECLARE_NAMES(t, F, (int n, const XEL_T_##t *a, XEL_T_##t *r1, XEL_T_##t *r2)) \
  XEL_DECLARE_NAMES(t, F##I,                                                         \
                    (int n, const XEL_T_##t *a, int inca, XEL_T_##t *r1, int incr1,  \
                     XEL_T_##t *r2, int incr2))
#define XEL_DECLARE_LINFRAC(t, F)                                                            \
  XEL_DECLARE_NAMES(t, F,                                                                    \
                    (int n, const XEL_T_##t *a, const XEL_T_##t *b, XEL_T_##t scalea,        \
                     XEL_T_##t shifta, XEL_T_##t scaleb, XEL_T_##t shiftb, XEL_T_##t *r))    \
  XEL_DECLARE_NAMES(t, F##I,                                                                 \
                    (int n, const XEL_T_##t *a, int inca, const XEL_T_##t *b, int incb,      \
                     XEL_T_##t scalea, XEL_T_##t shifta, XEL_T_##t scaleb, XEL_T_##t shiftb, \
                     XEL_T_##t *r, int incr))
#define XEL_DECLARE_PACK(t, F) \
  XEL_DECLARE_NAMES(t, F, (int n, const XEL_T_##t *a, XEL_PACK_ARG_##F select, XEL_T_##t *y))
#define XEL_DECLARE_UNPACK(t, F) \
  XEL_DECLARE_NAMES(t, F, (int n, const XEL_T_##t *a, XEL_T_##t *y, XEL_PACK_ARG_##F select))

/* The kernel tables (the _ctab of each record follows its _ttab); data, not
   linkable through libcvn (see the top of this file). */
#define XEL_DECLARE_TABLES(t, F)                               \
  extern const cvn_xel_kernel cvn_xel_kernel_##t##F##_ttab[3]; \
  extern const float cvn_xel_kernel_##t##F##_ctab[3];
#define XEL_DECLARE_TABLES_PACK(t, F) XEL_DECLARE_TABLES(t, F)
#define XEL_DECLARE_TABLES_UNPACK(t, F) XEL_DECLARE_TABLES(t, F)
#define XEL_DECLARE_TABLES_ONE(t, F) XEL_DECLARE_TABLES(t, F) XEL_DECLARE_TABLES(t, F##I)
#define XEL_DECLARE_TABLES_ORDER XEL_DECLARE_TABLES_ONE
#define XEL_DECLARE_TABLES_CIS XEL_DECLARE_TABLES_ONE
#define XEL_DECLARE_TABLES_TOREAL XEL_DECLARE_TABLES_ONE
#define XEL_DECLARE_TABLES_TWO XEL_DECLARE_TABLES_ONE
#define XEL_DECLARE_TABLES_POWX XEL_DECLARE_TABLES_ONE
#define XEL_DECLARE_TABLES_TWORES XEL_DECLARE_TABLES_ONE
#define XEL_DECLARE_TABLES_LINFRAC XEL_DECLARE_TABLES_ONE

#define XEL_FUNCTION(t, F, family, kernels, la, ha, ep, compat) \
  XEL_DECLARE_##family(t, F) XEL_DECLARE_TABLES_##family(t, F)
#include "cvn_xel_functions.h"
#undef XEL_FUNCTION

#ifdef __cplusplus
}
#endif

#endif /* CVN_XEL_H */

/* The mode word, one per thread: at the thread's first use the preset
   CVN_XEL_MODE gives, XEL_MODE_INITIAL without one.
   _xelSetMode(m) returns the thread's word and replaces each of its fields
   (accuracy, error byte, spare, denormal, traps) by the same field of m where
   that is non-zero, keeping it where m's is 0; the precision field is never
   changed.  So _xelSetMode(0) changes nothing and no field can be set back to
   0: the word _xelSetMode returned gives back only its non-zero fields.  The
   accuracy and error fields are never 0 and always come back.  A denormal
   field of 0 (that of XEL_MODE_INITIAL) keeps denormals, as XEL_DENORMAL_KEEP
   does: give a saved word whose denormal field is 0 back with
   XEL_DENORMAL_KEEP ORed in.  A trap set can be replaced by another but
   never emptied; traps act only in the exception error mode.
   The error byte says what a report does: with XEL_ERRMODE_NOERR alone
   nothing, otherwise the status is recorded and, by bit, the callback is
   called, errno set, a message printed, the exception raised.  In every
   error mode a kernel leaves raised, in the SIMD status word, the
   floating-point flags its own arithmetic raised, as C's functions do (ln 0
   divide-by-zero, ln -1 invalid, an overflow overflow and inexact).
   XEL_ERRMODE_EXCEPT also raises, in the x87 status word, the flag of each
   reported status (invalid, divide-by-zero, overflow, underflow), at once as
   SIGFPE where its trap bit is set; fetestexcept reads both status words.
   Under XEL_ERRMODE_NOERR alone sExp and dExp give +Inf and +0 beyond their
   overflow and underflow bounds without the arithmetic, so without those
   flags. */
