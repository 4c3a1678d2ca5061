// The strided form of every function computes what its unit-stride form
// computes, bit for bit, in every slot, on the program's estimates and
// (check build) on both ends of the band the architecture allows, except
// where the function's method gives the strided kernel arithmetic of its
// own (support/strided_forms.h, which docs/vecmath.md lists for the user).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "edge_cases.h"
#include "kernel_calls.h"
#include "support/estimates.h"
#include "support/function_list.h"
#include "support/page_text.h"
#include "support/strided_forms.h"

namespace cvn::test {
namespace {

// The kernels whose strided form has arithmetic of its own, in the slots the
// list names (support/strided_forms.h).
const StridedDifference *exception_of(const std::string &function, int slot) {
  for (const StridedDifference &e : strided_differences())
    if (function == e.function && (e.slots & (1u << slot))) return &e;
  return nullptr;
}

// Arguments of six kinds, `kind` by element: random bit patterns, and
// numbers on [-4, 4], of magnitude 2^-40 to 2^41 or 2^-1000 to 2^1001 (in
// float: zeros and infinities), on [-1000, 1000], and quarters on [-10, 10].
template <typename R>
R draw(std::mt19937_64 &rng, int kind) {
  std::uniform_real_distribution<double> u(0, 1);
  const double sign = rng() & 1 ? -1 : 1;
  switch (kind) {
    case 0: {
      const uint64_t b = rng();
      R r;
      std::memcpy(&r, &b, sizeof r);
      return r;
    }
    case 1:
      return (R)(8 * u(rng) - 4);
    case 2:
      return (R)(sign * std::ldexp(1 + u(rng), (int)(rng() % 81) - 40));
    case 3:
      return (R)(sign * std::ldexp(1 + u(rng), (int)(rng() % 2001) - 1000));
    case 4:
      return (R)(2000 * u(rng) - 1000);
    default:
      return (R)(0.25 * (double)((int)(rng() % 81) - 40));
  }
}
constexpr int kKinds = 6;

template <typename R>
bool same_element(const unsigned char *x, const unsigned char *y, size_t size, bool any_nan) {
  if (std::memcmp(x, y, size) == 0) return true;
  if (!any_nan) return false;
  for (size_t p = 0; p < size; p += sizeof(R)) {
    R u, v;
    std::memcpy(&u, x + p, sizeof u);
    std::memcpy(&v, y + p, sizeof v);
    if (std::memcmp(&u, &v, sizeof u) != 0 && !(std::isnan(u) && std::isnan(v))) return false;
  }
  return true;
}

// The order or the exponent passed by value of variant 0 .. 3 (complex:
// with an imaginary part).
template <typename R>
std::array<R, 2> by_value(const ListedRecord &rec, int variant) {
  const R order[4] = {0, 1, 2, 7}, power[4] = {(R)2.5, (R)-1.5, (R)0.5, 3};
  return {rec.family == "ORDER" ? order[variant] : power[variant], (R)(0.25 * variant)};
}

template <typename T, typename R>
void compare(const ListedRecord &rec, const std::string &model, int &failures) {
  const std::string name = rec.letter + rec.name;
  const bool cis = rec.family == "CIS";
  constexpr int parts = sizeof(T) / sizeof(R);
  const int variants = rec.family == "ORDER" || rec.family == "POWX" ? 4 : 1;
  // Counts whose tails differ in every block width of the frame.
  constexpr int kCounts[] = {203, 30, 3};
  std::mt19937_64 rng(std::hash<std::string>()(name) ^ 0x5EED);
  std::vector<R> a((size_t)kCounts[0] * parts), b(a.size());
  for (int slot = 0; slot < 3; ++slot) {
    const StridedDifference *e = exception_of(name, slot);
    if (e && !e->nan_payloads_only) continue;
    const bool any_nan = e != nullptr;
    for (int kind = 0; kind < kKinds; ++kind)
      for (int variant = 0; variant < variants; ++variant) {
        for (size_t i = 0; i < a.size(); ++i) a[i] = draw<R>(rng, kind);
        for (size_t i = 0; i < b.size(); ++i) b[i] = draw<R>(rng, (kind + (int)i) % kKinds);
        for (int n : kCounts) {
          const Calls c = call_both<T, R>(rec, slot, n, a, b, by_value<R>(rec, variant));
          for (int k = 0; k < 2 && !c.unit[k].empty(); ++k)
            for (int i = 0; i < n; ++i) {
              const unsigned char *u = &c.unit[k][(size_t)i * c.size];
              const unsigned char *s = &c.strided[k][(size_t)i * c.size];
              if (same_element<R>(u, s, c.size, any_nan) || ++failures > 20) continue;
              std::string args;
              char buf[64];
              for (int p = 0; p < (cis ? 1 : parts); ++p) {
                std::snprintf(buf, sizeof buf, "%s%a", p ? ", " : "", (double)a[(size_t)i * (cis ? 1 : parts) + p]);
                args += buf;
              }
              if (rec.family == "TWO" || rec.family == "LINFRAC") {
                std::snprintf(buf, sizeof buf, "; %a", (double)b[(size_t)i * parts]);
                args += buf;
              }
              R uv, sv;
              std::memcpy(&uv, u, sizeof uv);
              std::memcpy(&sv, s, sizeof sv);
              ADD_FAILURE() << name << " " << kSlotNames[slot] << " estimates " << model << " n " << n
                            << " element " << i << " (" << args << ") variant " << variant
                            << (k ? ", second result" : "") << std::hexfloat << ": unit stride "
                            << (double)uv << ", strided " << (double)sv << " (first part)";
            }
        }
      }
  }
}

TEST(StridedForms, SameResultsAsUnitStride) {
  ModeScope mode(XEL_ERRMODE_IGNORE);
  // The program's estimates and, with the switch, the two ends of the band.
  const EstimateModel environment = environment_estimates();
  std::vector<EstimateModel> models = {environment};
  if (estimate_switch()) {
    models.push_back({EstimateModel::low});
    models.push_back({EstimateModel::high});
  }
  for (const EstimateModel &model : models) {
    use_estimates(model);
    int failures = 0;
    for (const ListedRecord &rec : listed_records()) {
      if (rec.strided || rec.family == "PACK" || rec.family == "UNPACK") continue;
      switch (rec.letter[0]) {
        case 's': compare<float, float>(rec, model.name(), failures); break;
        case 'd': compare<double, double>(rec, model.name(), failures); break;
        case 'c': compare<cvn_xel_complex8, float>(rec, model.name(), failures); break;
        default: compare<cvn_xel_complex16, double>(rec, model.name(), failures); break;
      }
    }
  }
  use_estimates(environment);
}

// The page's table of the kernels whose strided form has arithmetic of its
// own names, for this build, the functions and slots of the list, and says
// "NaN results" where they differ only there.
TEST(StridedForms, PageListsTheKernelsThatDiffer) {
  std::ifstream page(CVN_SOURCE_DIR "/docs/vecmath.md");
  ASSERT_TRUE(page) << "docs/vecmath.md";
  const std::string build = dll_cpu_version() == 1 ? "compatible" : "AVX2";
  std::map<std::string, std::pair<unsigned, bool>> listed;
  bool in_section = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Strided and unit-stride forms";
    if (!in_section || line.rfind("| " + build + " |", 0) != 0) continue;
    const std::vector<std::string> cells = table_cells(line);
    ASSERT_EQ(cells.size(), 4u) << line;
    for (const std::string &name : items(cells[1]))
      listed[name] = {slots_named(cells[2]), cells[3].find("NaN results") != std::string::npos};
  }
  for (const StridedDifference &d : strided_differences()) {
    const auto it = listed.find(d.function);
    if (it == listed.end()) {
      ADD_FAILURE() << d.function << " is not on the page";
      continue;
    }
    EXPECT_EQ(it->second.first, d.slots) << d.function << ": the page's slots";
    EXPECT_EQ(it->second.second, d.nan_payloads_only) << d.function << ": the page's \"NaN results\"";
    listed.erase(it);
  }
  for (const auto &[name, what] : listed) ADD_FAILURE() << name << " is on the page but not in the list";
}

}  // namespace
}  // namespace cvn::test
