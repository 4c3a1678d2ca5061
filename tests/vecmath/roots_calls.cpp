// The reciprocal, root and rounding kernels as their callers use them:
// in place, under the flushing mode, and, in the compatible build's
// unit-stride kernels that keep the caller's environment, with the caller's
// rounding and x87 settings.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <random>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

const char *const kFunctions[] = {"sInv",     "dInv",    "sSqrt",   "dSqrt",      "sInvSqrt",
                                  "dInvSqrt", "sCeil",   "dCeil",   "sNearbyInt", "dNearbyInt",
                                  "sRound",   "dFrac",   "sCbrt",   "dCbrt",      "sInvCbrt",
                                  "dInvCbrt", "sPow3o2", "dPow3o2", "sPow2o3",    "dPow2o3"};

// Arguments of every kind: ordinary ones and the zeros, infinities, NaNs,
// subnormals and extremes that the rare-case routines take.
template <typename T>
std::vector<T> mixed(int n, unsigned seed) {
  using L = std::numeric_limits<T>;
  const T edge_values[] = {
      0,        -0.0f,    -1,    L::infinity(), -L::infinity(), L::quiet_NaN(), L::denorm_min(),
      L::max(), L::min(), T(2.5)};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.001, 1000);
  std::vector<T> v(n);
  for (T &x : v) x = rng() % 5 == 0 ? edge_values[rng() % std::size(edge_values)] : (T)u(rng);
  return v;
}

// The statistics and the distributions call these kernels with the result
// vector on the argument vector: every count, both forms, every slot.
template <typename T>
void in_place(const char *name) {
  const std::vector<T> args = mixed<T>(75, 5);
  for (int slot = 0; slot < 3; ++slot) {
    for (int n = 1; n <= (int)args.size(); ++n) {
      std::vector<T> want(n), a(args.begin(), args.begin() + n);
      unit_kernel<T>(name, slot)(n, args.data(), want.data());
      unit_kernel<T>(name, slot)(n, a.data(), a.data());
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(bits(a[i]), bits(want[i]))
            << name << " " << kSlotNames[slot] << " n " << n << " i " << i;
      std::vector<T> s((size_t)n * 3);
      for (int i = 0; i < n; ++i) s[(size_t)i * 3] = args[i];
      strided_kernel<T>(name, slot)(n, s.data(), 3, s.data(), 3);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(bits(s[(size_t)i * 3]), bits(want[i]))
            << name << " strided n " << n << " i " << i;
    }
  }
}

TEST(RootsCalls, InPlace) {
  Reports quiet;  // the domain and pole reports go to the callback
  for (const char *f : kFunctions) {
    if (f[0] == 's')
      in_place<float>(f);
    else
      in_place<double>(f);
  }
}

// Under the flushing mode the normal arguments whose results are normal
// keep the accuracy of the keeping mode, up to the ends of the ranges.
TEST(RootsCalls, FlushingKeepsTheAccuracyOfNormalResults) {
  struct Ends {
    const char *name;
    Range low, high;
  };
  const Ends ends[] = {
      {"sInv", {0x1p-126, 0x1p-80}, {0x1p80, 0x1p126}},
      {"dInv", {0x1p-1022, 0x1p-960}, {0x1p960, 0x1p1022}},
      {"sSqrt", {0x1p-126, 0x1p-80}, {0x1p120, 0x1.fffffep127}},
      {"dSqrt", {0x1p-1022, 0x1p-960}, {0x1p1015, 0x1.fffffffffffffp1023}},
      {"sInvSqrt", {0x1p-126, 0x1p-80}, {0x1p120, 0x1.fffffep127}},
      {"dInvSqrt", {0x1p-1022, 0x1p-960}, {0x1p1015, 0x1.fffffffffffffp1023}},
      {"sCbrt", {0x1p-126, 0x1p-80}, {0x1p120, 0x1.fffffep127}},
      {"dCbrt", {0x1p-1022, 0x1p-960}, {0x1p1015, 0x1.fffffffffffffp1023}},
      {"sInvCbrt", {0x1p-126, 0x1p-80}, {0x1p120, 0x1.fffffep127}},
      {"dInvCbrt", {0x1p-1022, 0x1p-960}, {0x1p1015, 0x1.fffffffffffffp1023}},
      {"sPow3o2", {0x1p-84, 0x1p-60}, {0x1p80, 0x1.428a2ep85}},
      {"dPow3o2", {0x1p-680, 0x1p-640}, {0x1p680, 0x1.965fea53d6e3cp682}},
      {"sPow2o3", {0x1p-126, 0x1p-80}, {0x1p120, 0x1.fffffep127}},
      {"dPow2o3", {0x1p-1022, 0x1p-960}, {0x1p1015, 0x1.fffffffffffffp1023}},
  };
  for (const UnaryFunction &f : registered_unary()) {
    for (const Ends &e : ends) {
      if (f.name != e.name) continue;
      ModeScope flush(XEL_DENORMAL_FLUSH);
      for (int slot = 0; slot < 3; ++slot)
        for (const Range &r : {e.low, e.high}) {
          const SweepStats s = measure(f, slot, false, sample(r, f.elem, 20000, 9));
          EXPECT_LE(s.max_ulp, f.bound[slot])
              << f.name << " " << kSlotNames[slot] << std::hexfloat << ": worst argument "
              << s.worst_arg << " gives " << s.worst_result;
        }
    }
  }
}

