/* A first tour of the library: each family in a few lines, every function
 * called by its name.  Programs link with what pkg-config --libs cvn (or
 * CMake's cvn::core) gives; the host picks the build of the kernel library
 * that suits the processor and loads it.
 *
 *   build/bin/example_basic
 *   CVN_CORE_BUILD=cmpt build/bin/example_basic
 *
 * The printed numbers are rounded so that both builds print the same text.
 */
#include <stdio.h>
#include <stdlib.h>

#include "cvn_core.h"
#include "cvn_df.h"
#include "cvn_rng.h"
#include "cvn_stats.h"
#include "cvn_xel.h"

/* Vector math: a natural logarithm at two accuracies, and the per-thread
   error status that a zero and a negative argument leave. */
static void vector_math(void) {
  const double a[4] = {1.0, 2.0, 10.0, 0.5};
  double ha[4], ep[4];
  /* Report failures through the status only: no errno, no message. */
  const uint32_t saved = _xelSetMode(XEL_HA | XEL_ERRMODE_IGNORE);
  _xeldLn_HA(4, a, ha);
  _xeldLn_26(4, a, ep); /* EP */
  printf("ln HA:");
  for (int i = 0; i < 4; ++i) printf(" %.12f", ha[i]);
  printf("\nln EP:");
  for (int i = 0; i < 4; ++i) printf(" %.6f", ep[i]);
  printf("\nstatus after ln of ordinary numbers: %d\n", _xelGetErrStatus());

  const double bad[2] = {0.0, -1.0};
  double r[2];
  _xeldLn_HA(1, bad, r);
  printf("ln(0) = %g, status %d (division by zero)\n", r[0], _xelGetErrStatus());
  _xelClearErrStatus();
  _xeldLn_HA(1, bad + 1, r + 1);
  printf("ln(-1) = %g, status %d (domain)\n", r[1], _xelGetErrStatus());
  _xelClearErrStatus();
  _xelSetMode(saved);
}

/* Random numbers: uniform doubles from an MCG31M1 stream, the stream saved to
   memory after the first draw, reloaded, and the copy drawing the same next
   numbers as the original. */
static int random_numbers(void) {
  const unsigned seed = 777;
  QstStreamState *stream = NULL, *copy = NULL;
  if (__qstNewStreamEx(&stream, QST_BRNG_MCG31M1, 1, &seed) != QST_RC_OK) return 1;
  double u[4], v[4], w[4];
  __qstdBRngMCG31M1(stream, 4, u, 0.0, 1.0);
  printf("uniform [0, 1):");
  for (int i = 0; i < 4; ++i) printf(" %.9f", u[i]);
  printf("\n");

  char *image = malloc((size_t)__qstGetStreamSize(stream));
  if (!image || __qstSaveStreamM(stream, image) != QST_RC_OK ||
      __qstLoadStreamM(&copy, image) != QST_RC_OK)
    return 1;
  __qstdBRngMCG31M1(stream, 4, v, 0.0, 1.0);
  __qstdBRngMCG31M1(copy, 4, w, 0.0, 1.0);
  int same = 1;
  for (int i = 0; i < 4; ++i) same &= v[i] == w[i];
  printf("next from the original:");
  for (int i = 0; i < 4; ++i) printf(" %.9f", v[i]);
  printf("\nreloaded stream continues the same: %s\n", same ? "yes" : "no");
  free(image);
  __qstDeleteStream(&copy);
  __qstDeleteStream(&stream);
  return same ? 0 : 1;
}

/* Summary statistics: mean and covariance of three variables stored by
   variable (one row of n observations per variable). */
