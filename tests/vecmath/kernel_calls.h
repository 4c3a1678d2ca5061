// Helpers of the vector-math tests: kernels by table slot, the thread's mode
// for a scope, and the reports that reach the caller's error callback.
#pragma once

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cvn_xel.h"
#include "support/strided_forms.h"  // report_name
#include "support/ulp.h"

namespace cvn::test {

template <typename T>
using UnitKernel = void (*)(int, const T *, T *);
template <typename T>
using StridedKernel = void (*)(int, const T *, int, T *, int);

template <typename T>
UnitKernel<T> unit_kernel(const std::string &name, int slot) {
  return reinterpret_cast<UnitKernel<T>>(record(name, false)->ttab[slot]);
}
template <typename T>
StridedKernel<T> strided_kernel(const std::string &name, int slot) {
  return reinterpret_cast<StridedKernel<T>>(record(name, true)->ttab[slot]);
}

// Kernels of two arguments (a, b) -> r and of two results a -> (r1, r2).
template <typename T>
using TwoArgumentUnitKernel = void (*)(int, const T *, const T *, T *);
template <typename T>
using TwoArgumentStridedKernel = void (*)(int, const T *, int, const T *, int, T *, int);
template <typename T>
using TwoResultUnitKernel = void (*)(int, const T *, T *, T *);
template <typename T>
using TwoResultStridedKernel = void (*)(int, const T *, int, T *, int, T *, int);
template <typename K>
K kernel_of(const std::string &name, bool strided, int slot) {
  return reinterpret_cast<K>(record(name, strided)->ttab[slot]);
}

template <typename T>
using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
template <typename T>
Bits<T> bits(T x) {
  return std::bit_cast<Bits<T>>(x);
}
template <typename T>
T from_bits(uint64_t b) {
  return std::bit_cast<T>((Bits<T>)b);
}

// Sets fields of the thread's mode for the scope (the update rule replaces
// the non-zero fields) and puts the previous fields back afterwards.
class ModeScope {
 public:
  explicit ModeScope(uint32_t mode) : saved_(_xelSetMode(mode)) {}
  ~ModeScope() {
    // The denormal field cannot be set to 0; an unset field keeps denormals.
    uint32_t back = saved_;
    if ((back & XEL_MODE_DENORMAL_BITS) == 0) back |= XEL_DENORMAL_KEEP;
    _xelSetMode(back);
  }

 private:
  uint32_t saved_;
};

// Records every report that reaches the error callback, and the thread's
// error status.  While alive the error byte is XEL_ERRMODE_CALLBACK alone, so
// a report stores the status, calls the callback and writes back, and
// nothing else.  `replace(index, value)` makes the callback put `value` as
// the result of that element.
class Reports {
 public:
  Reports();
  ~Reports();
  Reports(const Reports &) = delete;
  Reports &operator=(const Reports &) = delete;

  struct Report {
    int status;
    int index;
    double arg;
    double res;
    std::string name;
    double second_arg;
    double second_res;
    // Complex functions: the imaginary parts.
    double arg_im = 0, second_arg_im = 0, res_im = 0;
  };
  const std::vector<Report> &list() const { return list_; }
  void clear() {
    list_.clear();
    _xelClearErrStatus();
  }
  void replace(int index, double value) { replacements_.push_back({index, value, value}); }
  // For two results: the first and the second.
  void replace(int index, double first, double second) {
    replacements_.push_back({index, first, second});
  }
  // For a complex result: both result fields get (re, im).
  void replace_complex(int index, double re, double im) {
    replacements_.push_back({index, re, re, im, true});
  }
  // Makes the callback return non-zero: no write-back.
  void refuse_write_back() { refuse_ = true; }

 private:
  static int32_t callback(cvn_xel_error_context *context);
  struct Replacement {
    int index;
    double first, second;
    double im = 0;
    bool complex = false;
  };
  std::vector<Report> list_;
  std::vector<Replacement> replacements_;
  bool refuse_ = false;
  ModeScope mode_;
  cvn_xel_error_callback saved_callback_;
  Reports *outer_;
};

// The x87 control word that the HA slot's unit-stride kernel runs under, as
// an error callback sees it during a call on an argument that the function
// reports (by default zero), and the caller's word after the call: all
// exceptions masked, and with `precision_53` also 53-bit precision and
// rounding to nearest (the kernels that keep the caller's environment).
template <typename T>
void x87_for_the_call(const char *name, bool precision_53, T reported = 0);

// Memory whose first byte past `bytes` lies in a page that can be neither
// read nor written, so that touching beyond the end faults; `none` makes the
// whole block inaccessible.  A page of the same kind lies before the pages
// of the block: from_start() is their first byte, and until_end(k) the
// place of k bytes (k at most `bytes`) that end where the block ends.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t bytes, bool none = false);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes &) = delete;
  GuardedBytes &operator=(const GuardedBytes &) = delete;
  void *data() const { return data_; }
  char *from_start() const { return map_ + page_; }
  char *until_end(size_t k) const { return map_ + page_ + body_ - k; }
  // Whether p lies in one of the two inaccessible pages.
  bool in_fence(const void *p) const;

 private:
  char *map_ = nullptr;
  size_t page_ = 0, body_ = 0, map_bytes_ = 0;
  void *data_ = nullptr;
};

template <typename T>
class Guarded {
 public:
  explicit Guarded(size_t n) : bytes_(n * sizeof(T)) {}
  T *data() const { return static_cast<T *>(bytes_.data()); }
  T &operator[](size_t i) const { return data()[i]; }

 private:
  GuardedBytes bytes_;
};

}  // namespace cvn::test