// Every kernel of the family gives the caller back its control bits, keeps
// the flags the caller had and adds those raised inside, whatever the
// caller's rounding, masks and flushing.
template <typename T>
void callers_environment(const std::string &name) {
  const std::vector<T> args = mixed<T>(40, 3);
  std::vector<T> r(args.size() * 2);
  const uint32_t callers[] = {kMxcsrDefault | 0x6000 | kMxcsrFlags,         // toward zero, all flags
                              (kMxcsrDefault & ~0x0280u) | 0x8040 | 0x01};  // IE, DE unmasked, FTZ, DAZ
  for (int slot = 0; slot < 3; ++slot)
    for (uint32_t caller : callers) {
      Reports quiet;
      ScopedFpEnv env(caller, kX87Default & ~0x0004);
      const FpControl before = fp_control();
      unit_kernel<T>(name, slot)((int)args.size(), args.data(), r.data());
      strided_kernel<T>(name, slot)((int)args.size(), args.data(), 1, r.data(), 2);
      EXPECT_EQ(fp_control(), before) << name << " " << kSlotNames[slot];
      EXPECT_EQ(read_mxcsr() & caller & kMxcsrFlags, caller & kMxcsrFlags) << name;
    }
}

// A count below one reads and writes nothing (the vectors are inaccessible).
template <typename T>
void counts_below_one(const std::string &name) {
  GuardedBytes none(64, /*none=*/true);
  T *p = static_cast<T *>(none.data());
  for (int slot = 0; slot < 3; ++slot)
    for (int n : {0, -1, -100}) {
      unit_kernel<T>(name, slot)(n, p, p);
      strided_kernel<T>(name, slot)(n, p, 2, p, 3);
      strided_kernel<T>(name, slot)(n, p, 1, p, 1);
    }
}

const char *const kFamily[] = {"Inv",  "Sqrt",      "InvSqrt", "Ceil",  "Floor", "Trunc",
                               "Rint", "NearbyInt", "Round",   "Frac",  "Abs",   "Sqr",
                               "Cbrt", "InvCbrt",   "Pow3o2",  "Pow2o3"};

TEST(RootsCalls, CallersEnvironmentComesBack) {
  for (const char *f : kFamily) {
    callers_environment<float>(std::string("s") + f);
    callers_environment<double>(std::string("d") + f);
  }
}

TEST(RootsCalls, CountsBelowOneTouchNothing) {
  for (const char *f : kFamily) {
    counts_below_one<float>(std::string("s") + f);
    counts_below_one<double>(std::string("d") + f);
  }
}

// Inside the kernels MXCSR rounds to nearest, except in the compatible
// build's unit-stride Inv kernels, which keep the caller's direction (the
// exact functions are held to theirs in their own test).
template <typename T>
void rounding_direction(const char *name, T x) {
  const bool keeps = !CVN_XEL_AVX2;
  const T nearest = T(1) / x, down = std::nextafter(nearest, T(0));  // 1/x rounds up
  ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default);              // toward zero
  const T a[2] = {x, x};
  T r[4];
  for (int slot = 0; slot < 3; ++slot) {
    if (!keeps && slot != XEL_SLOT_HA) continue;  // the estimates' slots
    unit_kernel<T>(name, slot)(1, a, r);
    EXPECT_EQ(r[0], keeps ? down : nearest) << name << " " << kSlotNames[slot];
    strided_kernel<T>(name, slot)(2, a, 1, r, 2);
    EXPECT_EQ(r[2], nearest) << name << " " << kSlotNames[slot]
                             << ": strided kernels follow the mode";
  }
}

