// The end of [0, 1): the outputs from which each generator's floats and
// doubles on [0, 1) are 1, and the largest values where none is, drawn from
// streams of this build.  tools/uniform_ends.py finds them from the
// generators' mappings in exact arithmetic (the table of docs/rng.md is
// written from the same model) and lists, per generator and type, the
// output below the first that gives 1, that one and those above it (a few
// where there are many), or the two top outputs, with the value each must
// give.  Each output is put next into a stream's state (WH: a state whose
// fraction lies just below or just above 1 - 2^-25) and drawn by a call for
// one value and inside a call for 300, where the vector loops run; an
// integer draw first checks that the output is the one put there.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "rng_support.h"

namespace cvn::test {
namespace {

using u128 = unsigned __int128;

struct Case {
  std::string generator;
  char type;                      // f or d
  std::vector<uint64_t> output;   // a word or value; WH: its four values
  double one, inside_long_call;  // the value in a call for one, and in a long call
};

std::vector<Case> cases() {
  std::string command = CVN_PYTHON3;
  command.append(" ").append(CVN_SOURCE_DIR).append("/tools/uniform_ends.py --cases ").append(CVN_TEST_BUILD);
  FILE *p = popen(command.c_str(), "r");
  EXPECT_NE(p, nullptr) << command;
  std::string text;
  char buffer[4096];
  for (size_t got; p && (got = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, got);
  EXPECT_EQ(p ? pclose(p) : -1, 0) << command;
  std::vector<Case> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    Case c;
    std::string output, one, inside;
    fields >> c.generator >> c.type >> output >> one >> inside;
    for (size_t at = 0; at < output.size();) {
      size_t end = output.find(',', at);
      if (end == std::string::npos) end = output.size();
      c.output.push_back(std::stoull(output.substr(at, end - at), nullptr, 16));
      at = end + 1;
    }
    c.one = std::strtod(one.c_str(), nullptr);
    c.inside_long_call = std::strtod(inside.c_str(), nullptr);
    out.push_back(c);
  }
  return out;
}

// The tempering of the twisters, y ^= y >> u; y ^= (y << 7) & b;
// y ^= (y << 15) & c; y ^= y >> 18, undone step by step: each pass of a
// shift step recovers as many more bits as the shift.
uint32_t untemper(uint32_t y, int u, uint32_t b, uint32_t c) {
  auto undo_right = [](uint32_t v, int s) {
    uint32_t x = v;
    for (int i = 0; i < 32 / s; ++i) x = v ^ (x >> s);
    return x;
  };
  auto undo_left = [](uint32_t v, int s, uint32_t mask) {
    uint32_t x = v;
    for (int i = 0; i < 32 / s; ++i) x = v ^ ((x << s) & mask);
    return x;
  };
  return undo_right(undo_left(undo_left(undo_right(y, 18), 15, c), 7, b), u);
}

uint64_t pow_mod(uint64_t b, uint64_t e, uint64_t m) {
  uint64_t r = 1;
  for (; e; e >>= 1, b = uint64_t(u128(b) * b % m))
    if (e & 1) r = uint64_t(u128(r) * b % m);
  return r;
}

// A stream whose next output (after `lead` others, where the generator
// allows it) is the case's, and the RDRAND values a TRNG draw of `count`
// values needs for it.
struct Placed {
  StreamPtr s;
  std::vector<uint64_t> rdrand;
};

constexpr uint64_t kM1 = 4294967087u;

Placed place(const Case &c, int lead, int count) {
  const std::string &g = c.generator;
  const uint64_t w = c.output[0];
  Placed p;
  if (g == "MCG31M1" || g == "MCG59") {
    p.s = new_stream(g == "MCG31M1" ? QST_BRNG_MCG31M1 : QST_BRNG_MCG59);
    if (g == "MCG31M1")
      set_state_field<uint32_t>(p.s.get(), 0, uint32_t(w));
    else
      set_state_field<uint64_t>(p.s.get(), 0, w);
  } else if (g == "MRG32K3A") {
    // p1 = 1403580 x1,1 - 810728 x1,0 = z from x1 = (0, z / 1403580, 1)
    // and p2 = 0 from x2 = (0, 1, 0); z = m1 (or 0) where p1 = p2 = 0.
    const uint64_t z = w == kM1 ? 0 : w;
    QstMrg32k3aState st = {{0, uint32_t(u128(z) * pow_mod(1403580, kM1 - 2, kM1) % kM1), 1}, {0, 1, 0}};
    for (int i = 0; i < lead; ++i) mrg32k3a_step_back(st.x1, st.x2);
    p.s = new_stream(QST_BRNG_MRG32K3A);
    std::memcpy(reinterpret_cast<unsigned char *>(p.s.get()) + QST_STREAM_HEADER_BYTES, &st, sizeof st);
  } else if (g == "R250") {
    p.s = new_stream(QST_BRNG_R250);
    // The next word is w[current] ^ w[partner].
    QstR250State st;
    std::memcpy(&st, reinterpret_cast<unsigned char *>(p.s.get()) + QST_STREAM_HEADER_BYTES, sizeof st);
    set_state_field<uint32_t>(p.s.get(), int(4 * st.current), uint32_t(w) ^ st.w[st.partner]);
  } else if (g == "MT19937" || g == "MT2203") {
    const bool mt = g == "MT19937";
    p.s = new_stream(mt ? QST_BRNG_MT19937 : QST_BRNG_MT2203 + 5);
    const int position = mt ? 600 : 60;
    const uint32_t b = mt ? 0x9D2C5680u : state_field<uint32_t>(p.s.get(), offsetof(QstMt2203State, maskB));
    const uint32_t cmask = mt ? 0xEFC60000u : state_field<uint32_t>(p.s.get(), offsetof(QstMt2203State, maskC));
    set_state_field<int32_t>(p.s.get(), mt ? offsetof(QstMt19937State, position) : offsetof(QstMt2203State, position),
                             position);
    set_state_field<uint32_t>(p.s.get(), 4 * position, untemper(uint32_t(w), mt ? 11 : 12, b, cmask));
  } else if (g == "SFMT19937") {
    p.s = new_stream(QST_BRNG_SFMT19937);
    set_state_field<int32_t>(p.s.get(), offsetof(QstSfmtState, position), 600);
    set_state_field<int32_t>(p.s.get(), offsetof(QstSfmtState, leftoverUsed), 0);
    set_state_field<int32_t>(p.s.get(), offsetof(QstSfmtState, leftoverCount), 0);
    set_state_field<uint32_t>(p.s.get(), 4 * 600, uint32_t(w));
  } else if (g == "ARS5") {
    // The block's words 4 - pending .. 3 come first.
    p.s = new_stream(QST_BRNG_ARS5);
    set_state_field<uint32_t>(p.s.get(), offsetof(QstArs5State, pending), 4);
    set_state_field<uint32_t>(p.s.get(), offsetof(QstArs5State, block), uint32_t(w));
  } else if (g == "PHILOX4X32X10") {
    p.s = new_stream(QST_BRNG_PHILOX4X32X10);
    set_state_field<uint32_t>(p.s.get(), offsetof(QstPhiloxState, pending), 3);
    set_state_field<uint32_t>(p.s.get(), offsetof(QstPhiloxState, block) + 4, uint32_t(w));
  } else if (g == "TRNG") {
    // Floats take 32-bit words, two from each 64-bit value (one from a
    // 32-bit value for an odd last one); doubles one 64-bit value each.
    p.s = new_stream(QST_BRNG_TRNG);
    p.rdrand.assign(size_t(count), c.type == 'f' ? w | w << 32 : w);
  } else if (g == "Sobol" || g == "Niederreiter") {
    // One dimension with given direction numbers: the first word is v[0][0].
    std::vector<unsigned> seeds = {1, QST_QRNG_PARAMS_GIVEN, QST_QRNG_GIVEN_DIRECTIONS, unsigned(w)};
    seeds.resize(3 + 32, 0);
    p.s = new_stream(g == "Sobol" ? QST_BRNG_SOBOL : QST_BRNG_NIEDERR, seeds);
  } else if (g == "WH") {
    p.s = new_stream(QST_BRNG_WH);
    for (int i = 0; i < 4; ++i) set_state_field<uint32_t>(p.s.get(), 4 * i, uint32_t(c.output[size_t(i)]));
  } else {
    ADD_FAILURE() << "no generator " << g;
  }
  return p;
}

// Value `at` of a call for `count` values on [0, 1).
double draw(const Case &c, int at, int count) {
  Placed p = place(c, at, count);
  if (!p.s) return -1;
  const QstBrngProperties row = row_of(p.s->brng);
  InjectRdrand inject(p.rdrand);
  if (c.type == 'f') {
    std::vector<float> r(static_cast<size_t>(count));
    EXPECT_EQ(row.sBRng(p.s.get(), count, r.data(), 0.0f, 1.0f), 0);
    return r[size_t(at)];
  }
  std::vector<double> r(static_cast<size_t>(count));
  EXPECT_EQ(row.dBRng(p.s.get(), count, r.data(), 0.0, 1.0), 0);
  return r[size_t(at)];
}

// The integer words of the placed output as the generator writes them: a
// WH output is its four values, an MCG59 one its two halves, a TRNG double
// comes from the two words of one 64-bit value.
std::vector<unsigned> expected_words(const Case &c) {
  const uint64_t w = c.output[0];
  if (c.generator == "WH") return std::vector<unsigned>(c.output.begin(), c.output.end());
  if (c.generator == "MCG59" || (c.generator == "TRNG" && c.type == 'd')) return {unsigned(w), unsigned(w >> 32)};
  return {unsigned(w)};
}

std::vector<unsigned> placed_words(const Case &c) {
  Placed p = place(c, 0, 1);
  if (!p.s) return {};
  InjectRdrand inject(p.rdrand);
  const int words = c.generator == "TRNG" && c.type == 'd' ? 2 : 1;
  return draw_words(p.s.get(), words);
}

class UniformEnds : public NoLeaks {};

TEST_F(UniformEnds, FirstOutputsThatGiveOneAndLargestValues) {
  const std::vector<Case> all = cases();
  ASSERT_GT(all.size(), 100u);
  const bool aes = __builtin_cpu_supports("aes"), rdrand = __builtin_cpu_supports("rdrnd");
  std::map<std::string, int> drawn;
  for (const Case &c : all) {
    if ((c.generator == "ARS5" && !aes) || (c.generator == "TRNG" && !rdrand)) continue;
    std::ostringstream what;
    what << c.generator << ' ' << c.type << " output " << std::hex << c.output[0];
    SCOPED_TRACE(what.str());
    ASSERT_EQ(placed_words(c), expected_words(c));
    // The 21st value of MRG32K3A, where the AVX2 build's floats take the
    // conversion of its long calls; the first elsewhere.
    const int at = c.generator == "MRG32K3A" ? 20 : 0;
    const double one = draw(c, 0, 1), inside = draw(c, at, 300);
    ASSERT_TRUE(one == c.one && inside == c.inside_long_call)
        << std::hexfloat << "a call for one gives " << one << " and a call for 300 " << inside << ", not " << c.one
        << " and " << c.inside_long_call;
    ++drawn[c.generator];
  }
  // Every generator of the table was drawn from.
  for (const char *g : {"MT19937", "MT2203", "R250", "SFMT19937", "PHILOX4X32X10", "MCG31M1", "MCG59", "MRG32K3A",
                        "WH", "Sobol", "Niederreiter"})
    EXPECT_GT(drawn[g], 0) << g;
}

// Values above b.  a + (b - a) u lies above b where u is above 1 (the AVX2
// build's MRG32K3A word m1: u = 1 + 1.34 2^-54, so the value passes b by
// about (b - a) 1.34 2^-54 before its rounding), and where u is 1 while b - a
// rounds up (MCG59's top value, in both builds); QST_METHOD_ACCURATE gives b
// instead.  The seeds make the first output that one: MRG32K3A's components
// agree at once (the compatible build's word is 0, and its value a), MCG59's
// state is 2^59 - 1, which rounds to 2^59 (u = 1).
TEST_F(UniformEnds, ValuesAboveTheEndAndTheAccurateMethod) {
  struct Above {
    int id;
    std::vector<unsigned> seed;
    char type;
    double a, b;
    double value;  // in every build where it passes b; NaN: only above b
    bool avx2_only;
  };
  const std::vector<unsigned> agree = {1000, 2000, 3000, 1730960281, 0, 1}, top = {0xffffffff, 0x7ffffff};
  const double nan = std::nan("");
  const Above rows[] = {
      // -3 + 2 (1 + 1.34 2^-54) = -1 + 1.34 2^-53, the double -1 + 2^-53.
      {QST_BRNG_MRG32K3A, agree, 'd', -3, -1, -1 + 0x1p-53, true},
      {QST_BRNG_MRG32K3A, agree, 'd', -1, 0x1p-30, nan, true},
      {QST_BRNG_MRG32K3A, agree, 'd', -1e10, 1, nan, true},
      // b - a = 1 + 0.75 2^-52 rounds to 1 + 2^-52: 2^-52 where b is 0.75 2^-52.
      {QST_BRNG_MCG59, top, 'd', -1, 0x3p-54, 0x1p-52, false},
      // In float 1 + 0.75 2^-23 rounds to 1 + 2^-23.
      {QST_BRNG_MCG59, top, 'f', -1, 0x3p-25, 0x1p-23, false},
  };
  for (const Above &row : rows) {
    SCOPED_TRACE(std::to_string(row.id) + " " + row.type + " on [" + std::to_string(row.a) + ", " +
                 std::to_string(row.b) + ")");
    double plain, accurate;
    for (int method : {0, QST_METHOD_ACCURATE}) {
      StreamPtr s = new_stream(row.id, row.seed);
      double &v = method ? accurate : plain;
      if (row.type == 'd') {
        ASSERT_EQ(_qstdRngUniform(method, s.get(), 1, &v, row.a, row.b), 0);
      } else {
        float f;
        ASSERT_EQ(_qstsRngUniform(method, s.get(), 1, &f, float(row.a), float(row.b)), 0);
        v = f;
      }
    }
    if (row.avx2_only && !CVN_XEL_AVX2) {
      EXPECT_EQ(plain, row.a);
      EXPECT_EQ(accurate, row.a);
      continue;
    }
    EXPECT_GT(plain, row.b);
    if (!std::isnan(row.value)) {
      EXPECT_EQ(plain, row.value);
    }
    EXPECT_EQ(accurate, row.b);
  }
}

}  // namespace
}  // namespace cvn::test
