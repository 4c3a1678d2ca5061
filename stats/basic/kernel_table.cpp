// The two constant 64-entry tables of basic-estimate kernels.
#include "stats/basic/kernels.h"

// Expands one kernel list three times, first into prototypes and then into the double and float
// tables, so both tables share one order. That order must agree with the entry functions in the
// header, which compute an index from layout, weighting and level.
#define DECLARE(suffix)                                                                        \
  extern "C" int32_t __qstdSSBasicKernel_##suffix(int64_t, int64_t, int64_t, int64_t, int64_t, \
                                                  int64_t, const double *, const double *,     \
                                                  int64_t, double *, double *, double *,       \
                                                  double *, double *, double *, double *,      \
                                                  double *, double *);                         \
  extern "C" int32_t __qstsSSBasicKernel_##suffix(int64_t, int64_t, int64_t, int64_t, int64_t, \
                                                  int64_t, const float *, const float *,       \
                                                  int64_t, double *, float *, float *, float *, \
                                                  float *, float *, float *, float *, float *);
// The prototypes must come before the tables, whose initializers name these functions. Each
// signature has to match QstSSBasicKernel exactly, with the weight cell double even for float.
QST_SS_BASIC_KERNEL_LIST(DECLARE)
#undef DECLARE

#define D_ENTRY(suffix) __qstdSSBasicKernel_##suffix,
#define S_ENTRY(suffix) __qstsSSBasicKernel_##suffix,
extern "C" const QstSSBasicKernel<double> __qstdSSBasicKernels[64] = {
    QST_SS_BASIC_KERNEL_LIST(D_ENTRY)};
// For example, onepass_entry(true, true, 1, true) = 16 + 8 + 2 + 1 = 27, which lands on
// OnePass_ByObs_Wtd_M2_CP. A list shorter than 64 would still compile and leave null pointers at
// the end.
extern "C" const QstSSBasicKernel<float> __qstsSSBasicKernels[64] = {
    QST_SS_BASIC_KERNEL_LIST(S_ENTRY)};
