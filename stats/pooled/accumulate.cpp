// One group's weight totals, exact mean and scatter matrix (see
// accumulate.h).  The fold itself is the basic estimates' one-pass kernel
// with cross-products (or, without a scatter, the one without): here are
// only the walk over the group's members and the copy of each chunk of them
// into the layout the kernel reads.
#include "stats/pooled/accumulate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

#include "stats/basic/kernels.h"

namespace cvn::stats {
namespace {

// The members of groups g .. g + count - 1 in one pass over the group
// numbers, each group's a chunk at a time: chunk(k, at, m) is called with
// the observation numbers at[0 .. m) of the next up to s.chunk members of
// group g + k as soon as there are s.chunk of them, and for what is left of
// each group, in increasing k, at the end.  A group's chunks come in order.
template <class T, bool Weighted, class G, class F>
void for_each_chunk(const PooledInputs &in, int64_t g, int64_t count, const PooledScratch &s, F &&chunk) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  const G *groups = static_cast<const G *>(in.groups);
  const T *weights = static_cast<const T *>(in.weights);
  // In locals, which the stores to the lists cannot change.
  const int64_t n = in.n, B = s.chunk;
  int64_t *const lists = s.members;
  int64_t filled[kPooledBatch] = {};
  bool started[kPooledBatch];
  for (int64_t k = 0; k < count; ++k) started[k] = !Weighted;
  int64_t waiting = Weighted ? count : 0;  // groups not started
  // Observation i of group g + k: false when it is passed over.
  const auto take = [&](int64_t i, uint64_t k) {
    int64_t *at = lists + k * B;
    at[filled[k]] = i;
    // Weighted: a member of weight 0 (either sign) is written over.
    if constexpr (Weighted) filled[k] += (std::bit_cast<Bits>(weights[i]) << 1) != 0;
    else ++filled[k];
    if (filled[k] == B) {
      chunk((int64_t)k, at, B);
      filled[k] = 0;
    }
  };
  int64_t i = 0;
  // Before its first member of positive weight a group passes over every
  // member (a weight of 0, below 0 or NaN); from there on only those of
  // weight 0.
  for (; i < n && waiting > 0; ++i) {
    const uint64_t k = (uint64_t)(int64_t)groups[i] - (uint64_t)g;
    if (k >= (uint64_t)count) continue;
    if (!started[k]) {
      if (!(weights[i] > 0)) continue;
      started[k] = true;
      --waiting;
    }
    take(i, k);
  }
  for (; i < n; ++i) {
    const uint64_t k = (uint64_t)(int64_t)groups[i] - (uint64_t)g;
    if (k < (uint64_t)count) take(i, k);
  }
  for (int64_t k = 0; k < count; ++k)
    if (filled[k] > 0) chunk(k, lists + k * B, filled[k]);
}

// A chunk as the kernel reads it: observation k of variable j at
// data[j * varStride + k] (byVariable) or data[k * p + j], its weight at
// weights[k].
struct Chunk {
  const double *data, *weights;
  int64_t varStride;
  bool byVariable;
  double at(int64_t k, int64_t j, int64_t p) const { return byVariable ? data[j * varStride + k] : data[k * p + j]; }
};

// The chunk of members at[0 .. count): the caller's own values where they
// are double, unscaled and consecutive, else their copies in s, by
// variable whatever the caller's layout (so that the kernel reads each
// variable's values in a row, as they are copied).
template <class T, bool ByVariable, bool Weighted, bool Scaled>
Chunk gather(const PooledInputs &in, const int64_t *at, int64_t count, const PooledScale &scale,
             const PooledScratch &s) {
  const int64_t n = in.n, p = in.p;
  const T *data = static_cast<const T *>(in.data), *weights = static_cast<const T *>(in.weights);
  if constexpr (std::is_same_v<T, double> && !Scaled) {
    if (at[count - 1] - at[0] == count - 1) {
      const int64_t a = at[0];
      return {ByVariable ? data + a : data + a * p, Weighted ? weights + a : nullptr, n, ByVariable};
    }
  }
  const auto value = [&](int64_t j, double v) {
    if constexpr (Scaled) return scale.data ? scale.data[j].of(v) : v;
    return v;
  };
  const int64_t B = s.chunk;
  // A variable at a time, in either layout: the loop over the members then
  // has no inner loop over as few as one or two variables.
  const int64_t member = ByVariable ? 1 : p, variable = ByVariable ? n : 1;
  for (int64_t j = 0; j < p; ++j) {
    const T *from = data + j * variable;
    double *to = s.values + j * B;
    for (int64_t k = 0; k < count; ++k) to[k] = value(j, (double)from[at[k] * member]);
  }
  if constexpr (Weighted) {
    for (int64_t k = 0; k < count; ++k) {
      const double w = weights[at[k]];
      if constexpr (Scaled) s.weights[k] = scale.weights ? scale.weights->of(w) : w;
      else s.weights[k] = w;
    }
  }
  return {s.values, Weighted ? s.weights : nullptr, B, true};
}

// Folds chunks of one group's members into `out`, which it clears first.
template <class T, bool ByVariable, bool Weighted, bool Scaled>
struct GroupFold {
  const PooledInputs *in;
  const PooledScale *scale;
  const PooledScratch *s;
  PooledGroup *out;
  SlotLows slotLows;
  QstSSBasicKernel<double> byVariable, byObservation;

