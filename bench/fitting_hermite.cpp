// Construction of Akima, Bessel, Hermite and Hyman splines (double
// precision) on 10^3, 10^5 and 10^6 points for 1 and 16 functions, one
// vector per function ("rows") or one point-major matrix ("cols"), on one
// thread ("serial") and on every thread of the host ("threads"); items are
// points times functions.  Beside them: GSL's Akima spline (gsl_spline_init
// once per function) and SciPy's Akima1DInterpolator, CubicHermiteSpline
// (slopes given, the peer of Hermite; through NumPy's second-order gradient,
// the peer of Bessel) and PchipInterpolator (the monotone peer of Hyman),
// whose times come from bench/fitting_hermite_scipy.py, run once by /usr/bin/python3.
#include <cstdint>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "fitting_construction.h"
#include "harness.h"

namespace {

using cvn::bench::SplineExport;

void scipy(benchmark::State &state, const std::string &name, int64_t items) {
  static const auto times = cvn::bench::python_times("fitting_hermite_scipy.py", "3");
  cvn::bench::peer_time(state, times, name, items, "SciPy");
}

void register_all() {
  const auto sizes = [](benchmark::internal::Benchmark *b) {
    for (int64_t nx : {1000, 100000, 1000000})
      for (int64_t ny : {1, 16})
        if (nx < 1000000 || ny == 1) b->Args({nx, ny});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  const struct {
    const char *name;
    SplineExport build;
  } kinds[] = {{"akima", cvn_df_kernel_dDFAkimaCubicSpline1D},
               {"bessel", cvn_df_kernel_dDFBesselCubicSpline1D},
               {"hermite", cvn_df_kernel_dDFHermiteCubicSpline1D},
               {"hyman", cvn_df_kernel_dDFHymanCubicSpline1D}};
  for (const auto &k : kinds)
    for (bool rows : {true, false})
      for (int64_t threads : {1, 0}) {
        const std::string name = std::string("fitting/construct/cvn_") + k.name + (rows ? "/rows" : "/cols") +
                                 (threads ? "/serial" : "/threads");
        const SplineExport build = k.build;
        sizes(benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &st) {
          cvn::bench::construct(st, build, DF_ORDER_CUBIC, rows, threads);
        }));
      }
#if CVN_HAVE_GSL
  sizes(benchmark::RegisterBenchmark("fitting/construct/gsl_spline_init_akima", [](benchmark::State &st) {
    cvn::bench::gsl_construction(st, gsl_interp_akima);
  }));
#endif
  for (const char *peer : {"akima", "cubichermite", "gradient_cubichermite", "pchip"})
    for (int64_t nx : {1000, 100000, 1000000})
      for (int64_t ny : {1, 16}) {
        if (nx == 1000000 && ny == 16) continue;
        const std::string size = std::to_string(nx) + "/" + std::to_string(ny);
        const std::string key = std::string(peer) + "/" + size;
        benchmark::RegisterBenchmark(("fitting/construct/scipy_" + key).c_str(), [=](benchmark::State &st) {
          scipy(st, key, nx * ny);
        })->UseManualTime()->Unit(benchmark::kMillisecond);
      }
}

const bool registered = (register_all(), true);

}  // namespace
