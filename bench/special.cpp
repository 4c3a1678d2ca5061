// Gamma, exponential-integral and Bessel functions, ns per element, every
// slot of the unit-stride tables, beside SLEEF's u10 log-gamma and gamma
// (the AVX2 build), scalar loops of the C library's lgammaf, tgammaf, j0f,
// j1f, y0f, y1f, jnf, ynf and their double twins, and GSL's I0, I1 and E1.
// Targets: HA as fast as SLEEF u10; four times the scalar loop where no
// vector peer has the function (the per-element kernels are scalar by
// design).  Jn and Yn also at growing orders: their recurrences take m - 1
// steps.
#include <cmath>

#include "harness.h"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
// Each wrapper takes one vector and returns one vector, the shape register_unary_peer expects of
// its function argument. The width is given separately at registration and has to agree: 8 for
// __m256, 4 for __m256d.
static __m256 sleef_lgammaf(__m256 x) { return Sleef_lgammaf8_u10avx2(x); }
static __m256d sleef_lgamma(__m256d x) { return Sleef_lgammad4_u10avx2(x); }
static __m256 sleef_tgammaf(__m256 x) { return Sleef_tgammaf8_u10avx2(x); }
static __m256d sleef_tgamma(__m256d x) { return Sleef_tgammad4_u10avx2(x); }
#endif
#if CVN_HAVE_GSL
#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_bessel.h>
#include <gsl/gsl_sf_expint.h>
#endif