  void start(const PooledInputs &inputs, const PooledScale &sc, const PooledScratch &scratch, PooledGroup &o) {
    in = &inputs, scale = &sc, s = &scratch, out = &o;
    const int64_t p = in->p;
    std::fill(o.cell, o.cell + 4, 0.0);
    std::fill(o.mean, o.mean + p, 0.0);
    std::fill(o.low, o.low + p, 0.0);
    if (o.scatter) std::fill(o.scatter, o.scatter + p * p, 0.0);
    o.members = 0;
    o.leastWeight = Weighted ? INFINITY : 1.0;
    const bool products = o.scatter != nullptr;
    byVariable = __qstdSSBasicKernels[onepass_entry(false, Weighted, 0, products)];
    byObservation = __qstdSSBasicKernels[onepass_entry(true, Weighted, 0, products)];
    // The low parts of the means go through the kernel's reserved argument;
    // the other slots are not kept.
    slotLows = {};
    slotLows.low[0] = o.low;
  }

  void fold(const int64_t *at, int64_t count) {
    const int64_t p = in->p;
    const Chunk c = gather<T, ByVariable, Weighted, Scaled>(*in, at, count, *scale, *s);
    if constexpr (Weighted) {
      double least = out->leastWeight;
      for (int64_t k = 0; k < count; ++k) least = std::min(least, std::fabs(c.weights[k]));
      out->leastWeight = least;
    }
    (c.byVariable ? byVariable : byObservation)(0, count, c.varStride, 0, p, p, c.data, c.weights,
                                                 reinterpret_cast<int64_t>(&slotLows), out->cell, out->mean,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, out->scatter);
    out->members += count;
  }
};

// Groups g .. g + count - 1 into out[0 .. count), side by side: the
// members of all of them are found in one pass over the group numbers, and
// each group's chunks are folded as they fill, where the groups are mixed
// while the observations they lie among are still in the caches.
template <class T, bool ByVariable, bool Weighted, class G, bool Scaled>
void accumulate_case(const PooledInputs &in, int64_t g, int64_t count, const PooledScale &scale,
                     const PooledScratch &s, PooledGroup *out) {
  GroupFold<T, ByVariable, Weighted, Scaled> folds[kPooledBatch];
  for (int64_t k = 0; k < count; ++k) folds[k].start(in, scale, s, out[k]);
  for_each_chunk<T, Weighted, G>(in, g, count, s,
                                 [&](int64_t k, const int64_t *at, int64_t m) { folds[k].fold(at, m); });
}

template <class T, bool ByVariable, bool Weighted, class G>
void survey_case(const PooledInputs &in, int64_t g, const PooledScratch &s, double *largest, bool *constant) {
  const int64_t p = in.p;
  std::fill(largest, largest + p + 1, 0.0);
  if (constant) std::fill(constant, constant + p, true);
  double *first = s.values + p * s.chunk;  // the first member's values, past the chunk's
  bool any = false;
  const auto note = [](double &m, double v) {
    v = std::fabs(v);
    if (v > m || v != v) m = v;
  };
  for_each_chunk<T, Weighted, G>(in, g, 1, s, [&](int64_t, const int64_t *at, int64_t count) {
    const Chunk c = gather<T, ByVariable, Weighted, false>(in, at, count, {}, s);
    for (int64_t j = 0; j < p; ++j) {
      const auto x = [&](int64_t k) { return c.at(k, j, p); };
      if (!any) first[j] = x(0);
      for (int64_t k = 0; k < count; ++k) note(largest[j], x(k));
      if (constant)
        for (int64_t k = 0; k < count && constant[j]; ++k) constant[j] = x(k) == first[j];
    }
    if constexpr (Weighted)
      for (int64_t k = 0; k < count; ++k) note(largest[p], c.weights[k]);
    any = true;
  });
  if (!Weighted) largest[p] = any ? 1 : 0;
}

// Calls F<ByVariable, Weighted, G> for the case of `in`.
template <template <bool, bool, class> class F, class... A>
void by_case(const PooledInputs &in, A &&...a) {
  const int c = (in.byVariable ? 4 : 0) | (in.weights ? 2 : 0) | (in.wideGroups ? 1 : 0);
  switch (c) {
    case 0: return F<false, false, int32_t>::run(in, a...);
    case 1: return F<false, false, int64_t>::run(in, a...);
    case 2: return F<false, true, int32_t>::run(in, a...);
    case 3: return F<false, true, int64_t>::run(in, a...);
    case 4: return F<true, false, int32_t>::run(in, a...);
    case 5: return F<true, false, int64_t>::run(in, a...);
    case 6: return F<true, true, int32_t>::run(in, a...);
    default: return F<true, true, int64_t>::run(in, a...);
  }
}

template <class T>
struct Accumulate {
  template <bool ByVariable, bool Weighted, class G>
  struct Case {
    static void run(const PooledInputs &in, int64_t g, int64_t count, const PooledScale &scale,
                    const PooledScratch &s, PooledGroup *out) {
      if (scale.data || scale.weights)
        accumulate_case<T, ByVariable, Weighted, G, true>(in, g, count, scale, s, out);
      else
        accumulate_case<T, ByVariable, Weighted, G, false>(in, g, count, scale, s, out);
    }
  };
};

template <class T>
struct Survey {
  template <bool ByVariable, bool Weighted, class G>
  struct Case {
    static void run(const PooledInputs &in, int64_t g, const PooledScratch &s, double *largest, bool *constant) {
      survey_case<T, ByVariable, Weighted, G>(in, g, s, largest, constant);
    }
  };
};

}  // namespace

