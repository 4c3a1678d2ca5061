// The switches of the check build of the kernel library, which the tests
// run beside the shipped one.  The shipped libraries compile nothing here.
//
// The estimate switch (vecmath/estimate.h) gives any estimate the
// architecture allows: the same special cases as the instructions, and a
// finite result within 1.5 2^-12 of the exact value, relative.  Each is a
// function of the argument alone, so the scalar and packed forms agree as
// they do in the instructions.
//
// The NaN switch (vecmath/simd.h) decides which NaN an operation that the
// compiler may commute returns when several of its operands are NaNs: the
// first as written or the last, quieted.  On x86 that choice is otherwise
// the compiler's, so a special lane whose result changes with it is one the
// code has not settled.
#if CVN_XEL_CHECK_BUILD

#include "vecmath/estimate.h"
#include "vecmath/simd.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <dlfcn.h>

#include "frame/export.h"

namespace cvn::xel::estimate {
namespace {

// What the switch gives; the numbers are those of cvn_xel_test_estimates().
enum Model : int {
  kHardware = 0,  // the instruction of the processor at hand
  kLow = 1,       // the lower end of the band: exact (1 - 1.5 2^-12)
  kHigh = 2,      // the upper end: exact (1 + 1.5 2^-12)
  kSpread = 3,    // exact (1 + e), e spread over the band by a hash of x and the seed
  kSoftware = 4,  // the exact value rounded to 12 significant bits
};

std::atomic<int> model{kHardware};
std::atomic<uint64_t> seed{0};
std::atomic<int> order{0};
std::atomic<uint64_t> order_seed{0};

constexpr double kBand = 0x1.8p-12;  // 1.5 2^-12

uint64_t mix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The model's estimate of the positive value q (exact to double), taken
// for the float argument x.  The rounding to float is stepped back toward
// q where it would leave the band.
float perturb(double q, float x, int m) {
  if (m == kSoftware) {
    int e;
    const double f = std::frexp(q, &e);
    return (float)std::ldexp(std::round(std::ldexp(f, 12)), e - 12);
  }
  double e = m == kLow ? -kBand : kBand;
  if (m == kSpread) {
    const uint64_t h = mix(std::bit_cast<uint32_t>(x) ^ mix(seed.load(std::memory_order_relaxed)));
    e = kBand * ((double)(h >> 11) * 0x1p-52 - 1.0);  // in [-band, band)
  }
  float r = (float)(q * (1.0 + e));
  if (std::fabs((double)r - q) > kBand * q) r = std::nextafter(r, (float)q);
  return r;
}

}  // namespace

float rcp(float x) {
  const int m = model.load(std::memory_order_relaxed);
  if (m == kHardware) return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
  const uint32_t b = std::bit_cast<uint32_t>(x);
  const uint32_t sign = b & 0x80000000u, mag = b & 0x7FFFFFFFu;
  if (mag > 0x7F800000u) return std::bit_cast<float>(b | 0x00400000u);         // NaN, quieted
  if (mag < 0x00800000u) return std::bit_cast<float>(sign | 0x7F800000u);      // zero, subnormal
  if (mag == 0x7F800000u) return std::bit_cast<float>(sign);                   // infinity
  const float r = perturb(1.0 / std::fabs((double)x), x, m);
  if (r < 0x1p-126f) return std::bit_cast<float>(sign);  // a tiny result is flushed
  return std::bit_cast<float>(std::bit_cast<uint32_t>(r) | sign);
}

float rsqrt(float x) {
  const int m = model.load(std::memory_order_relaxed);
  if (m == kHardware) return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
  const uint32_t b = std::bit_cast<uint32_t>(x);
  const uint32_t sign = b & 0x80000000u, mag = b & 0x7FFFFFFFu;
  if (mag > 0x7F800000u) return std::bit_cast<float>(b | 0x00400000u);     // NaN, quieted
  if (mag < 0x00800000u) return std::bit_cast<float>(sign | 0x7F800000u);  // zero, subnormal
  if (sign) return std::bit_cast<float>(0xFFC00000u);                      // the default NaN
  if (mag == 0x7F800000u) return 0.0f;
  return perturb(1.0 / std::sqrt((double)x), x, m);
}

}  // namespace cvn::xel::estimate

namespace cvn::simd {
int nan_order_set = 0;

namespace {
// A site is its offset in its module, the same in every run whatever
// address the loader chose.  dladdr locks and walks the loaded modules, and
// the sites are few, so each thread remembers the offsets it looked up.
uintptr_t site_offset(const void *site) {
  struct Entry {
    const void *site;
    uintptr_t offset;
  };
  constexpr size_t kEntries = 4096;
  thread_local Entry cache[kEntries];  // {nullptr, 0}: what dladdr gives for no site
  const uintptr_t address = reinterpret_cast<uintptr_t>(site);
  Entry &e = cache[(address ^ (address >> 12)) % kEntries];
  if (e.site != site) {
    Dl_info info{};
    const uintptr_t base = dladdr(site, &info) ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
    e = {site, address - base};
  }
  return e.offset;
}
}  // namespace

int nan_order(const void *caller, const void *caller2, const void *caller3) {
  using namespace cvn::xel::estimate;
  const int o = order.load(std::memory_order_relaxed);
  if (o != 3) return o;
  uint64_t h = mix(order_seed.load(std::memory_order_relaxed));
  for (const void *site : {caller, caller2, caller3}) h = mix(h ^ site_offset(site));
  return 1 + (int)(h >> 63);
}
}  // namespace cvn::simd

// The test's handles on the switches: the model (numbers above) with the seed
// of the spread one, and the estimates themselves, for scalar models of the
// kernels that must see the same values.
CVN_EXPORT void cvn_xel_test_estimates(int model, uint64_t seed) {
  cvn::xel::estimate::model.store(model, std::memory_order_relaxed);
  cvn::xel::estimate::seed.store(seed, std::memory_order_relaxed);
}
CVN_EXPORT float cvn_xel_test_rcp(float x) { return cvn::xel::estimate::rcp(x); }
CVN_EXPORT float cvn_xel_test_rsqrt(float x) { return cvn::xel::estimate::rsqrt(x); }
// 0: the instructions as compiled; 1: the first NaN operand as written;
// 2: the last; 3: one of them by the operation's site and the seed.
CVN_EXPORT void cvn_xel_test_nan_order(int order, uint64_t seed) {
  cvn::xel::estimate::order.store(order, std::memory_order_relaxed);
  cvn::xel::estimate::order_seed.store(seed, std::memory_order_relaxed);
  cvn::simd::nan_order_set = order != 0;
}

#endif
