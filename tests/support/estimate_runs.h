// Running every slot and stride form of a kernel record under several
// estimate models (support/estimates.h), for the accuracy measurements of
// the real and the complex functions alike.  Results travel as doubles: a
// complex result as its parts, real then imaginary, element by element.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/estimates.h"
#include "support/ulp.h"

namespace cvn::test {

// The results of every slot and form (first and, for two results, second)
// under one estimate model; form kSingly is empty unless it was run.
struct Run {
  std::vector<double> first[3][kForms], second[3][kForms];
  std::string estimate;
};

// Runs call(slot, form, second) for every slot and form under each of
// `models` in turn (none: once, under the model in force), then puts the
// program's own model back.  The strided forms run where `with_strided`,
// the strided kernel one element a call (kSingly) where `singly` too.
template <typename Call>
std::vector<Run> run_under(const std::vector<EstimateModel> &models, Call call, bool with_strided,
                           bool singly = false) {
  std::vector<Run> runs(models.empty() ? 1 : models.size());
  const int forms = !with_strided ? 1 : singly ? kForms : 2;
  for (size_t m = 0; m < runs.size(); ++m) {
    if (!models.empty()) {
      use_estimates(models[m]);
      if (models.size() > 1) runs[m].estimate = models[m].name();
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < forms; ++form)
        runs[m].first[slot][form] = call(slot, form, runs[m].second[slot][form]);
  }
  if (!models.empty()) use_estimates(environment_estimates());
  return runs;
}

inline bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The same results but perhaps for the payloads of NaNs, which no error
// measure sees.
inline bool same_values(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i])))
      return false;
  return true;
}

// Whether the strided kernels' results differ from the unit-stride ones' in
// any slot of a run: the strided form then has figures of its own.
inline bool strided_apart(const Run &run) {
  for (int slot = 0; slot < 3; ++slot)
    for (int form = kStrided; form < kForms; ++form)
      if (!run.first[slot][form].empty() &&
          (!same_values(run.first[slot][kUnit], run.first[slot][form]) ||
           !same_values(run.second[slot][kUnit], run.second[slot][form])))
        return true;
  return false;
}

// Whether the runs under the two ends of the band and a spread over it
// differ anywhere.  The ends alone miss a refined estimate: a Newton step
// leaves an error of about -e^2 for an estimate of relative error e, the
// same at both ends, so a kernel whose steps keep that much can give the
// same bits at +e and -e and others in between.
template <typename Call>
bool ends_differ(Call call) {
  if (!estimate_switch()) return false;
  const std::vector<Run> runs = run_under(
      {{EstimateModel::low}, {EstimateModel::high}, {EstimateModel::spread, 1}}, call, true);
  for (size_t k = 1; k < runs.size(); ++k)
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < 2; ++form)
        if (!same_bits(runs[0].first[slot][form], runs[k].first[slot][form]) ||
            !same_bits(runs[0].second[slot][form], runs[k].second[slot][form]))
          return true;
  return false;
}

}  // namespace cvn::test
