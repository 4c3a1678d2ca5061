// One group's weight totals, exact mean and scatter matrix (see
// accumulate.h).  The fold itself is the basic estimates' one-pass kernel
// with cross-products (or, without a scatter, the one without): here are
// only the walk over the group's members and the copy of each chunk of them
// into the layout the kernel reads.
#include "stats/pooled/accumulate.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "stats/basic_kernels.h"

namespace cvn::stats {
namespace {

// The members of group g, a chunk at a time: next() writes the observation
// numbers of up to `chunk` further members to `at` and returns how many
// (0 when none is left).
template <class T, bool Weighted, class G>
struct Members {
  const G *groups;
  const T *weights;
  int64_t n, g, i = 0;
  bool started = !Weighted;

  int64_t next(int64_t *at, int64_t chunk) {
    if (!started) {
      // Before the first member of positive weight every member is passed
      // over (a weight of 0, below 0 or NaN).
      while (i < n && !((int64_t)groups[i] == g && weights[i] > 0)) ++i;
      started = true;
    }
    int64_t count = 0;
    for (; i < n && count < chunk; ++i) {
      if ((int64_t)groups[i] != g) continue;
      at[count] = i;
      count += !Weighted || weights[i] != 0;
    }
    return count;
  }
};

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
  if constexpr (ByVariable) {
    for (int64_t j = 0; j < p; ++j) {
      const T *row = data + j * n;
      double *to = s.values + j * B;
      for (int64_t k = 0; k < count; ++k) to[k] = value(j, (double)row[at[k]]);
    }
  } else {
    for (int64_t k = 0; k < count; ++k) {
      const T *from = data + at[k] * p;
      for (int64_t j = 0; j < p; ++j) s.values[j * B + k] = value(j, (double)from[j]);
    }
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

template <class T, bool ByVariable, bool Weighted, class G, bool Scaled>
void accumulate_case(const PooledInputs &in, int64_t g, const PooledScale &scale, const PooledScratch &s,
                     PooledGroup &out) {
  const int64_t p = in.p;
  std::fill(out.cell, out.cell + 4, 0.0);
  std::fill(out.mean, out.mean + p, 0.0);
  std::fill(out.low, out.low + p, 0.0);
  if (out.scatter) std::fill(out.scatter, out.scatter + p * p, 0.0);
  out.members = 0;
  out.leastWeight = Weighted ? INFINITY : 1.0;
  const bool products = out.scatter != nullptr;
  const QstSSBasicKernel<double> byVariable = __qstdSSBasicKernels[onepass_entry(false, Weighted, 0, products)],
                                 byObservation = __qstdSSBasicKernels[onepass_entry(true, Weighted, 0, products)];
  // The low parts of the means go through the kernel's reserved argument;
  // the other slots are not kept.
  SlotLows slotLows{};
  slotLows.low[0] = out.low;
  const int64_t lows = reinterpret_cast<int64_t>(&slotLows);
  Members<T, Weighted, G> members{static_cast<const G *>(in.groups), static_cast<const T *>(in.weights), in.n, g};
  for (int64_t count; (count = members.next(s.members, s.chunk)) > 0;) {
    const Chunk c = gather<T, ByVariable, Weighted, Scaled>(in, s.members, count, scale, s);
    if constexpr (Weighted)
      for (int64_t k = 0; k < count; ++k) out.leastWeight = std::min(out.leastWeight, std::fabs(c.weights[k]));
    (c.byVariable ? byVariable : byObservation)(0, count, c.varStride, 0, p, p, c.data, c.weights, lows, out.cell,
                                                 out.mean, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 out.scatter);
    out.members += count;
  }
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
  Members<T, Weighted, G> members{static_cast<const G *>(in.groups), static_cast<const T *>(in.weights), in.n, g};
  for (int64_t count; (count = members.next(s.members, s.chunk)) > 0;) {
    const Chunk c = gather<T, ByVariable, Weighted, false>(in, s.members, count, {}, s);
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
  }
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
    static void run(const PooledInputs &in, int64_t g, const PooledScale &scale, const PooledScratch &s,
                    PooledGroup &out) {
      if (scale.data || scale.weights)
        accumulate_case<T, ByVariable, Weighted, G, true>(in, g, scale, s, out);
      else
        accumulate_case<T, ByVariable, Weighted, G, false>(in, g, scale, s, out);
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
  by_case<Accumulate<T>::template Case>(in, g, scale, s, out);
}

template <class T>
void pooled_survey(const PooledInputs &in, int64_t g, const PooledScratch &s, double *largest, bool *constant) {
  by_case<Survey<T>::template Case>(in, g, s, largest, constant);
}

template void pooled_accumulate<float>(const PooledInputs &, int64_t, const PooledScale &, const PooledScratch &,
                                       PooledGroup &);
template void pooled_accumulate<double>(const PooledInputs &, int64_t, const PooledScale &, const PooledScratch &,
                                        PooledGroup &);
template void pooled_survey<float>(const PooledInputs &, int64_t, const PooledScratch &, double *, bool *);
template void pooled_survey<double>(const PooledInputs &, int64_t, const PooledScratch &, double *, bool *);

}  // namespace cvn::stats
