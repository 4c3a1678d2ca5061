// Quicksort, selection and the pair sort, written once over an element
// accessor so that the plain, strided and (value, weight) forms run the same
// partition, insertion and stack discipline.
//
// Every comparison is an ordered one (false with a NaN operand): NaNs stop
// the scans, so the loops end and the array stays a permutation of its
// input, but where NaNs land is not specified.  Callers that order data with
// NaNs in it move them out of the way first (nans_last).  Negative and
// positive zero compare equal; the sort and the selection then place the
// negative zeros first.
#pragma once

#include <cmath>
#include <cstdint>

namespace cvn::stats {

// Elements a[i * stride] of one array.
template <class T>
struct StridedKeys {
  using Elem = T;
  T *a;
  int64_t stride;
  T key(int64_t i) const { return a[i * stride]; }
  static T key_of(const Elem &e) { return e; }
  Elem get(int64_t i) const { return a[i * stride]; }
  void set(int64_t i, const Elem &e) const { a[i * stride] = e; }
  void swap(int64_t i, int64_t j) const {
    const T t = a[i * stride];
    a[i * stride] = a[j * stride];
    a[j * stride] = t;
  }
};

// Values with a weight each: every move applies to both arrays.
template <class T>
struct PairKeys {
  struct Elem {
    T value, weight;
  };
  T *values;
  T *weights;
  T key(int64_t i) const { return values[i]; }
  static T key_of(const Elem &e) { return e.value; }
  Elem get(int64_t i) const { return {values[i], weights[i]}; }
  void set(int64_t i, const Elem &e) const {
    values[i] = e.value;
    weights[i] = e.weight;
  }
  void swap(int64_t i, int64_t j) const {
    const Elem t = get(i);
    set(i, get(j));
    set(j, t);
  }
};

// Moves the NaNs among n elements behind all the others, keeping the NaNs
// in their input order; returns the number of elements that are not NaN.
// The others may change places, which a sort that follows undoes; without a
// NaN nothing moves.  One backward pass: [w, n) holds the NaNs met so far,
// and each new one is swapped in just ahead of them.
template <class K>
inline int64_t nans_last(const K &a, int64_t n) {
  int64_t w = n;
  for (int64_t i = n - 1; i >= 0; --i) {
    if (!__builtin_isnan(a.key(i))) continue;
    if (i != --w) a.swap(i, w);
  }
  return w;
}

// Partitions [l, r] (at least three elements) about the median of the
// first, middle and last element.  On return the pivot sits at its final
// place j; [l, j - 1] holds nothing greater and [i, r] nothing less.
template <class K>
inline void partition(const K &a, int64_t l, int64_t r, int64_t &i_out, int64_t &j_out) {
  const int64_t m = l + (r - l) / 2;
  a.swap(m, l + 1);
  if (a.key(l) > a.key(r)) a.swap(l, r);
  if (a.key(l + 1) > a.key(r)) a.swap(l + 1, r);
  if (a.key(l) > a.key(l + 1)) a.swap(l, l + 1);
  // a[l] <= pivot <= a[r] stop the scans at the ends of the range.
  const typename K::Elem pivot = a.get(l + 1);
  const auto pk = K::key_of(pivot);
  int64_t i = l + 1, j = r;
  for (;;) {
    do ++i;
    while (a.key(i) < pk);
    do --j;
    while (a.key(j) > pk);
    if (j < i) break;
    a.swap(i, j);
  }
  a.set(l + 1, a.get(j));
  a.set(j, pivot);
  i_out = i;
  j_out = j;
}

// Straight insertion over [l, r]: an element moves up while it is not less
// than or equal to the key.
template <class K>
inline void insertion(const K &a, int64_t l, int64_t r) {
  for (int64_t j = l + 1; j <= r; ++j) {
    const typename K::Elem e = a.get(j);
    const auto k = K::key_of(e);
    int64_t i = j - 1;
    while (i >= l && !(a.key(i) <= k)) {
      a.set(i + 1, a.get(i));
      --i;
    }
    a.set(i + 1, e);
  }
}

// After a sort, which takes -0 and +0 as equal: the negative zeros of the
// run of zeros ahead of the positive ones, as the radix sort orders them.
// The run is found by bisection and ordered in one pass over it; only
// zeros change places, so NaNs among the keys do no harm.
template <class K>
inline void zeros_in_order(const K &a, int64_t n) {
  int64_t lo = 0, hi = n;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (a.key(mid) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (int64_t k = lo, next = lo; k < n && a.key(k) == 0; ++k)
    if (std::signbit(a.key(k))) a.swap(next++, k);
}

// The zero of rank k among n elements in that order: -0 when more than k
// of them lie below +0.
template <class K>
inline auto zero_of_rank(const K &a, int64_t n, int64_t k) {
  int64_t below = 0;
  for (int64_t i = 0; i < n; ++i) {
    const auto v = a.key(i);
    below += v < 0 || (v == 0 && std::signbit(v));
  }
  using Key = decltype(a.key(0));
  return below > k ? -Key(0) : Key(0);
}

// Ascending sort of n elements, -0 before +0.  The larger part of every
// partition waits on the stack and the smaller goes first, so at most
// log2(n) < 64 ranges are ever pending.
template <class K>
inline void quicksort(const K &a, int64_t n) {
  int64_t stack[128];
  int top = 0;
  int64_t l = 0, r = n - 1;
  for (;;) {
    if (r - l < 7) {
      insertion(a, l, r);
      if (top == 0) break;
      r = stack[--top];
      l = stack[--top];
      continue;
    }
    int64_t i, j;
    partition(a, l, r, i, j);
    if (r - i + 1 >= j - l) {
      stack[top++] = i;
      stack[top++] = r;
      r = j - 1;
    } else {
      stack[top++] = l;
      stack[top++] = j - 1;
      l = i;
    }
  }
  zeros_in_order(a, n);
}

// The element of rank k (0-based), -0 before +0; the array is left partly
// ordered about it, the zero of that sign at position k.
template <class K>
inline auto quickselect(const K &a, int64_t n, int64_t k) {
  int64_t l = 0, r = n - 1;
  while (r > l + 1) {
    int64_t i, j;
    partition(a, l, r, i, j);
    if (j >= k) r = j - 1;
    if (j <= k) l = i;
  }
  if (r == l + 1 && a.key(l) > a.key(r)) a.swap(l, r);
  const auto v = a.key(k);
  if (v != 0) return v;
  // Zeros compare equal, so any zero may stand at k: put one of the sign
  // of rank k there.
  const auto zero = zero_of_rank(a, n, k);
  if (std::signbit(v) != std::signbit(zero))
    for (int64_t i = 0; i < n; ++i)
      if (a.key(i) == 0 && std::signbit(a.key(i)) == std::signbit(zero)) {
        a.swap(i, k);
        break;
      }
  return zero;
}

}  // namespace cvn::stats
