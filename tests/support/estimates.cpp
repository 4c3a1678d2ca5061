/*
 * Decides at run time which values the estimate operations give and which NaN wins. Optional
 * switches are looked up by name in the running program; where one is absent, only the default
 * model or order is accepted and the estimates come straight from the processor's instructions.
 * The environment readers only parse a setting and return it, so a caller must hand the result to
 * the matching use_ function before it takes effect.
 */
#include "support/estimates.h"

#include <dlfcn.h>
#include <immintrin.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace cvn::test {
namespace {

// A pointer stays null when its symbol is not found, and the functions below take that as the
// absence of the switch.
struct Switch {
  void (*set)(int, uint64_t) = nullptr;
  void (*nan_order)(int, uint64_t) = nullptr;
  float (*rcp)(float) = nullptr;
  float (*rsqrt)(float) = nullptr;
};

// The handles of the check build, where the program is linked with it.
const Switch &handles() {
  // The lookup runs once, on first use; later calls reuse the same pointers.
  static const Switch s = [] {
    Switch h;
    h.set = reinterpret_cast<void (*)(int, uint64_t)>(dlsym(RTLD_DEFAULT, "cvn_xel_test_estimates"));
    h.rcp = reinterpret_cast<float (*)(float)>(dlsym(RTLD_DEFAULT, "cvn_xel_test_rcp"));
    h.rsqrt = reinterpret_cast<float (*)(float)>(dlsym(RTLD_DEFAULT, "cvn_xel_test_rsqrt"));
    h.nan_order =
        reinterpret_cast<void (*)(int, uint64_t)>(dlsym(RTLD_DEFAULT, "cvn_xel_test_nan_order"));
    return h;
  }();
  return s;
}

}  // namespace

std::string EstimateModel::name() const {
  switch (kind) {
    case hardware: return "processor";
    case low: return "low end";
    case high: return "high end";
    case spread: return "spread " + std::to_string(seed);
    case software: return "software";
  }
  return "?";
}

bool estimate_switch() { return handles().set != nullptr; }

// Without the switch, asking for the hardware model does nothing, so a caller can apply the
// environment's default in either build; another model throws rather than being silently ignored.
void use_estimates(const EstimateModel &model) {
  if (estimate_switch())
    handles().set(model.kind, model.seed);
  else if (model.kind != EstimateModel::hardware)
    throw std::runtime_error("estimate model " + model.name() +
                             " needs the check build of the kernel library");
}

EstimateModel environment_estimates() {
  const char *v = std::getenv("CVN_TEST_ESTIMATE");
  if (!v || !*v || !std::strcmp(v, "hardware")) return {};
  if (!std::strcmp(v, "low")) return {EstimateModel::low};
  if (!std::strcmp(v, "high")) return {EstimateModel::high};
  if (!std::strcmp(v, "software")) return {EstimateModel::software};
  if (!std::strncmp(v, "spread", 6)) {
    // "spread:7" gives seed 7 and plain "spread" gives 1. Base 0 also takes hexadecimal, so
    // "spread:0x10" is 16.
    const uint64_t seed = v[6] == ':' ? std::strtoull(v + 7, nullptr, 0) : 1;
    return {EstimateModel::spread, seed};
  }
  throw std::runtime_error(std::string("CVN_TEST_ESTIMATE: unknown model ") + v);
}

// The default model comes first in both cases, so the list is never empty.
std::vector<EstimateModel> measured_estimates() {
  if (!estimate_switch()) return {EstimateModel{}};
  return {EstimateModel{}, {EstimateModel::low}, {EstimateModel::high},
          {EstimateModel::spread, 1}, {EstimateModel::spread, 2}};
}

// Tests its own handle, not estimate_switch(), because each symbol is looked up separately.
void use_nan_order(const NanOrder &order) {
  if (handles().nan_order)
    handles().nan_order(order.kind, order.seed);
  else if (order.kind != NanOrder::compiled)
    throw std::runtime_error("a NaN order needs the check build of the kernel library");
}

NanOrder environment_nan_order() {
  const char *v = std::getenv("CVN_TEST_NANS");
  if (!v || !*v || !std::strcmp(v, "compiled")) return {};
  if (!std::strcmp(v, "first")) return {NanOrder::first};
  if (!std::strcmp(v, "last")) return {NanOrder::last};
  if (!std::strncmp(v, "sites", 5)) {
    const uint64_t seed = v[5] == ':' ? std::strtoull(v + 6, nullptr, 0) : 1;
    return {NanOrder::sites, seed};
  }
  throw std::runtime_error(std::string("CVN_TEST_NANS: unknown order ") + v);
}

// The handle is preferred so that the result follows the model last set by use_estimates; the
// fallback uses the lowest lane of the instruction.
float rcp_estimate(float x) {
  if (handles().rcp) return handles().rcp(x);
  return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
}

float rsqrt_estimate(float x) {
  if (handles().rsqrt) return handles().rsqrt(x);
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
}

}  // namespace cvn::test
