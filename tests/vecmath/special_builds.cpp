// The Bessel functions other than the single-precision J0 compute without
// hardware fused operations (the software fused multiply-add where they
// need one), so both builds of the library give the same bits: both are
// loaded here, side by side, and compared over every zone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "cvn_xel.h"

namespace cvn::test {
namespace {

// Loads the two builds of the library from their shared objects, runs the same arguments through
// the same kernel of each, and compares the results byte by byte. Library owns one dlopen handle,
// so a kernel pointer it hands out must not be used once it is destroyed. The test first checks
// the processor, then that both handles are loaded, and only then asks for kernels.
class Library {
 public:
  explicit Library(const char *build) {
    const std::string path = std::string(CVN_LIB_DIR) + "/libcvn_xel_" + build + ".so";
    // RTLD_LOCAL keeps the identically named tables of the two builds apart.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
  bool loaded() const { return handle_ != nullptr; }
  // Needs loaded() to be true: glibc takes a null handle as RTLD_DEFAULT and would search the
  // whole process. A missing table gives null, which same_bits turns into a failure.
  cvn_xel_kernel slot(const std::string &function) const {
    const auto *rec = static_cast<const cvn_xel_table_entry *>(
        dlsym(handle_, ("cvn_xel_kernel_" + function + "_ttab").c_str()));
    return rec ? rec->ttab[XEL_SLOT_HA] : nullptr;
  }

 private:
  void *handle_;
};

// Arguments spread over the magnitudes of every zone, both signs.
template <typename T>
std::vector<T> arguments(double top) {
  std::mt19937_64 rng(13);
  std::vector<T> v;
  for (int i = 0; i < 6000; ++i) {
    // Uniform in the logarithm, so each decade gets a like share: for top 1e7 that is 13 decades,
    // about 460 values in each.
    const double m = std::exp(std::uniform_real_distribution<double>(std::log(1e-6), std::log(top))(rng));
    v.push_back((T)(i % 5 == 0 ? -m : m));
  }
  return v;
}

template <typename T>
void same_bits(const Library &avx2, const Library &cmpt, const char *function, double top,
               const std::vector<double> &orders) {
  const std::vector<T> x = arguments<T>(top);
  const int n = (int)x.size();
  for (double nu : orders) {
    std::vector<T> a(n), c(n);
    const cvn_xel_kernel ka = avx2.slot(function), kc = cmpt.slot(function);
    ASSERT_TRUE(ka && kc) << function;
    // A lone NaN order marks a function without an order argument, whose kernel takes one
    // parameter fewer; the cast must match that signature.
    if (orders.size() == 1 && std::isnan(nu)) {
      reinterpret_cast<void (*)(int, const T *, T *)>(ka)(n, x.data(), a.data());
      reinterpret_cast<void (*)(int, const T *, T *)>(kc)(n, x.data(), c.data());
    } else {
      reinterpret_cast<void (*)(int, const T *, T, T *)>(ka)(n, x.data(), (T)nu, a.data());
      reinterpret_cast<void (*)(int, const T *, T, T *)>(kc)(n, x.data(), (T)nu, c.data());
    }
    // Bytes are compared, so zeros of opposite sign differ and NaNs agree only with the same
    // payload; each order stops after three differences.
    int differ = 0;
    for (int i = 0; i < n && differ < 3; ++i)
      if (std::memcmp(&a[i], &c[i], sizeof(T)) != 0) {
        ++differ;
        ADD_FAILURE() << function << " order " << nu << " at " << std::hexfloat << (double)x[i] << ": "
                      << (double)a[i] << " and " << (double)c[i];
      }
  }
}

TEST(SpecialBuilds, BesselFunctionsGiveTheSameBitsInBothBuilds) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
    GTEST_SKIP() << "the AVX2 build does not run on this processor";
  const Library avx2("avx2"), cmpt("cmpt");
  ASSERT_TRUE(avx2.loaded() && cmpt.loaded());
  const std::vector<double> none = {NAN};
  for (const char *f : {"sI0", "sI1", "sJ1", "sY0", "sY1"}) same_bits<float>(avx2, cmpt, f, 1e7, none);
  for (const char *f : {"dI0", "dI1", "dJ0", "dJ1", "dY0", "dY1"}) same_bits<double>(avx2, cmpt, f, 1e12, none);
  same_bits<float>(avx2, cmpt, "sJn", 1e5, {2, -5, 40});
  same_bits<float>(avx2, cmpt, "sYn", 1e5, {2, -5, 80});
  same_bits<double>(avx2, cmpt, "dJn", 1e5, {2, -5, 40, 300});
  same_bits<double>(avx2, cmpt, "dYn", 1e5, {2, -5, 80});
}

}  // namespace
}  // namespace cvn::test