TEST(RootsCalls, RoundingDirectionOfTheCaller) {
  rounding_direction<float>("sInv", 3.0f);
  rounding_direction<double>("dInv", 10.0);
}

// The x87 control word: all exceptions masked for the call (a caller's
// callback sees it), in the compatible build's unit-stride Inv kernels also
// 53-bit precision and round to nearest, and the caller's word again
// afterwards.
template <typename T>
void x87_for_the_call(const char *name, bool precision_53, T reported = 0) {
  static uint16_t seen;
  seen = 0;
  struct Callback {
    static int32_t see(cvn_xel_error_context *) {
      seen = read_x87_control();
      return 0;
    }
  };
  ModeScope mode(XEL_ERRMODE_CALLBACK);
  const cvn_xel_error_callback saved = _xelSetErrorCallBack(&Callback::see);
  uint16_t caller;
  {
    // Toward zero, 24-bit precision, divide-by-zero unmasked.
    ScopedFpEnv env(kMxcsrDefault, 0x0C3B);
    caller = read_x87_control();  // as the processor holds it
    T r;
    unit_kernel<T>(name, XEL_SLOT_HA)(1, &reported, &r);
    EXPECT_EQ(read_x87_control(), caller) << name;
  }
  _xelSetErrorCallBack(saved);
  EXPECT_EQ(seen, precision_53 ? (caller & 0xF0C0) | 0x023F : caller | 0x3F) << name;
}

TEST(RootsCalls, X87ControlForTheCall) {
  const bool compat = !CVN_XEL_AVX2;
  x87_for_the_call<float>("sInv", compat);
  x87_for_the_call<double>("dInv", compat);
  x87_for_the_call<float>("sInvSqrt", false);
  x87_for_the_call<double>("dInvSqrt", false);
  x87_for_the_call<float>("sPow3o2", compat, -1.0f);
  x87_for_the_call<double>("dPow3o2", compat, -1.0);
  x87_for_the_call<float>("sInvCbrt", false);
  x87_for_the_call<double>("dInvCbrt", false);
}

// The compatible build's unit-stride Pow3o2 and Pow2o3 kernels keep the
// caller's rounding direction as well: shown on arguments whose power
// rounds up to nearest, against MPFR.
template <typename T>
void power_rounding_direction(const std::string &name) {
  const UnaryFunction *f = nullptr;
  for (const UnaryFunction &g : registered_unary())
    if (g.name == name) f = &g;
  ASSERT_NE(f, nullptr) << name;
  mpfr_t x, y;
  mpfr_init2(x, 64);
  mpfr_init2(y, sizeof(T) == 4 ? 24 : 53);
  const auto rounded = [&](T a, mpfr_rnd_t rnd) {
    mpfr_set_d(x, a, MPFR_RNDN);
    f->reference(y, x, rnd);
    return (T)mpfr_get_d(y, MPFR_RNDN);
  };
  int checked = 0;
  for (T a = 2; checked < 5; a += T(0.75)) {
    const T nearest = rounded(a, MPFR_RNDN), down = rounded(a, MPFR_RNDZ);
    if (nearest == down) continue;
    ++checked;
    ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default);  // toward zero
    const T args[2] = {a, a};
    T r[4];
    for (int slot = 0; slot < 3; ++slot) {
      if (CVN_XEL_AVX2 && slot != XEL_SLOT_HA) continue;  // not rounded to nearest
      unit_kernel<T>(name, slot)(1, args, r);
      EXPECT_EQ(r[0], CVN_XEL_AVX2 ? nearest : down) << name << " " << kSlotNames[slot] << " " << a;
      strided_kernel<T>(name, slot)(2, args, 1, r, 2);
      EXPECT_EQ(r[2], nearest) << name << " " << kSlotNames[slot]
                               << ": strided kernels follow the mode";
    }
  }
  mpfr_clear(x);
  mpfr_clear(y);
}

TEST(RootsCalls, PowersInTheCallersRoundingDirection) {
  power_rounding_direction<float>("sPow3o2");
  power_rounding_direction<double>("dPow3o2");
  power_rounding_direction<float>("sPow2o3");
  power_rounding_direction<double>("dPow2o3");
}

}  // namespace
}  // namespace cvn::test
