// Running every slot and stride form of a kernel record under several
// estimate models (support/estimates.h), for the accuracy measurements of
// the real and the complex functions alike.  Results travel as doubles: a
// complex result as its parts, real then imaginary, element by element.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "support/estimates.h"

namespace cvn::test {

// The results of every slot and form (first and, for two results, second)
// under one estimate model.
struct Run {
  std::vector<double> first[3][2], second[3][2];
  std::string estimate;
};

// Runs call(slot, strided, second) for every slot and form under each of
// `models` in turn (none: once, under the model in force), then puts the
// program's own model back.
template <typename Call>
std::vector<Run> run_under(const std::vector<EstimateModel> &models, Call call, bool with_strided) {
  std::vector<Run> runs(models.empty() ? 1 : models.size());
  for (size_t m = 0; m < runs.size(); ++m) {
    if (!models.empty()) {
      use_estimates(models[m]);
      if (models.size() > 1) runs[m].estimate = models[m].name();
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < (with_strided ? 2 : 1); ++form)
        runs[m].first[slot][form] = call(slot, form == 1, runs[m].second[slot][form]);
  }
  if (!models.empty()) use_estimates(environment_estimates());
  return runs;
}

inline bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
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
