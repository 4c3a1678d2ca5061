// One function of each area called by its name from C++: vector math,
// random numbers, statistics and data fitting.  The program never calls
// cvn_core_load(): its first library call loads the build.
#include <cstdint>
#include <cstdio>

#include "cvn_core.h"
#include "cvn_df.h"
#include "cvn_rng.h"
#include "cvn_stats.h"
#include "cvn_xel.h"

int main() {
  const double a[3] = {0.0, 1.0, -2.0};
  double e[3];
  _xeldExp_HA(3, a, e);
  std::printf("loaded %s (cpu version %d)\n", cvn_core_build_name(), dll_cpu_version());
  std::printf("exp: %.12f %.12f %.12f\n", e[0], e[1], e[2]);

  // MCG31M1 from seed 1: the seed, then 1132489760 x mod (2^31 - 1).
  const unsigned seed = 1;
  QstStreamState *stream = nullptr;
  unsigned words[3];
  if (__qstNewStreamEx(&stream, QST_BRNG_MCG31M1, 1, &seed) != QST_RC_OK ||
      __qstiBRngMCG31M1(stream, 3, words) != QST_RC_OK)
    return 1;
  __qstDeleteStream(&stream);
  std::printf("mcg31m1: %u %u %u\n", words[0], words[1], words[2]);

  const double x[6] = {1, 2, 3, 4, 5, 6};
  const int64_t p = 1, n = 6, layout = QST_SS_LAYOUT_BY_VARIABLE;
  double mean = 0;
  QstSSTask *task = nullptr;
  if (__qstdSSNewTask(&task, &p, &n, &layout, x, nullptr, nullptr, 1) != 0) return 1;
  __qstdSSEditMoments(task, &mean, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const int32_t status =
      _qstdSSBasic(task, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
  __qstSSDeleteTask(&task);
  if (status != 0) return 1;
  std::printf("mean: %.6f\n", mean);

  const double knots[4] = {0.0, 1.0, 2.5, 4.0};
  const double site[3] = {-1.0, 1.0, 3.0};
  int32_t cell[3];
  DFTask1D *fit = nullptr;
  if (cvn_df_kernel_dNewTask1D(&fit, 4, knots, DF_PARTITION_HINT_NONUNIFORM, 0, nullptr, 0, 0) !=
      DF_STATUS_OK)
    return 1;
  const DFStatus found = cvn_df_kernel_dDFSearch1D(fit, 0, 3, site, DF_SITE_HINT_NONE, nullptr,
                                                   cell, nullptr, nullptr,
                                                   cvn_core_thread_services());
  cvn_df_kernel_DeleteTask(&fit);
  if (found != DF_STATUS_OK) return 1;
  std::printf("cells: %d %d %d\n", cell[0], cell[1], cell[2]);
  return 0;
}
