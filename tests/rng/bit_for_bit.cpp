// Which variates come out bit for bit the same when the calls that draw them
// are split, and from the two builds on the same stream: measured for every
// distribution and method (split calls from every generator whose sequence
// repeats, the builds from MT19937), and held against the tables of
// docs/rng.md ("Which variates are the same bit for bit"): that of the
// routines, and that of the generators and precisions whose reals keep
// their bits in split calls, whose exceptions must differ only as the page
// says.  The split calls of the multivariate Gaussian's triangular factors
// are the host multiply's, held to a bound in gaussian_mv.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"
#include "routine_rows.h"
#include "support/page_text.h"

namespace cvn::test {
namespace {

// The generators whose sequence a new stream repeats (not TRNG, nor the
// abstract streams, whose values are the caller's), by name: the split calls
// are drawn from each.
const std::vector<std::pair<const char *, int>> &generators() {
  static const std::vector<std::pair<const char *, int>> all = [] {
    std::vector<std::pair<const char *, int>> g = {
        {"MCG31M1", QST_BRNG_MCG31M1},   {"R250", QST_BRNG_R250},
        {"MRG32K3A", QST_BRNG_MRG32K3A}, {"MCG59", QST_BRNG_MCG59},
        {"WH", QST_BRNG_WH + 5},         {"Sobol", QST_BRNG_SOBOL},
        {"Niederreiter", QST_BRNG_NIEDERR}, {"MT19937", QST_BRNG_MT19937},
        {"MT2203", QST_BRNG_MT2203 + 3}, {"SFMT19937", QST_BRNG_SFMT19937},
        {"PHILOX4X32X10", QST_BRNG_PHILOX4X32X10}};
    if (__qstCPUisAES()) g.push_back({"ARS5", QST_BRNG_ARS5});
    return g;
  }();
  return all;
}

// A fresh stream: a generator's, from one seed word, skipped ahead.
struct Source {
  int id = QST_BRNG_MT19937;
  unsigned seed = 7;
  unsigned long long skip = 0;
};

// The values of a draw from a fresh stream of build b, in calls of the
// counts given; none where the routine does not serve the generator
// (uniform bits of 32 or 64 bits).
std::vector<unsigned char> values(const RngBuild &b, const Draw &d, const std::vector<int> &calls,
                                  const Source &from = {}) {
  QstStreamState *s = nullptr;
  const int id = from.id;
  EXPECT_EQ(b.new_stream(&s, id, 1, &from.seed), 0);
  if (from.skip) {
    EXPECT_EQ(b.symbol<decltype(&__qstSkipAheadStream)>("__qstSkipAheadStream")(s, from.skip), 0);
  }
  const size_t bytes = d.bytes ? d.bytes : size_t(row_of(id).wordBytes);
  std::vector<unsigned char> out(bytes * size_t(d.count));
  int first = 0;
  for (int n : calls) {
    const int status = d.call(b, s, first, n, out.data() + bytes * size_t(first));
    if (status == QST_RC_BITS_UNSUPPORTED && first == 0 && id != QST_BRNG_MT19937) {
      out.clear();
      break;
    }
    EXPECT_EQ(status, 0) << b.name << " generator " << std::hex << id;
    first += n;
  }
  b.delete_stream(&s);
  return out;
}

// The page's table of the generators: the cells of the floats and of the
// doubles in this build, by generator ("every other" for the rest).
struct SplitCells {
  std::string floats, doubles;
};
using GeneratorCells = std::map<std::string, SplitCells>;

GeneratorCells generator_cells() {
  GeneratorCells out;
  const std::string path = CVN_SOURCE_DIR "/docs/rng.md";
  const auto rows = marked_table(file_text(path), "split calls by generator");
  EXPECT_TRUE(rows) << path << " has no marked table of the generators whose split calls keep the bits";
  const bool avx2 = std::string(CVN_TEST_BUILD) == "avx2";
  for (const std::vector<std::string> &cells : rows.value_or(std::vector<std::vector<std::string>>{}))
    if (cells.size() == 4) out[cells[0]] = avx2 ? SplitCells{cells[1], cells[2]} : SplitCells{cells[3], cells[3]};
  EXPECT_TRUE(out.count("every other")) << "the generators' table has no row for every other generator";
  for (const auto &[name, cells] : out) {
    bool known = name == "every other";
    for (const auto &[g, id] : generators()) known |= name == g;
    EXPECT_TRUE(known) << "the generators' table names " << name << ", whose split calls are not drawn";
  }
  return out;
}

const SplitCells &cells_of(const GeneratorCells &table, const std::string &generator) {
  static const SplitCells yes{"yes", "yes"};
  const auto it = table.find(generator), other = table.find("every other");
  return it != table.end() ? it->second : other != table.end() ? other->second : yes;
}

// Whether a draw from the generator keeps its bits in split calls by the
// page: one made from words always, one made from reals where the table
// says "yes" of its precision, an integer one (which may draw floats or
// doubles) where it says so of both.
bool keeps_bits(const GeneratorCells &table, const std::string &generator, const Draw &d) {
  const SplitCells &c = cells_of(table, generator);
  if (d.words) return true;
  if (d.precision == 's') return c.floats == "yes";
  if (d.precision == 'd') return c.doubles == "yes";
  return c.floats == "yes" && c.doubles == "yes";
}

// The split calls of a draw of `count` values: after each of the first few
// values, at and around the blocks of 512 and 1024, and before the last
// value; and calls of 1, 2, 3, 5, 7, 11, ... values, across every
// generator's vector blocks.
std::vector<std::vector<int>> split_calls(int count) {
  std::vector<std::vector<int>> splits;
  for (int k : {1, 2, 3, 4, 5, 16, 17, 511, 512, 513, 1023, 1024, 1025, 2047})
    if (k < count) splits.push_back({k, count - k});
  splits.push_back({3, 1, 5, count - 9});
  std::vector<int> primes;
  int left = count;
  for (int k : {1, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47}) primes.push_back(k), left -= k;
  primes.push_back(left);
  splits.push_back(primes);
  return splits;
}

struct Measured {
  bool split = true;
  std::set<std::string> splitDiffers;  // the generators whose split calls differ
  // The builds over the values of the split calls, and over 25 times as
  // many: enough for each row that differs to show it.
  bool builds = true, buildsLonger = true;
  bool operator==(const Measured &o) const {
    return split == o.split && builds == o.builds && buildsLonger == o.buildsLonger;
  }
};

Measured measure(const Draw &d, const RngBuild *other, const GeneratorCells &table, bool splits_too) {
  Measured m;
  const RngBuild &b = linked_build();
  const std::vector<std::vector<int>> splits = split_calls(d.count);
  for (const auto &[name, id] : generators()) {
    if (!splits_too || !keeps_bits(table, name, d)) continue;
    const Source from{id};
    const std::vector<unsigned char> whole = values(b, d, {d.count}, from);
    if (whole.empty()) continue;
    for (const std::vector<int> &calls : splits)
      if (values(b, d, calls, from) != whole) {
        m.split = false;
        m.splitDiffers.insert(name);
        break;
      }
  }
  if (!other) return m;
  const std::vector<unsigned char> whole = values(b, d, {d.count});
  m.builds = values(*other, d, {d.count}) == whole;
  Draw longer = d;
  longer.count = 25 * d.count;
  m.buildsLonger = values(*other, longer, {longer.count}) == values(b, longer, {longer.count});
  return m;
}

// A row's measure: that of each of its draws combined, and by precision
// (the float routine's and the double routine's).
std::map<char, Measured> measure(const Row &row, const RngBuild *other, const GeneratorCells &table) {
  std::map<char, Measured> out;
  for (const Draw &d : row.draws) {
    const Measured one = measure(d, other, table, row.splitMeasured);
    for (char key : {'*', d.precision}) {
      Measured &m = out[key];
      m.split &= one.split, m.builds &= one.builds, m.buildsLonger &= one.buildsLonger;
      m.splitDiffers.insert(one.splitDiffers.begin(), one.splitDiffers.end());
    }
  }
  return out;
}

// The rows of the page's table: (routine, method) -> (split, builds) cells.
std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> page_rows() {
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> out;
  const std::string path = CVN_SOURCE_DIR "/docs/rng.md";
  const auto rows = marked_table(file_text(path), "bit for bit");
  EXPECT_TRUE(rows) << path << " has no marked table of the variates kept bit for bit";
  std::string routine;
  for (const std::vector<std::string> &cells : rows.value_or(std::vector<std::vector<std::string>>{})) {
    if (cells.size() != 4) continue;
    if (!cells[0].empty()) routine = cells[0];
    out[{routine, cells[1]}] = {cells[2], cells[3]};
  }
  return out;
}

// The page's builds cell: "yes" where the builds give the same variates by
// construction, "not promised" where the test's draws do not tell them
// apart but their arithmetic may round otherwise (held to the shorter run:
// such a difference is rare, and where it hangs on the processor's
// estimate instructions it may fall elsewhere on another processor), "no"
// where they differ.
TEST(BitForBit, SplitCallsAndBuildsAsThePageSays) {
  const RngBuild *other = other_build();
  auto rowsOnPage = page_rows();
  const GeneratorCells table = generator_cells();
  std::string measured;
  for (const Row &row : rows()) {
    const std::map<char, Measured> byPrecision = measure(row, other, table);
    const Measured &m = byPrecision.at('*');
    if (byPrecision.count('s') && byPrecision.count('d')) {
      EXPECT_TRUE(byPrecision.at('s') == byPrecision.at('d'))
          << row.routine << " " << row.method << ": the float and double routines behave otherwise";
    }
    const std::string split = m.split ? "yes" : "no";
    const auto it = rowsOnPage.find({row.routine, row.method});
    const std::string said = it == rowsOnPage.end() ? "" : it->second.second;
    const bool heldBuilds = said == "yes" ? m.builds && m.buildsLonger
                            : said == "no" ? !m.buildsLonger
                                           : said == "not promised" && m.builds;
    measured += "| " + row.routine + " | " + row.method + " | " + (row.splitMeasured ? split : "(bounded)") + " | " +
                (!m.buildsLonger ? "no" : m.builds ? "yes or not promised" : "?") + " |\n";
    if (it == rowsOnPage.end()) {
      ADD_FAILURE() << row.routine << " " << row.method << ": no row on the page";
      continue;
    }
    std::string differing;
    for (const std::string &g : m.splitDiffers) differing += " " + g;
    if (row.splitMeasured) {
      EXPECT_EQ(it->second.first, split) << row.routine << " " << row.method << ": split calls"
                                         << (m.split ? "" : ", differing from" + differing);
    } else {
      EXPECT_TRUE(it->second.first == "no" || it->second.first == "not promised")
          << row.routine << " " << row.method << ": split calls are held to a bound, not to their bits";
    }
    if (other) {
      EXPECT_TRUE(heldBuilds) << row.routine << " " << row.method << ": the page says \"" << said
                              << "\" of the two builds";
    }
    rowsOnPage.erase(it);
  }
  for (const auto &[key, cells] : rowsOnPage) ADD_FAILURE() << key.first << " " << key.second << ": not measured";
  if (testing::Test::HasFailure()) std::printf("measured in the %s build:\n%s", CVN_TEST_BUILD, measured.c_str());
}

// The exceptions the generators' table may name.  A value at place i of a
// call of n is of the rule's kind or not, and may differ only where the two
// draws put it in calls of different kinds: by at most `scale` |b - a| and
// a unit in the last place of the larger value (the two roundings), and,
// with upperHalf, only in the upper half of [a, b).
struct SplitRule {
  bool (*kind)(int i, int n);
  double scale;
  bool upperHalf;
};

const std::map<std::string, SplitRule> &split_rules() {
  // WH: u the fraction of G < 4, summed from the left within 7 2^-53 of the
  // exact sum and by fused pairs within 5 2^-53; MRG32K3A: the float of z
  // 256 away, times c = (b - a)/m1 rounded to float.
  static const std::map<std::string, SplitRule> all = {
      {"a call of fewer than 8 values against one of 8 or more",
       {[](int, int n) { return n < 8; }, 1.5 * 0x1p-50 * (1 + 0x1p-20), false}},
      {"the 17th value on of a call of 16 or more against any other",
       {[](int i, int n) { return n >= 16 && i >= 16; }, 256 * 0x1.000000d10000bp-32 * (1 + 0x1p-20), true}},
  };
  return all;
}

// The place of each value of a draw in its call: (i, n).
std::vector<std::pair<int, int>> places(const std::vector<int> &calls) {
  std::vector<std::pair<int, int>> out;
  for (int n : calls)
    for (int i = 0; i < n; ++i) out.push_back({i, n});
  return out;
}

template <class T>
int differing_values(const SplitRule &rule, const Source &from, T a, T b, const std::string &what) {
  const Draw d = draw<T>(std::is_same_v<T, float> ? "_qstsRngUniform" : "_qstdRngUniform", 0, a, b);
  const RngBuild &build = linked_build();
  const std::vector<unsigned char> wholeBytes = values(build, d, {d.count}, from);
  const std::vector<std::pair<int, int>> wholePlaces = places({d.count});
  std::vector<T> whole(size_t(d.count)), split(size_t(d.count));
  std::memcpy(whole.data(), wholeBytes.data(), wholeBytes.size());
  int differing = 0;
  for (const std::vector<int> &calls : split_calls(d.count)) {
    const std::vector<unsigned char> bytes = values(build, d, calls, from);
    std::memcpy(split.data(), bytes.data(), bytes.size());
    const std::vector<std::pair<int, int>> at = places(calls);
    for (int j = 0; j < d.count; ++j) {
      if (whole[j] == split[j]) continue;
      ++differing;
      const auto [i, n] = at[j];
      const auto [wi, wn] = wholePlaces[j];
      const T larger = std::max(std::fabs(whole[j]), std::fabs(split[j]));
      const double bound = rule.scale * std::fabs(double(b) - double(a)) +
                           double(std::nextafter(larger, T(INFINITY)) - larger) * (1 + 0x1p-20);
      const double lowest = double(a) + 0.4999 * (double(b) - double(a));
      EXPECT_TRUE(rule.kind(i, n) != rule.kind(wi, wn) &&
                  std::fabs(double(whole[j]) - double(split[j])) <= bound &&
                  (!rule.upperHalf || (whole[j] >= lowest && split[j] >= lowest)))
          << std::hexfloat << what << " value " << j << ": " << whole[j] << " in a call of " << d.count << ", "
          << split[j] << " as value " << i << " of a call of " << n;
    }
  }
  return differing;
}

// The generators and precisions that the table excepts: their uniforms in
// split calls differ only where, and by at most what, the page says, and do
// differ.  WH's stream is placed where a float differs: the 5th value of
// member 0 seeded with 17 and skipped by 46546 has a G whose two sums round
// to floats either side of a midpoint.
TEST(BitForBit, SplitCallsOfTheExceptedGeneratorsDifferAsThePageSays) {
  const GeneratorCells table = generator_cells();
  const std::map<std::string, Source> placed = {{"WH", {QST_BRNG_WH, 17, 46546}}};
  for (const auto &[name, id] : generators()) {
    const SplitCells &c = cells_of(table, name);
    const auto it = placed.find(name);
    const Source from = it != placed.end() ? it->second : Source{id};
    for (const auto &[precision, cell] : {std::pair{'s', c.floats}, std::pair{'d', c.doubles}}) {
      if (cell == "yes") continue;
      const std::string what = std::string(name) + (precision == 's' ? " floats" : " doubles");
      const auto rule = split_rules().find(cell);
      if (rule == split_rules().end()) {
        ADD_FAILURE() << what << ": the page's \"" << cell << "\" is no exception the test knows";
        continue;
      }
      int differing = 0;
      for (const auto &[a, b] : {std::pair{0.0, 1.0}, std::pair{-1000.0, 1000.0}})
        differing += precision == 's' ? differing_values(rule->second, from, float(a), float(b), what)
                                      : differing_values(rule->second, from, a, b, what);
      EXPECT_GT(differing, 0) << what << ": the page names an exception that the draws do not show";
    }
  }
}

}  // namespace
}  // namespace cvn::test
