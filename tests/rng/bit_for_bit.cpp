// Which variates come out bit for bit the same when the calls that draw them
// are split, and from the two builds on the same stream: measured for every
// distribution and method (split calls from every generator whose sequence
// repeats, the builds from MT19937), and held against the table of
// docs/rng.md ("Which variates are the same bit for bit").
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"
#include "support/page_text.h"

namespace cvn::test {
namespace {

// One draw of a row: n values of `bytes` bytes each into r, from a stream of
// the build b, the values from `first` on of the whole draw.
struct Draw {
  size_t bytes;     // 0: the generator's own word (UniformBits)
  char precision;  // 's' floats, 'd' doubles, 'i' integers
  std::function<int(const RngBuild &, QstStreamState *, int first, int n, void *r)> call;
  int count = 2100;  // values of the whole call
};

// The export `name` of element type T with the method and parameters given,
// by the type of each parameter as the export takes it.
template <class T, class... P>
Draw draw(const char *name, int method, P... params) {
  const char precision = std::is_same_v<T, float> ? 's' : std::is_same_v<T, double> ? 'd' : 'i';
  return {sizeof(T), precision, [=](const RngBuild &b, QstStreamState *s, int, int n, void *r) {
            using Fn = int (*)(int, QstStreamState *, int, T *, P...);
            const Fn f = b.symbol<Fn>(name);
            return f ? f(method, s, n, static_cast<T *>(r), params...) : -1;
          }};
}
template <class... P>
std::vector<Draw> floats_and_doubles(const char *s, const char *d, int method, P... params) {
  return {draw<float>(s, method, float(params)...), draw<double>(d, method, double(params)...)};
}

struct Row {
  std::string routine, method;  // the page's first two cells
  std::vector<Draw> draws;      // the row holds when it holds for each
};

const float kMeansS[3] = {1, -2, 3}, kFactorS[6] = {2, 1, -1, 3, 0.5f, 1.5f};
const double kMeansD[3] = {1, -2, 3}, kFactorD[6] = {2, 1, -1, 3, 0.5, 1.5};
const double kLambdas[5] = {0.5, 3, 40, 500, 2e5};
const double kOutcomes[4] = {0.1, 0.2, 0.3, 0.4};

std::vector<Draw> gaussian_mv(int method) {
  std::vector<Draw> out;
  for (int storage : {QST_MV_FACTOR_FULL, QST_MV_FACTOR_PACKED, QST_MV_FACTOR_DIAGONAL}) {
    // n counts vectors of 3: the call of 700 vectors is split as the others.
    Draw s{3 * sizeof(float), 's', [=](const RngBuild &b, QstStreamState *st, int, int n, void *r) {
             return b.symbol<decltype(&_qstsRngGaussianMV)>("_qstsRngGaussianMV")(
                 method, st, n, static_cast<float *>(r), 3, storage, kMeansS, kFactorS);
           }};
    Draw d{3 * sizeof(double), 'd', [=](const RngBuild &b, QstStreamState *st, int, int n, void *r) {
             return b.symbol<decltype(&_qstdRngGaussianMV)>("_qstdRngGaussianMV")(
                 method, st, n, static_cast<double *>(r), 3, storage, kMeansD, kFactorD);
           }};
    s.count = d.count = 700;
    out.push_back(s);
    out.push_back(d);
  }
  return out;
}

// The generator's own words, of its row's size.
Draw raw_words() {
  Draw d = draw<unsigned>("_qstiRngUniformBits", 0);
  d.bytes = 0;
  return d;
}

std::vector<Draw> concat(std::vector<std::vector<Draw>> parts) {
  std::vector<Draw> out;
  for (auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<Row> &rows() {
  static const std::vector<Row> all = [] {
    const char *m0 = "0";
    std::vector<Row> r = {
        {"`_qstdRngUniform`", m0, floats_and_doubles("_qstsRngUniform", "_qstdRngUniform", 0, 1, 4.2)},
        {"`_qstdRngGaussian`", "`QST_GAUSSIAN_ONE_PER_PAIR`",
         floats_and_doubles("_qstsRngGaussian", "_qstdRngGaussian", 0, 1, 2)},
        {"`_qstdRngGaussian`", "`QST_GAUSSIAN_TWO_PER_PAIR`",
         floats_and_doubles("_qstsRngGaussian", "_qstdRngGaussian", 1, 1, 2)},
        {"`_qstdRngGaussian`", "`QST_GAUSSIAN_INVERSE`",
         floats_and_doubles("_qstsRngGaussian", "_qstdRngGaussian", 2, 1, 2)},
        {"`_qstdRngLognormal`", m0, floats_and_doubles("_qstsRngLognormal", "_qstdRngLognormal", 0, 0, 1, 0, 1)},
        {"`_qstdRngLognormal`", "other",
         floats_and_doubles("_qstsRngLognormal", "_qstdRngLognormal", 2, 0, 1, 0, 1)},
        {"`_qstdRngGaussianMV`", "`QST_GAUSSIAN_ONE_PER_PAIR`", gaussian_mv(0)},
        {"`_qstdRngGaussianMV`", "`QST_GAUSSIAN_TWO_PER_PAIR`", gaussian_mv(1)},
        {"`_qstdRngGaussianMV`", "`QST_GAUSSIAN_INVERSE`", gaussian_mv(2)},
        {"`_qstdRngExponential`", m0, floats_and_doubles("_qstsRngExponential", "_qstdRngExponential", 0, 1, 2)},
        {"`_qstdRngLaplace`", m0, floats_and_doubles("_qstsRngLaplace", "_qstdRngLaplace", 0, 1, 2)},
        {"`_qstdRngWeibull`", m0, floats_and_doubles("_qstsRngWeibull", "_qstdRngWeibull", 0, 1.5, 1, 2)},
        {"`_qstdRngRayleigh`", m0, floats_and_doubles("_qstsRngRayleigh", "_qstdRngRayleigh", 0, 1, 2)},
        {"`_qstdRngCauchy`", m0, floats_and_doubles("_qstsRngCauchy", "_qstdRngCauchy", 0, 1, 2)},
        {"`_qstdRngGumbel`", m0, floats_and_doubles("_qstsRngGumbel", "_qstdRngGumbel", 0, 1, 2)},
        {"`_qstdRngGamma`", m0,
         concat({floats_and_doubles("_qstsRngGamma", "_qstdRngGamma", 0, 0.3, 1, 2),
                 floats_and_doubles("_qstsRngGamma", "_qstdRngGamma", 0, 0.8, 1, 2),
                 floats_and_doubles("_qstsRngGamma", "_qstdRngGamma", 0, 1, 1, 2),
                 floats_and_doubles("_qstsRngGamma", "_qstdRngGamma", 0, 7.5, 1, 2)})},
        {"`_qstdRngChiSquare`", m0,
         {draw<float>("_qstsRngChiSquare", 0, 3), draw<double>("_qstdRngChiSquare", 0, 3),
          draw<float>("_qstsRngChiSquare", 0, 40), draw<double>("_qstdRngChiSquare", 0, 40)}},
        {"`_qstdRngBeta`", m0,
         concat({floats_and_doubles("_qstsRngBeta", "_qstdRngBeta", 0, 0.5, 0.5, 1, 2),
                 floats_and_doubles("_qstsRngBeta", "_qstdRngBeta", 0, 0.7, 3, 1, 2),
                 floats_and_doubles("_qstsRngBeta", "_qstdRngBeta", 0, 2, 5, 1, 2)})},
        {"`_qstiRngUniform`", m0, {draw<int>("_qstiRngUniform", 0, -1000, 1 << 30)}},
        {"`_qstiRngUniformBits`", m0, {raw_words()}},
        {"`_qstiRngUniformBits32`", m0, {draw<unsigned>("_qstiRngUniformBits32", 0)}},
        {"`_qstiRngUniformBits64`", m0, {draw<unsigned long long>("_qstiRngUniformBits64", 0)}},
        {"`_qstiRngBernoulli`", m0, {draw<int>("_qstiRngBernoulli", 0, 0.3)}},
        {"`_qstiRngGeometric`", m0, {draw<int>("_qstiRngGeometric", 0, 1e-3), draw<int>("_qstiRngGeometric", 0, 1e-6)}},
        {"`_qstiRngBinomial`", m0,
         {draw<int>("_qstiRngBinomial", 0, 20, 0.3), draw<int>("_qstiRngBinomial", 0, 1000000, 0.3)}},
        {"`_qstiRngHypergeometric`", m0,
         {draw<int>("_qstiRngHypergeometric", 0, 100, 20, 30),
          draw<int>("_qstiRngHypergeometric", 0, 100000, 20000, 30000)}},
        {"`_qstiRngPoisson`", "`QST_POISSON_REJECTION`",
         {draw<int>("_qstiRngPoisson", 0, 3.0), draw<int>("_qstiRngPoisson", 0, 500.0)}},
        {"`_qstiRngPoisson`", "`QST_POISSON_NORMAL`",
         {draw<int>("_qstiRngPoisson", 1, 3.0), draw<int>("_qstiRngPoisson", 1, 1e9)}},
        {"`_qstiRngPoissonV`", m0, {}},
        {"`_qstiRngMultinomial`", m0, {}},
        {"`_qstiRngNegbinomial`", "0: table or patchwork",
         {draw<int>("_qstiRngNegbinomial", 0, 2.5, 0.3), draw<int>("_qstiRngNegbinomial", 0, 300.0, 0.5)}},
        {"`_qstiRngNegbinomial`", "0: gamma–Poisson mixture",
         {draw<int>("_qstiRngNegbinomial", 0, 50.0, 0.01), draw<int>("_qstiRngNegbinomial", 0, 3.0, 1e-7)}},
    };
    for (Row &row : r) {
      // PoissonV: a mean per variate, the five means over and over; a later
      // call goes on with the means of its own variates.
      if (row.routine == "`_qstiRngPoissonV`") {
        row.draws.push_back({sizeof(int), 'i', [](const RngBuild &b, QstStreamState *s, int first, int n, void *out) {
                               std::vector<double> lambdas(size_t(n) + 5);
                               for (size_t i = 0; i < lambdas.size(); ++i) lambdas[i] = kLambdas[i % 5];
                               return b.symbol<decltype(&_qstiRngPoissonV)>("_qstiRngPoissonV")(
                                   0, s, n, static_cast<int *>(out), lambdas.data() + first % 5);
                             }});
      }
      if (row.routine == "`_qstiRngMultinomial`")
        for (int trials : {25, 100000}) {
          Draw d = draw<int>("_qstiRngMultinomial", 0, trials, 4, (const double *)kOutcomes);
          d.bytes = 4 * sizeof(int);
          d.count = 700;
          row.draws.push_back(d);
        }
    }
    return r;
  }();
  return all;
}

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

// The values of a draw from a fresh stream of generator `id` of build b, in
// calls of the counts given; none where the routine does not serve the
// generator (uniform bits of 32 or 64 bits).
std::vector<unsigned char> values(const RngBuild &b, const Draw &d, const std::vector<int> &calls,
                                  int id = QST_BRNG_MT19937) {
  QstStreamState *s = nullptr;
  const unsigned seed = 7;
  EXPECT_EQ(b.new_stream(&s, id, 1, &seed), 0);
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

Measured measure(const Draw &d, const RngBuild *other) {
  Measured m;
  const RngBuild &b = linked_build();
  // Splits after each of the first few values, at and around the blocks of
  // 512 and 1024, and before the last value; and calls of 1, 2, 3, 5, 7,
  // 11, ... values, across every generator's vector blocks.
  std::vector<std::vector<int>> splits;
  for (int k : {1, 2, 3, 4, 5, 16, 17, 511, 512, 513, 1023, 1024, 1025, 2047})
    if (k < d.count) splits.push_back({k, d.count - k});
  splits.push_back({3, 1, 5, d.count - 9});
  std::vector<int> primes;
  int left = d.count;
  for (int k : {1, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47}) primes.push_back(k), left -= k;
  primes.push_back(left);
  splits.push_back(primes);
  for (const auto &[name, id] : generators()) {
    const std::vector<unsigned char> whole = values(b, d, {d.count}, id);
    if (whole.empty()) continue;
    for (const std::vector<int> &calls : splits)
      if (values(b, d, calls, id) != whole) {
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
std::map<char, Measured> measure(const Row &row, const RngBuild *other) {
  std::map<char, Measured> out;
  for (const Draw &d : row.draws) {
    const Measured one = measure(d, other);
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
  const std::optional<std::string> section = marked_section(file_text(path), "bit for bit");
  EXPECT_TRUE(section) << path << " has no marked table of the variates kept bit for bit";
  if (!section) return out;
  std::string routine;
  std::istringstream lines(*section);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0) continue;
    const std::vector<std::string> cells = table_cells(line);
    if (cells.size() != 4 || cells[0] == "routine") continue;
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
  std::string measured;
  for (const Row &row : rows()) {
    const std::map<char, Measured> byPrecision = measure(row, other);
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
    measured += "| " + row.routine + " | " + row.method + " | " + split + " | " +
                (!m.buildsLonger ? "no" : m.builds ? "yes or not promised" : "?") + " |\n";
    if (it == rowsOnPage.end()) {
      ADD_FAILURE() << row.routine << " " << row.method << ": no row on the page";
      continue;
    }
    std::string differing;
    for (const std::string &g : m.splitDiffers) differing += " " + g;
    EXPECT_EQ(it->second.first, split) << row.routine << " " << row.method << ": split calls"
                                       << (m.split ? "" : ", differing from" + differing);
    if (other) {
      EXPECT_TRUE(heldBuilds) << row.routine << " " << row.method << ": the page says \"" << said
                              << "\" of the two builds";
    }
    rowsOnPage.erase(it);
  }
  for (const auto &[key, cells] : rowsOnPage) ADD_FAILURE() << key.first << " " << key.second << ": not measured";
  if (testing::Test::HasFailure()) std::printf("measured in the %s build:\n%s", CVN_TEST_BUILD, measured.c_str());
}

}  // namespace
}  // namespace cvn::test
