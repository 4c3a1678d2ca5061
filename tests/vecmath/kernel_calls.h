// Helpers of the vector-math tests: kernels by table slot, special
// arguments, the thread's mode for a scope, the reports that reach the
// caller's error callback, and both forms of any record called alike.
#pragma once

#include <sys/mman.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cvn_xel.h"
#include "support/function_list.h"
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

// Arguments where NaNs arise or meet: NaNs of both signs, quiet and
// signalling, with payloads, infinities, zeros, subnormals and the ends of
// the normal range.
template <typename R>
std::vector<R> special_values() {
  using U = Bits<R>;
  const U sign = (U)1 << (8 * sizeof(U) - 1);
  const std::vector<U> patterns =
      sizeof(R) == 4
          ? std::vector<U>{0x7FC12345u, 0x7F812345u, 0x7FC00000u, 0x7F800000u, 0x00000000u,
                           0x00000001u, 0x007FFFFFu, 0x00800000u, 0x3F800000u, 0x7F7FFFFFu}
          : std::vector<U>{(U)0x7FF8000000012345ull, (U)0x7FF0000000012345ull,
                           (U)0x7FF8000000000000ull, (U)0x7FF0000000000000ull, 0, 1,
                           (U)0x000FFFFFFFFFFFFFull, (U)0x0010000000000000ull,
                           (U)0x3FF0000000000000ull, (U)0x7FEFFFFFFFFFFFFFull};
  std::vector<R> v;
  for (U b : patterns) {
    v.push_back(std::bit_cast<R>(b));
    v.push_back(std::bit_cast<R>((U)(b | sign)));
  }
  return v;
}

// errno before a call whose errno is checked: no value a report gives it.
constexpr int kErrnoSentinel = 0x5EED;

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

// One record's unit-stride and strided kernels of one slot over the same
// arguments: `a` and `b` of n elements of `parts` reals each (complex: 2),
// and for the families that take one by value, the order or the exponent
// `by_value` (complex: with an imaginary part).  Returns the results of
// both forms, element by element, as bytes.
struct Calls {
  std::vector<unsigned char> unit[2], strided[2];  // [result] of n * size
  size_t size;                                      // bytes of a result element
};

template <typename T, typename R>
Calls call_both(const ListedRecord &rec, int slot, int n, const std::vector<R> &a,
                const std::vector<R> &b, const std::array<R, 2> &by_value) {
  const std::string &family = rec.family;
  const std::string name = rec.letter + rec.name;
  const bool cis = family == "CIS", toreal = family == "TOREAL";
  constexpr int parts = sizeof(T) / sizeof(R);
  const int in_parts = cis ? 1 : parts, out_parts = toreal ? 1 : parts;
  const int inca = 3, incb = 2, incr = 2, incr2 = 5;
  std::vector<R> as((size_t)n * in_parts * inca), bs((size_t)n * parts * incb);
  for (int i = 0; i < n; ++i) {
    for (int p = 0; p < in_parts; ++p) as[(size_t)i * in_parts * inca + p] = a[(size_t)i * in_parts + p];
    for (int p = 0; p < parts; ++p) bs[(size_t)i * parts * incb + p] = b[(size_t)i * parts + p];
  }
  std::vector<R> r1((size_t)n * out_parts), r2(r1.size());
  std::vector<R> s1((size_t)n * out_parts * incr), s2((size_t)n * out_parts * incr2);
  const cvn_xel_kernel uk = record(name, false)->ttab[slot], sk = record(name, true)->ttab[slot];
  if (family == "ONE" || cis || toreal) {
    reinterpret_cast<void (*)(int, const R *, R *)>(uk)(n, a.data(), r1.data());
    reinterpret_cast<void (*)(int, const R *, int, R *, int)>(sk)(n, as.data(), inca, s1.data(), incr);
  } else if (family == "TWO") {
    reinterpret_cast<void (*)(int, const R *, const R *, R *)>(uk)(n, a.data(), b.data(), r1.data());
    reinterpret_cast<void (*)(int, const R *, int, const R *, int, R *, int)>(sk)(
        n, as.data(), inca, bs.data(), incb, s1.data(), incr);
  } else if (family == "TWORES") {
    reinterpret_cast<void (*)(int, const R *, R *, R *)>(uk)(n, a.data(), r1.data(), r2.data());
    reinterpret_cast<void (*)(int, const R *, int, R *, int, R *, int)>(sk)(
        n, as.data(), inca, s1.data(), incr, s2.data(), incr2);
  } else if (family == "ORDER" || family == "POWX") {
    T scalar;
    std::memcpy(&scalar, by_value.data(), sizeof scalar);
    reinterpret_cast<void (*)(int, const R *, T, R *)>(uk)(n, a.data(), scalar, r1.data());
    reinterpret_cast<void (*)(int, const R *, int, T, R *, int)>(sk)(n, as.data(), inca, scalar,
                                                                     s1.data(), incr);
  } else if (family == "LINFRAC") {
    const R p = 2, q = 1, s = (R)-0.5, t = 3;
    reinterpret_cast<void (*)(int, const R *, const R *, R, R, R, R, R *)>(uk)(
        n, a.data(), b.data(), p, q, s, t, r1.data());
    reinterpret_cast<void (*)(int, const R *, int, const R *, int, R, R, R, R, R *, int)>(sk)(
        n, as.data(), inca, bs.data(), incb, p, q, s, t, s1.data(), incr);
  } else {
    ADD_FAILURE() << name << ": family " << family << " not handled";
  }
  Calls c;
  c.size = out_parts * sizeof(R);
  const int results = family == "TWORES" ? 2 : 1;
  for (int k = 0; k < results; ++k) {
    const std::vector<R> &u = k ? r2 : r1, &s = k ? s2 : s1;
    const int inc = k ? incr2 : incr;
    c.unit[k].resize((size_t)n * c.size);
    c.strided[k].resize((size_t)n * c.size);
    std::memcpy(c.unit[k].data(), u.data(), c.unit[k].size());
    for (int i = 0; i < n; ++i)
      std::memcpy(&c.strided[k][(size_t)i * c.size], &s[(size_t)i * out_parts * inc], c.size);
    // The values between the strided results stay as they were (+0).
    const R zero = 0;
    for (size_t j = 0; j < s.size(); ++j)
      if (j % ((size_t)out_parts * inc) >= (size_t)out_parts && std::memcmp(&s[j], &zero, sizeof zero) != 0) {
        ADD_FAILURE() << name << " slot " << slot << " n " << n << (k ? ", second result" : "")
                      << ": wrote value " << j << ", between its strided results";
        break;
      }
  }
  return c;
}

}  // namespace cvn::test
