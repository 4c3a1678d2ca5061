// errno changes only with a report that the error mode asks for: under
// XEL_ERRMODE_NOERR (a report does nothing) and XEL_ERRMODE_IGNORE (it
// records the status) every declared function, in every slot, unit-stride
// and strided, leaves errno as it was, on special arguments and on
// arguments whose results underflow or overflow.  The packing functions
// only copy elements.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel_calls.h"
#include "support/function_list.h"

namespace cvn::test {
namespace {

// The special values and, both signs, magnitudes whose quotients, products,
// powers and exponentials leave the range: 2^-1000, 2^100, 2^1000, 710 and
// 746 (float: 2^-100, 2^40, 2^100, 89 and 104).
template <typename R>
std::vector<R> arguments() {
  std::vector<R> v = special_values<R>();
  const bool single = sizeof(R) == 4;
  for (double m : single ? std::vector<double>{0x1p-100, 0x1p40, 0x1p100, 89, 104}
                         : std::vector<double>{0x1p-1000, 0x1p100, 0x1p1000, 710, 746}) {
    v.push_back((R)m);
    v.push_back((R)-m);
  }
  return v;
}

// One element: its argument parts, those of its second argument, and the
// order or exponent passed by value.
template <typename R>
struct Element {
  std::vector<R> a, b;
  std::array<R, 2> by_value;
};

std::string hex(const std::vector<double> &parts) {
  std::string s;
  char buf[40];
  for (size_t i = 0; i < parts.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%a", i ? ", " : "", parts[i]);
    s += buf;
  }
  return s;
}

// Every element a record takes from the arguments: a real one alone, a
// complex one as every pair of parts; with a second argument (or one by
// value), a real one with every other, a complex one with the pairs
// (v, v), (v, 1) and (1, v).
template <typename T, typename R>
std::vector<Element<R>> elements(const ListedRecord &rec) {
  const std::vector<R> v = arguments<R>();
  const bool complex = sizeof(T) != sizeof(R), cis = rec.family == "CIS";
  std::vector<std::vector<R>> firsts, seconds;
  for (size_t i = 0; i < v.size(); ++i) {
    if (!complex || cis) {
      firsts.push_back({v[i]});
      seconds.push_back({v[i], 0});
      continue;
    }
    for (size_t j = 0; j < v.size(); ++j) firsts.push_back({v[i], v[j]});
    seconds.push_back({v[i], v[i]});
    seconds.push_back({v[i], 1});
    seconds.push_back({1, v[i]});
  }
  const bool second = rec.family == "TWO" || rec.family == "LINFRAC";
  const bool by_value = rec.family == "ORDER" || rec.family == "POWX";
  std::vector<Element<R>> out;
  const std::vector<R> unused(complex ? 2 : 1, (R)1);  // the second argument of none
  if (!second && !by_value)
    for (const std::vector<R> &a : firsts) out.push_back({a, unused, {0, 0}});
  // The elements of one value by value side by side.
  for (const std::vector<R> &b : second || by_value ? seconds : std::vector<std::vector<R>>{})
    for (const std::vector<R> &a : firsts) {
      if (second)
        out.push_back({a, std::vector<R>(b.begin(), b.begin() + (complex ? 2 : 1)), {0, 0}});
      else
        out.push_back({a, unused, {b[0], complex ? b[1] : (R)0}});
    }
  return out;
}

// Calls both forms of one slot over elements [begin, end), which share the
// value passed by value, and returns errno afterwards (set to the sentinel
// before).
template <typename T, typename R>
int errno_after(const ListedRecord &rec, int slot, const std::vector<Element<R>> &e, size_t begin,
                size_t end) {
  std::vector<R> a, b;
  for (size_t i = begin; i < end; ++i) {
    a.insert(a.end(), e[i].a.begin(), e[i].a.end());
    b.insert(b.end(), e[i].b.begin(), e[i].b.end());
  }
  errno = kErrnoSentinel;
  call_both<T, R>(rec, slot, (int)(end - begin), a, b, e[begin].by_value);
  const int after = errno;
  errno = 0;
  return after;
}

// The elements of a group that set errno, each called alone: the first few
// named, the rest counted.
template <typename T, typename R>
void name_the_elements(const ListedRecord &rec, int slot, uint32_t errmode,
                       const std::vector<Element<R>> &e, size_t begin, size_t end) {
  const bool second = rec.family == "TWO" || rec.family == "LINFRAC";
  const bool by_value = rec.family == "ORDER" || rec.family == "POWX";
  int found = 0;
  std::string named;
  for (size_t i = begin; i < end; ++i) {
    const int got = errno_after<T, R>(rec, slot, e, i, i + 1);
    if (got == kErrnoSentinel || ++found > 3) continue;
    std::vector<double> parts(e[i].a.begin(), e[i].a.end());
    if (second) parts.insert(parts.end(), e[i].b.begin(), e[i].b.end());
    if (by_value) parts.insert(parts.end(), e[i].by_value.begin(), e[i].by_value.end());
    named += " (" + hex(parts) + "): " + std::to_string(got) + ";";
  }
  ADD_FAILURE() << rec.letter + rec.name << " " << kSlotNames[slot] << " error mode 0x"
                << std::hex << errmode << std::dec << " sets errno at" << named << " "
                << found << " element(s) in all";
}

template <typename T, typename R>
void check(const ListedRecord &rec, uint32_t errmode) {
  const std::vector<Element<R>> e = elements<T, R>(rec);
  for (int slot = 0; slot < 3; ++slot)
    for (size_t begin = 0; begin < e.size();) {
      size_t end = begin + 1;
      while (end < e.size() && e[end].by_value == e[begin].by_value) ++end;
      if (errno_after<T, R>(rec, slot, e, begin, end) != kErrnoSentinel)
        name_the_elements<T, R>(rec, slot, errmode, e, begin, end);
      begin = end;
    }
}

TEST(ErrnoModes, ErrnoUntouchedWhereTheModeDoesNotSetIt) {
  for (uint32_t errmode : {XEL_ERRMODE_NOERR, XEL_ERRMODE_IGNORE}) {
    ModeScope mode(errmode);
    for (const ListedRecord &rec : listed_records()) {
      if (rec.strided || rec.family == "PACK" || rec.family == "UNPACK") continue;
      switch (rec.letter[0]) {
        case 's': check<float, float>(rec, errmode); break;
        case 'd': check<double, double>(rec, errmode); break;
        case 'c': check<cvn_xel_complex8, float>(rec, errmode); break;
        default: check<cvn_xel_complex16, double>(rec, errmode); break;
      }
    }
  }
  _xelClearErrStatus();
}

}  // namespace
}  // namespace cvn::test