namespace {

using namespace cvn::bench;

// These give the C library's functions one signature, T to T, so that each can be a template
// argument with vector width 1.
float c_lgammaf(float x) { return lgammaf(x); }
double c_lgamma(double x) { return lgamma(x); }
float c_tgammaf(float x) { return tgammaf(x); }
double c_tgamma(double x) { return tgamma(x); }
float c_j0f(float x) { return j0f(x); }
double c_j0(double x) { return j0(x); }
float c_j1f(float x) { return j1f(x); }
double c_j1(double x) { return j1(x); }
float c_y0f(float x) { return y0f(x); }
double c_y0(double x) { return y0(x); }
float c_y1f(float x) { return y1f(x); }
double c_y1(double x) { return y1(x); }
#if CVN_HAVE_GSL
double gsl_i0(double x) { return gsl_sf_bessel_I0(x); }
double gsl_i1(double x) { return gsl_sf_bessel_I1(x); }
double gsl_e1(double x) { return gsl_sf_expint_E1(x); }
#endif

struct Function {
  const char *name;
  double lo, hi;
};
// The ranges keep results finite and clear of poles. Gamma at 30 is 29!, about 8.8e30, within
// float, and at 100 is 99!, about 9.3e155, which only double holds. E1, Y0 and Y1 are infinite at
// 0, so their ranges start just above it.
const Function kFunctions[] = {
    {"sLGamma", 0.1, 30.0}, {"dLGamma", 0.1, 100.0}, {"sTGamma", 0.1, 30.0}, {"dTGamma", 0.1, 100.0},
    {"sExpInt1", 0.01, 9.0}, {"dExpInt1", 0.01, 9.0}, {"sI0", -50.0, 50.0}, {"dI0", -500.0, 500.0},
    {"sI1", -50.0, 50.0},   {"dI1", -500.0, 500.0},   {"sJ0", 0.0, 50.0},  {"dJ0", 0.0, 50.0},
    {"sJ1", 0.0, 50.0},     {"dJ1", 0.0, 50.0},       {"sY0", 0.1, 50.0},  {"dY0", 0.1, 50.0},
    {"sY1", 0.1, 50.0},     {"dY1", 0.1, 50.0},
};

// f(n, a, nu, r) through the HA slot.
template <typename T>
void order_slot(benchmark::State &state, const char *name, double nu, double lo, double hi) {
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name);
  // The cast fixes the signature used for the call, and the compiler can't check it against the
  // entry: T must be float for an s name and double for a d name.
  auto kernel = reinterpret_cast<void (*)(int, const T *, T, T *)>(rec->ttab[XEL_SLOT_HA]);
  auto a = uniform_inputs<T>(n, lo, hi);
  std::vector<T> r(n);
  for (auto _ : state) {
    // The order goes in as T, not as an integer. The orders used below, up to 3000, are exact in
    // float too.
    kernel((int)n, a.data(), (T)nu, r.data());
    // Letting the result pointer escape and then clobbering memory makes the compiler treat the
    // results as read, so the work in each iteration can't be dropped.
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// The scalar counterpart of order_slot, with the same length and argument range. F is a template
// argument, so the loop names its callee at compile time, and the order is an int, as jn and yn
// take it.
template <typename T, T (*F)(int, T)>
void order_peer(benchmark::State &state, int nu, double lo, double hi) {
  const size_t n = (size_t)state.range(0);
  auto a = uniform_inputs<T>(n, lo, hi);
  std::vector<T> r(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) r[i] = F(nu, a[i]);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

float c_jnf(int n, float x) { return jnf(n, x); }
double c_jn(int n, double x) { return jn(n, x); }
float c_ynf(int n, float x) { return ynf(n, x); }
double c_yn(int n, double x) { return yn(n, x); }

// The initializer runs during static initialization, so the rows exist before main starts. The
// value itself carries nothing.
const bool registered = [] {
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot) {
      // The first letter of the name picks the element type, so a new entry must begin with s for
      // float; anything else is registered as double.
      if (f.name[0] == 's')
        register_unary_slot<float>(f.name, slot, f.lo, f.hi);
      else
        register_unary_slot<double>(f.name, slot, f.lo, f.hi);
    }
  // The limits here and in the SLEEF and GSL rows repeat those of kFunctions by hand. Change both
  // together, or a peer is timed on other arguments than the kernel.
  register_unary_peer<float, float, 1, c_lgammaf>("glibc/sLGamma", 0.1, 30.0);
  register_unary_peer<double, double, 1, c_lgamma>("glibc/dLGamma", 0.1, 100.0);
  register_unary_peer<float, float, 1, c_tgammaf>("glibc/sTGamma", 0.1, 30.0);
  register_unary_peer<double, double, 1, c_tgamma>("glibc/dTGamma", 0.1, 100.0);
  register_unary_peer<float, float, 1, c_j0f>("glibc/sJ0", 0.0, 50.0);
  register_unary_peer<double, double, 1, c_j0>("glibc/dJ0", 0.0, 50.0);
  register_unary_peer<float, float, 1, c_j1f>("glibc/sJ1", 0.0, 50.0);
  register_unary_peer<double, double, 1, c_j1>("glibc/dJ1", 0.0, 50.0);
  register_unary_peer<float, float, 1, c_y0f>("glibc/sY0", 0.1, 50.0);
  register_unary_peer<double, double, 1, c_y0>("glibc/dY0", 0.1, 50.0);
  register_unary_peer<float, float, 1, c_y1f>("glibc/sY1", 0.1, 50.0);
  register_unary_peer<double, double, 1, c_y1>("glibc/dY1", 0.1, 50.0);
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  register_unary_peer<float, __m256, 8, sleef_lgammaf>("sleef/sLGamma/u10", 0.1, 30.0);
  register_unary_peer<double, __m256d, 4, sleef_lgamma>("sleef/dLGamma/u10", 0.1, 100.0);
  register_unary_peer<float, __m256, 8, sleef_tgammaf>("sleef/sTGamma/u10", 0.1, 30.0);
  register_unary_peer<double, __m256d, 4, sleef_tgamma>("sleef/dTGamma/u10", 0.1, 100.0);
#endif
#if CVN_HAVE_GSL
  // GSL's default error handler aborts the program, which would end the whole run on a range
  // error. This setting holds for the entire process.
  gsl_set_error_handler_off();
  register_unary_peer<double, double, 1, gsl_i0>("gsl/dI0", -500.0, 500.0);
  register_unary_peer<double, double, 1, gsl_i1>("gsl/dI1", -500.0, 500.0);
  register_unary_peer<double, double, 1, gsl_e1>("gsl/dExpInt1", 0.01, 9.0);
#endif
  // Jn and Yn: order 3 over every zone, then growing orders below the
  // order (Jn's backward recurrence) and above it (the forward ones, which
  // serve to m^2/2: "far" from 20m + 1000 to 100m).
  struct Order {
    const char *label;
    double nu, lo, hi;
  };
  // The zones below the order reach results outside the floating-point range: at order 3000 and
  // argument 1500, Jn is near e^-1353, less than the smallest double, and Yn overflows. For the
  // forward limit, m^2/2 is 450 at order 30, inside the 30/above zone, but 4.5 million at order
  // 3000, far beyond 300000.
  const Order orders[] = {{"3", 3, 0.0, 50.0},         {"30", 30, 10.0, 30.0},
                          {"300", 300, 150.0, 300.0},  {"3000", 3000, 1500.0, 3000.0},
                          {"30/above", 30, 30.0, 600.0}, {"300/above", 300, 300.0, 6000.0},
                          {"3000/above", 3000, 3000.0, 61000.0}, {"3000/far", 3000, 61000.0, 300000.0}};
  // Eight zones, each with four kernel rows and four glibc rows, make 64 rows.
  for (const Order &o : orders) {
    for (const char *f : {"sJn", "sYn", "dJn", "dYn"}) {
      const std::string label = std::string("xel/") + f + "/HA/order " + o.label;
      if (f[0] == 's')
        benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State &s) {
          // The lambda runs long after this loop has ended, so it captures by value: o is a
          // reference into a local array, and [=] copies the Order it refers to. The strings it
          // points to are literals and outlive both.
          order_slot<float>(s, f, o.nu, o.lo, o.hi);
        })->Arg(1000);
      else
        benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State &s) {
          order_slot<double>(s, f, o.nu, o.lo, o.hi);
        })->Arg(1000);
    }
    // The C library wants an int order; every nu in the table is whole, so the conversion loses
    // nothing.
    const int nu = (int)o.nu;
    benchmark::RegisterBenchmark((std::string("glibc/sJn/order ") + o.label).c_str(), [=](benchmark::State &s) {
      order_peer<float, c_jnf>(s, nu, o.lo, o.hi);
    })->Arg(1000);
    benchmark::RegisterBenchmark((std::string("glibc/dJn/order ") + o.label).c_str(), [=](benchmark::State &s) {
      order_peer<double, c_jn>(s, nu, o.lo, o.hi);
    })->Arg(1000);
    benchmark::RegisterBenchmark((std::string("glibc/sYn/order ") + o.label).c_str(), [=](benchmark::State &s) {
      order_peer<float, c_ynf>(s, nu, o.lo, o.hi);
    })->Arg(1000);
    benchmark::RegisterBenchmark((std::string("glibc/dYn/order ") + o.label).c_str(), [=](benchmark::State &s) {
      order_peer<double, c_yn>(s, nu, o.lo, o.hi);
    })->Arg(1000);
  }
  return true;
}();

}  // namespace
