// How many unsigned values a call for n output words fills, generator by
// generator, held against the table of docs/rng.md ("Uniform bits"): each
// generator the table names is drawn through _qstiRngUniformBits and through
// its own integer routine, into an array of exactly the size the page gives
// (which the sanitizer build watches) and into one with a guard behind it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rng_support.h"
#include "support/page_text.h"

namespace cvn::test {
namespace {

// The page's rows: generator name -> (bytes a word, unsigned values a word).
std::map<std::string, std::pair<int, int>> page_rows() {
  std::map<std::string, std::pair<int, int>> out;
  const std::string path = CVN_SOURCE_DIR "/docs/rng.md";
  const std::optional<std::string> section = marked_section(file_text(path), "uniform bits words");
  EXPECT_TRUE(section) << path << " has no marked table of the words of a uniform-bits call";
  if (!section) return out;
  std::istringstream lines(*section);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0) continue;
    const std::vector<std::string> cells = table_cells(line);
    if (cells.size() != 3 || cells[0] == "generator") continue;
    const int bytes = std::atoi(cells[1].c_str());
    const int per_word = cells[2] == "n" ? 1 : std::atoi(cells[2].c_str());
    EXPECT_EQ(cells[2], per_word == 1 ? "n" : std::to_string(per_word) + "n") << line;
    for (const std::string &name : items(cells[0])) out[name] = {bytes, per_word};
  }
  return out;
}

// Fills the abstract stream's buffer with a counter that never reaches the
// guard values below.
int refill(QstStreamState *, int *size, uint32_t *buffer, int *, int *nmax, int *idx) {
  static uint32_t next = 1;
  for (int i = 0; i < *nmax; ++i) buffer[(*idx + i) % *size] = next++ & 0xffffff;
  return *nmax;
}

template <class T>
int refill_halves(QstStreamState *, int *size, T *buffer, int *, int *nmax, int *idx) {
  for (int i = 0; i < *nmax; ++i) buffer[(*idx + i) % *size] = T(0.5);
  return *nmax;
}

struct Abstract {
  uint32_t buffer[64] = {};
  StreamPtr stream;
  Abstract() {
    QstStreamState *s = nullptr;
    EXPECT_EQ(__qstiNewAbstractStream(&s, 64, buffer, refill), 0);
    stream.reset(s);
  }
};

StreamPtr stream_of(const std::string &name, std::unique_ptr<Abstract> &abstract) {
  static const std::map<std::string, int> ids = {
      {"MCG31M1", QST_BRNG_MCG31M1}, {"R250", QST_BRNG_R250},
      {"MRG32K3A", QST_BRNG_MRG32K3A}, {"MCG59", QST_BRNG_MCG59},
      {"WH", QST_BRNG_WH + 17},      {"Sobol", QST_BRNG_SOBOL},
      {"Niederreiter", QST_BRNG_NIEDERR}, {"MT19937", QST_BRNG_MT19937},
      {"MT2203", QST_BRNG_MT2203 + 9}, {"SFMT19937", QST_BRNG_SFMT19937},
      {"TRNG", QST_BRNG_TRNG},       {"ARS5", QST_BRNG_ARS5},
      {"PHILOX4X32X10", QST_BRNG_PHILOX4X32X10}};
  if (name == "integer abstract streams") {
    abstract = std::make_unique<Abstract>();
    return std::move(abstract->stream);
  }
  const auto it = ids.find(name);
  if (it == ids.end()) {
    ADD_FAILURE() << "the page names a generator the test does not know: " << name;
    return nullptr;
  }
  return new_stream(it->second, {2024, 7});
}

TEST(UniformBits, CallsFillWhatThePageSays) {
  const auto rows = page_rows();
  EXPECT_FALSE(rows.empty());
  using Call = int (*)(QstStreamState *, int, unsigned *);
  constexpr unsigned kFill[2] = {0x5a5a5a5au, 0xa5a5a5a5u};
  constexpr int kGuard = 64;
  for (const auto &[name, size] : rows) {
    SCOPED_TRACE(name);
    std::unique_ptr<Abstract> abstract;
    StreamPtr s = stream_of(name, abstract);
    if (!s) continue;
    const QstBrngProperties p = row_of(s->brng);
    EXPECT_EQ(p.wordBytes, size.first);
    const Call own = p.iBRng;
    const Call bits = [](QstStreamState *st, int n, unsigned *r) { return _qstiRngUniformBits(0, st, n, r); };
    for (Call call : {bits, own})
      for (int n : {1, 3, 8, 17, 1000}) {
        const size_t values = size_t(n) * size_t(size.second);
        // Twice into a guarded array with two fills: a value is written
        // where either run changed it (no generator's value is both fills).
        std::vector<unsigned> r[2];
        int status = 0;
        for (int k = 0; k < 2; ++k) {
          r[k].assign(values + kGuard, kFill[k]);
          status = call(s.get(), n, r[k].data());
          if (status != 0) break;
        }
        if ((name == "TRNG" && status == QST_RC_NO_RDRAND) || (name == "ARS5" && status == QST_RC_NO_AESNI)) break;
        ASSERT_EQ(status, 0) << n;
        for (size_t i = 0; i < values + kGuard; ++i) {
          const bool written = r[0][i] != kFill[0] || r[1][i] != kFill[1];
          ASSERT_EQ(written, i < values) << n << " words, value " << i << " of " << values;
        }
        // Into a block of exactly that size.
        std::unique_ptr<unsigned[]> exact(new unsigned[values]);
        ASSERT_EQ(call(s.get(), n, exact.get()), 0) << n;
      }
  }
  // The double and float abstract streams refuse integer words.
  double d[4] = {};
  float f[4] = {};
  QstStreamState *ds = nullptr, *fs = nullptr;
  ASSERT_EQ(__qstdNewAbstractStream(&ds, 4, d, 0.0, 1.0, refill_halves<double>), 0);
  ASSERT_EQ(__qstsNewAbstractStream(&fs, 4, f, 0.0f, 1.0f, refill_halves<float>), 0);
  StreamPtr dp(ds), fp(fs);
  for (QstStreamState *st : {ds, fs}) {
    unsigned w[4] = {kFill[0], kFill[0], kFill[0], kFill[0]};
    EXPECT_EQ(_qstiRngUniformBits(0, st, 4, w), QST_RC_ABSTRACT_KIND_MISMATCH);
    for (unsigned v : w) EXPECT_EQ(v, kFill[0]);
  }
}

}  // namespace
}  // namespace cvn::test