template <class T>
void pooled_accumulate(const PooledInputs &in, int64_t g, const PooledScale &scale, const PooledScratch &s,
                       PooledGroup &out) {
  by_case<Accumulate<T>::template Case>(in, g, int64_t{1}, scale, s, &out);
}

template <class T>
void pooled_accumulate_batch(const PooledInputs &in, int64_t g, int64_t count, const PooledScratch &s,
                             PooledGroup *out) {
  by_case<Accumulate<T>::template Case>(in, g, count, PooledScale{}, s, out);
}

template <class T>
void pooled_survey(const PooledInputs &in, int64_t g, const PooledScratch &s, double *largest, bool *constant) {
  by_case<Survey<T>::template Case>(in, g, s, largest, constant);
}

template void pooled_accumulate<float>(const PooledInputs &, int64_t, const PooledScale &, const PooledScratch &,
                                       PooledGroup &);
template void pooled_accumulate<double>(const PooledInputs &, int64_t, const PooledScale &, const PooledScratch &,
                                        PooledGroup &);
template void pooled_accumulate_batch<float>(const PooledInputs &, int64_t, int64_t, const PooledScratch &,
                                             PooledGroup *);
template void pooled_accumulate_batch<double>(const PooledInputs &, int64_t, int64_t, const PooledScratch &,
                                              PooledGroup *);
template void pooled_survey<float>(const PooledInputs &, int64_t, const PooledScratch &, double *, bool *);
template void pooled_survey<double>(const PooledInputs &, int64_t, const PooledScratch &, double *, bool *);

}  // namespace cvn::stats