static int statistics(void) {
  enum { P = 3, N = 6 };
  const double x[P * N] = {1, 2, 3, 4, 5, 6,        /* x0 */
                           2, 4, 6, 8, 10, 12,      /* x1 = 2 x0 */
                           6, 5, 4, 3, 2, 1};       /* x2 = 7 - x0 */
  const int64_t p = P, n = N, layout = QST_SS_LAYOUT_BY_VARIABLE, full = QST_SS_MATRIX_FULL;
  double mean[P], cov[P * P];
  QstSSTask *task = NULL;
  if (__qstdSSNewTask(&task, &p, &n, &layout, x, NULL, NULL, 1) != 0) return 1;
  __qstdSSEditCovCor(task, mean, cov, &full, NULL, NULL);
  const int32_t status = _qstdSSBasic(task, QST_SS_EST_MEAN | QST_SS_EST_COVARIANCE,
                                      QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
  __qstSSDeleteTask(&task);
  if (status != 0) return 1;
  printf("mean: %.6f %.6f %.6f\n", mean[0], mean[1], mean[2]);
  for (int i = 0; i < P; ++i)
    printf("cov row %d: %9.6f %9.6f %9.6f\n", i, cov[i * P], cov[i * P + 1], cov[i * P + 2]);
  return 0;
}

/* Data fitting: the cell of each site in a partition of five points (the
   number of points not greater than the site). */
static int cell_search(void) {
  const double x[5] = {0.0, 1.0, 2.5, 4.0, 7.0};
  const double site[6] = {-1.0, 0.0, 0.5, 2.5, 6.9, 9.0};
  int32_t cell[6];
  DFTask1D *task = NULL;
  if (cvn_df_kernel_dNewTask1D(&task, 5, x, DF_PARTITION_HINT_NONUNIFORM, 0, NULL, 0, 0) !=
      DF_STATUS_OK)
    return 1;
  const DFStatus status = cvn_df_kernel_dDFSearch1D(task, 0, 6, site, DF_SITE_HINT_NONE, NULL,
                                                    cell, NULL, NULL, cvn_core_thread_services());
  cvn_df_kernel_DeleteTask(&task);
  if (status != DF_STATUS_OK) return 1;
  printf("cells:");
  for (int i = 0; i < 6; ++i) printf(" %g->%d", site[i], cell[i]);
  printf("\n");
  return 0;
}

/* Splines: a cubic through five points of x^3, given its second derivatives
   6x at the interior points and at both ends, is x^3 itself; its values and
   first derivatives between the points show it. */
static int spline(void) {
  const double x[5] = {0, 1, 2, 3, 4}, y[5] = {0, 1, 8, 27, 64};
  const double ends[2] = {0, 24}, interior[3] = {6, 12, 18}; /* second derivatives */
  const double site[3] = {0.5, 2.5, 3.75};
  const int32_t orders[2] = {1, 1}; /* values and first derivatives */
  double coeff[4 * 4], r[3 * 2];
  DFTask1D *task = NULL;
  if (cvn_df_kernel_dNewTask1D(&task, 5, x, DF_PARTITION_HINT_NONUNIFORM, 1, y, DF_STORAGE_ROWS, 0) !=
      DF_STATUS_OK)
    return 1;
  const CvnThreadServices *threads = cvn_core_thread_services();
  DFStatus status = cvn_df_kernel_dEditPPSpline1D(
      task, DF_ORDER_CUBIC, DF_TYPE_DEFAULT, DF_BC_LEFT_SECOND_DER | DF_BC_RIGHT_SECOND_DER, ends,
      DF_IC_SECOND_DER, interior, coeff, DF_STORAGE_ROWS);
  if (status == DF_STATUS_OK) status = cvn_df_kernel_dDFDefaultCubicSpline1D(task, 0, 0, threads);
  if (status == DF_STATUS_OK)
    status = cvn_df_kernel_dDFInterpolate1D(task, DF_CALC_VALUES, 0, 3, site, DF_SITE_HINT_NONE, 2,
                                            orders, NULL, r, DF_STORAGE_ROWS, NULL, NULL, NULL, NULL,
                                            NULL, NULL, NULL, NULL, NULL, threads);
  cvn_df_kernel_DeleteTask(&task);
  if (status != DF_STATUS_OK) return 1;
  for (int i = 0; i < 3; ++i)
    printf("spline at %g: %.6f, slope %.6f\n", site[i], r[2 * i], r[2 * i + 1]);
  return 0;
}

int main(void) {
  /* The first call of any library function loads the build; loading it
     beforehand lets the program see a failure instead of ending there. */
  if (cvn_core_load() != 0) return 1;
  printf("loaded %s (cpu version %d)\n", cvn_core_build_name(), dll_cpu_version());
  vector_math();
  if (random_numbers() != 0 || statistics() != 0 || cell_search() != 0 || spline() != 0) {
    fprintf(stderr, "a call failed\n");
    return 1;
  }
  return 0;
}
