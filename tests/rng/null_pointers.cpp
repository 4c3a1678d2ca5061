// Null pointers given to the random-number exports: a null stream, handle,
// output array, input array, name or callback is refused with
// QST_RC_NULL_POINTER (deleting a null stream is no work and returns 0), and
// the refused call writes nothing: the caller's arrays keep their marks and
// the stream its state and chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"
#include "support/scratch.h"

namespace cvn::test {
namespace {

// This is the count of values, or of vectors, that the calls ask for. kLambda is declared with
// this length because _qstiRngPoissonV reads one mean per value, so raising kN without adding
// means there would fill the rest with zeros.
constexpr int kN = 8;
// A nonzero pattern, so that a routine which clears its output before refusing is caught as well
// as one that writes values.
constexpr unsigned char kMark = 0xA5;

// Room for kN values of any type a routine writes (16-byte words, vectors of
// dimension 2, three categories), marked.
struct Marked {
  // 8 * 48 gives 384 bytes. The calls here need less: 8 vectors of 2 doubles take 128 bytes, 8
  // vectors of 3 int counts take 96. The parentheses select the count-and-value constructor;
  // braces would mean a list of two elements.
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kN * 48, kMark);
  // Views the same bytes as any element type, void included, so one buffer can be handed to
  // integer, float and double routines in turn and checked once afterwards.
  template <class T>
  T *as() {
    return reinterpret_cast<T *>(bytes.data());
  }
  // Looks at the whole buffer, not just the part a call was asked to fill, so a stray write past
  // the requested values shows too.
  bool untouched() const {
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == kMark; });
  }
};

// What a stream is: its record and its chunks' data, to see that a refused
// call left it alone.
std::vector<unsigned char> snapshot(const QstStreamState *s) {
  // The result is the record's bytes followed by the saved image, compared as one block. The
  // stream must not be null: the size call answers null with a status, which would be added here
  // as if it were a byte count.
  std::vector<unsigned char> b = record_bytes(s);
  // Growing comes before b.data() is taken below, since a resize may move the storage.
  b.resize(b.size() + size_t(__qstGetStreamSize(s)));
  EXPECT_EQ(__qstSaveStreamM(s, reinterpret_cast<char *>(b.data()) + record_bytes(s).size()), 0);
  return b;
}

// A distribution called with (stream, n, r): the routine with ordinary
// parameters and, for the integer ones, the arrays it reads.
struct Distribution {
  std::string name;
  // The output is a void pointer so that one signature fits all element types; each lambda casts
  // it back to the type its routine writes. The result is the routine's status.
  std::function<int(QstStreamState *, int, void *)> call;
};

// Sized for dimension 2: two means and a full 2 by 2 factor. These arrays live at namespace scope,
// so the pointers held by the stored lambdas stay valid after the function that built them has
// returned.
const double kMeans[2] = {0.5, -1}, kFactor[4] = {1, 0, 0.5, 2};
// The float routines need their own copies, because an array passed by pointer is not converted
// the way a scalar argument is.
const float kMeansS[2] = {0.5f, -1}, kFactorS[4] = {1, 0, 0.5f, 2};
const double kLambda[kN] = {0.5, 1, 2, 3, 40, 0.01, 7, 150};
// Three categories whose probabilities add up to 1, which makes the multinomial call valid apart
// from the pointer under test.
const double kProbabilities[3] = {0.2, 0.3, 0.5};

// T is float or double and selects the routine family. Both arms of each conditional are compiled
// for either T, which is why the output and the input arrays are cast explicitly in both arms.
template <class T>
std::vector<Distribution> real_distributions() {
  constexpr bool d = sizeof(T) == 8;
  const char *p = d ? "_qstd" : "_qsts";
  // Builds the label for failure messages: with T = double, "Uniform" becomes "_qstdRngUniform".
  auto named = [p](const char *n) { return std::string(p) + "Rng" + n; };
  // The cast to const void * gives the two arms a common type, which const double * and const
  // float * do not have. The GaussianMV lambda casts back to the type that matches d.
  const auto *means = d ? static_cast<const void *>(kMeans) : kMeansS;
  const auto *factor = d ? static_cast<const void *>(kFactor) : kFactorS;
  // The lambdas capture by value because they are returned inside std::function objects and
  // outlive this function's locals. The scalar parameters are ordinary ones, so a refusal can only
  // come from the pointer and the last call of the test can succeed.
  std::vector<Distribution> v = {
      {named("Uniform"), [=](auto s, int n, void *r) { return d ? _qstdRngUniform(0, s, n, (double *)r, 0, 1) : _qstsRngUniform(0, s, n, (float *)r, 0, 1); }},
      {named("Uniform accurate"), [=](auto s, int n, void *r) { return d ? _qstdRngUniform(QST_METHOD_ACCURATE, s, n, (double *)r, 0, 1) : _qstsRngUniform(QST_METHOD_ACCURATE, s, n, (float *)r, 0, 1); }},
      {named("Gaussian"), [=](auto s, int n, void *r) { return d ? _qstdRngGaussian(1, s, n, (double *)r, 0, 1) : _qstsRngGaussian(1, s, n, (float *)r, 0, 1); }},
      {named("Lognormal"), [=](auto s, int n, void *r) { return d ? _qstdRngLognormal(0, s, n, (double *)r, 0, 1, 0, 1) : _qstsRngLognormal(0, s, n, (float *)r, 0, 1, 0, 1); }},
      {named("GaussianMV"), [=](auto s, int n, void *r) { return d ? _qstdRngGaussianMV(0, s, n, (double *)r, 2, QST_MV_FACTOR_FULL, (const double *)means, (const double *)factor) : _qstsRngGaussianMV(0, s, n, (float *)r, 2, QST_MV_FACTOR_FULL, (const float *)means, (const float *)factor); }},
      {named("Exponential"), [=](auto s, int n, void *r) { return d ? _qstdRngExponential(0, s, n, (double *)r, 0, 1) : _qstsRngExponential(0, s, n, (float *)r, 0, 1); }},
      {named("Laplace"), [=](auto s, int n, void *r) { return d ? _qstdRngLaplace(0, s, n, (double *)r, 0, 1) : _qstsRngLaplace(0, s, n, (float *)r, 0, 1); }},
      {named("Weibull"), [=](auto s, int n, void *r) { return d ? _qstdRngWeibull(0, s, n, (double *)r, 2, 0, 1) : _qstsRngWeibull(0, s, n, (float *)r, 2, 0, 1); }},
      {named("Rayleigh"), [=](auto s, int n, void *r) { return d ? _qstdRngRayleigh(0, s, n, (double *)r, 0, 1) : _qstsRngRayleigh(0, s, n, (float *)r, 0, 1); }},
      {named("Cauchy"), [=](auto s, int n, void *r) { return d ? _qstdRngCauchy(0, s, n, (double *)r, 0, 1) : _qstsRngCauchy(0, s, n, (float *)r, 0, 1); }},
      {named("Gumbel"), [=](auto s, int n, void *r) { return d ? _qstdRngGumbel(0, s, n, (double *)r, 0, 1) : _qstsRngGumbel(0, s, n, (float *)r, 0, 1); }},
      {named("Gamma"), [=](auto s, int n, void *r) { return d ? _qstdRngGamma(0, s, n, (double *)r, 2.5, 0, 1) : _qstsRngGamma(0, s, n, (float *)r, 2.5f, 0, 1); }},
      {named("ChiSquare"), [=](auto s, int n, void *r) { return d ? _qstdRngChiSquare(0, s, n, (double *)r, 3) : _qstsRngChiSquare(0, s, n, (float *)r, 3); }},
      {named("Beta"), [=](auto s, int n, void *r) { return d ? _qstdRngBeta(0, s, n, (double *)r, 2, 3, 0, 1) : _qstsRngBeta(0, s, n, (float *)r, 2, 3, 0, 1); }},
  };
  return v;
}

std::vector<Distribution> integer_distributions() {
  // No captures are needed, as the arrays read are at namespace scope. Poisson appears twice to go
  // through methods 0 and 1, with means 60.5 and 3.5.
  return {
      {"_qstiRngUniform", [](auto s, int n, void *r) { return _qstiRngUniform(0, s, n, (int *)r, -3, 9); }},
      {"_qstiRngUniformBits", [](auto s, int n, void *r) { return _qstiRngUniformBits(0, s, n, (unsigned *)r); }},
      {"_qstiRngUniformBits32", [](auto s, int n, void *r) { return _qstiRngUniformBits32(0, s, n, (unsigned *)r); }},
      {"_qstiRngUniformBits64", [](auto s, int n, void *r) { return _qstiRngUniformBits64(0, s, n, (unsigned long long *)r); }},
      {"_qstiRngBernoulli", [](auto s, int n, void *r) { return _qstiRngBernoulli(0, s, n, (int *)r, 0.3); }},
      {"_qstiRngGeometric", [](auto s, int n, void *r) { return _qstiRngGeometric(0, s, n, (int *)r, 0.3); }},
      {"_qstiRngBinomial", [](auto s, int n, void *r) { return _qstiRngBinomial(0, s, n, (int *)r, 100, 0.4); }},
      {"_qstiRngPoisson", [](auto s, int n, void *r) { return _qstiRngPoisson(0, s, n, (int *)r, 60.5); }},
      {"_qstiRngPoisson normal", [](auto s, int n, void *r) { return _qstiRngPoisson(1, s, n, (int *)r, 3.5); }},
      {"_qstiRngPoissonV", [](auto s, int n, void *r) { return _qstiRngPoissonV(0, s, n, (int *)r, kLambda); }},
      {"_qstiRngMultinomial", [](auto s, int n, void *r) { return _qstiRngMultinomial(0, s, n, (int *)r, 20, 3, kProbabilities); }},
      {"_qstiRngHypergeometric", [](auto s, int n, void *r) { return _qstiRngHypergeometric(0, s, n, (int *)r, 3000, 900, 1000); }},
      {"_qstiRngNegbinomial", [](auto s, int n, void *r) { return _qstiRngNegbinomial(0, s, n, (int *)r, 2.5, 0.3); }},
  };
}

// Every distribution, both precisions: a null stream with an output, and a
// stream with a null output for values to write; each refused without a
// write.  A null output with no values to write is no fault.
TEST(NullPointers, DistributionsRefuseANullStreamOrOutput) {
  // The table ends with 14 float, 14 double and 13 integer entries, 41 in all.
  std::vector<Distribution> all = real_distributions<float>();
  for (auto &d : real_distributions<double>()) all.push_back(d);
  for (auto &d : integer_distributions()) all.push_back(d);
  for (const Distribution &d : all) {
    // A new buffer for each distribution, because the successful call at the end of the pass
    // overwrites the marks.
    Marked r;
    EXPECT_EQ(d.call(nullptr, kN, r.as<void>()), QST_RC_NULL_POINTER) << d.name << ", null stream";
    EXPECT_TRUE(r.untouched()) << d.name << ", null stream";
    // A null stream is refused even with nothing to draw, so the stream has to be checked before
    // any early return for n = 0. The null output further down is treated the other way round.
    EXPECT_EQ(d.call(nullptr, 0, r.as<void>()), QST_RC_NULL_POINTER) << d.name << ", null stream, n 0";

    StreamPtr s = new_stream(QST_BRNG_MT19937, {77});
    // Taken before the refused call, so that the comparison shows up a changed state as well as a
    // changed chunk.
    const std::vector<unsigned char> before = snapshot(s.get());
    EXPECT_EQ(d.call(s.get(), kN, nullptr), QST_RC_NULL_POINTER) << d.name << ", null output";
    EXPECT_EQ(snapshot(s.get()), before) << d.name << ": the refused call changed the stream";
    EXPECT_EQ(d.call(s.get(), 0, nullptr), 0) << d.name << ", null output, n 0";
    // This has to come last: it writes into r and advances the stream, which would spoil the mark
    // and snapshot checks above.
    EXPECT_EQ(d.call(s.get(), kN, r.as<void>()), 0) << d.name << ": the stream serves after the refusals";
  }
}

// The arrays the distributions read: means and factor, varying means,
// probabilities.
TEST(NullPointers, DistributionsRefuseNullInputArrays) {
  // Each case leaves exactly one input array null and keeps the stream, output and other arguments
  // usable, so the status can be put down to that array.
  struct Case {
    const char *what;
    // The count is fixed inside each lambda, which lets the last case pass 0 vectors: null
    // probabilities are refused there even though no vector would be drawn.
    std::function<int(QstStreamState *, void *)> call;
  } cases[] = {
      {"dGaussianMV means", [](auto s, void *r) { return _qstdRngGaussianMV(0, s, kN, (double *)r, 2, 0, nullptr, kFactor); }},
      {"dGaussianMV factor", [](auto s, void *r) { return _qstdRngGaussianMV(0, s, kN, (double *)r, 2, 2, kMeans, nullptr); }},
      {"sGaussianMV means, dimension 1", [](auto s, void *r) { return _qstsRngGaussianMV(0, s, kN, (float *)r, 1, 0, nullptr, kFactorS); }},
      {"sGaussianMV factor, packed", [](auto s, void *r) { return _qstsRngGaussianMV(0, s, kN, (float *)r, 2, 1, kMeansS, nullptr); }},
      {"PoissonV means", [](auto s, void *r) { return _qstiRngPoissonV(0, s, kN, (int *)r, nullptr); }},
      {"Multinomial probabilities", [](auto s, void *r) { return _qstiRngMultinomial(0, s, kN, (int *)r, 20, 3, nullptr); }},
      {"Multinomial probabilities, no vectors", [](auto s, void *r) { return _qstiRngMultinomial(0, s, 0, (int *)r, 20, 3, nullptr); }},
  };
  for (const Case &c : cases) {
    // A fresh stream per case, so a case that wrongly advances its stream cannot disturb the ones
    // after it.
    StreamPtr s = new_stream(QST_BRNG_MT19937, {77});
    const std::vector<unsigned char> before = snapshot(s.get());
    Marked r;
    EXPECT_EQ(c.call(s.get(), r.as<void>()), QST_RC_NULL_POINTER) << c.what;
    EXPECT_TRUE(r.untouched()) << c.what;
    EXPECT_EQ(snapshot(s.get()), before) << c.what;
  }
  // Arrays that are not read may be left out.
  StreamPtr s = new_stream(QST_BRNG_MT19937, {77});
  Marked r;
  // With n = 0 no mean is looked up, so null is accepted here, unlike the multinomial case above
  // with n = 0.
  EXPECT_EQ(_qstiRngPoissonV(0, s.get(), 0, r.as<int>(), nullptr), 0);
  // What excuses the null probabilities is the trial count of 0, not the vector count: eight
  // vectors of three categories are still asked for.
  EXPECT_EQ(_qstiRngMultinomial(0, s.get(), kN, r.as<int>(), 0, 3, nullptr), 0);
}

// The four routines of every built-in generator row, each through its row:
// a null stream, a null output, and the parameters a method reads.
TEST(NullPointers, GeneratorRoutinesRefuseNullPointers) {
  // An added offset, as in QST_BRNG_WH + 4 and QST_BRNG_MT2203 + 9, selects one member inside a
  // family of generators.
  const int ids[] = {QST_BRNG_MCG31M1, QST_BRNG_R250,   QST_BRNG_MRG32K3A, QST_BRNG_MCG59,          QST_BRNG_WH + 4,
                     QST_BRNG_SOBOL,   QST_BRNG_NIEDERR, QST_BRNG_MT19937, QST_BRNG_MT2203 + 9,     QST_BRNG_SFMT19937,
                     QST_BRNG_TRNG,    QST_BRNG_ARS5,   QST_BRNG_PHILOX4X32X10};
  for (int id : ids) {
    QstStreamState *raw = nullptr;
    // A single word serves all the generators. The Sobol and Niederreiter streams take it as their
    // number of dimensions, here 3.
    const unsigned seed = 3;
    if (__qstNewStreamEx(&raw, id, 1, &seed) != 0) {  // TRNG, ARS5 without their instructions
      // raw may still be null at this point; deleting a null stream is no work, so no check is
      // needed.
      __qstDeleteStream(&raw);
      continue;
    }
    // Ownership passes to the smart pointer only once creation has succeeded; the failure path
    // above deletes raw itself.
    StreamPtr s(raw);
    const QstBrngProperties p = row_of(id);
    const std::string name = "generator " + std::to_string(id);
    const std::vector<unsigned char> before = snapshot(s.get());
    Marked r;
    EXPECT_EQ(p.iBRng(nullptr, kN, r.as<unsigned>()), QST_RC_NULL_POINTER) << name;
    EXPECT_EQ(p.sBRng(nullptr, kN, r.as<float>(), 0, 1), QST_RC_NULL_POINTER) << name;
    EXPECT_EQ(p.dBRng(nullptr, kN, r.as<double>(), 0, 1), QST_RC_NULL_POINTER) << name;
    // One check is enough for the three calls above because they were all given the same buffer.
    EXPECT_TRUE(r.untouched()) << name;
    EXPECT_EQ(p.iBRng(s.get(), kN, nullptr), QST_RC_NULL_POINTER) << name;
    EXPECT_EQ(p.sBRng(s.get(), kN, nullptr, 0, 1), QST_RC_NULL_POINTER) << name;
    EXPECT_EQ(p.dBRng(s.get(), kN, nullptr, 0, 1), QST_RC_NULL_POINTER) << name;
    // This asks only that the null output is not what the routine complains about; it does not pin
    // the status to 0.
    EXPECT_NE(p.iBRng(s.get(), 0, nullptr), QST_RC_NULL_POINTER) << name << ": no values to write";
    for (int method : {QST_INITSTREAM_SEED, QST_INITSTREAM_LEAPFROG, QST_INITSTREAM_SKIP, QST_INITSTREAM_SKIP_MULTIWORD}) {
      EXPECT_EQ(p.initStream(method, nullptr, 1, &seed), QST_RC_NULL_POINTER) << name << " method " << method;
      // The count stays positive, 2 for QST_INITSTREAM_SKIP and 1 for the others, so the call
      // promises parameters that the null array cannot supply.
      EXPECT_EQ(p.initStream(method, s.get(), method == QST_INITSTREAM_SKIP ? 2 : 1, nullptr), QST_RC_NULL_POINTER)
          << name << " method " << method;
    }
    // Compared once after all the calls on this stream, so it covers the null outputs, the n = 0
    // call and the null parameters of all four methods.
    EXPECT_EQ(snapshot(s.get()), before) << name << ": a refused call changed the stream";
  }
}

// The stream service, chunks, the shared table, the registry, saving and
// loading, the abstract streams and the jump helpers.
TEST(NullPointers, ServiceRoutinesRefuseNullPointers) {
  StreamPtr s = new_stream(QST_BRNG_MRG32K3A, {5});
  const std::vector<unsigned char> before = snapshot(s.get());
  const std::string file = scratch_path("null_pointers.img").string();
  const unsigned long long words[2] = {7, 1};
  // The memory image and the file are real saves of s. The load cases below then have a valid
  // source, and the null handle is their only fault; hence ASSERT, which stops the test if a save
  // fails.
  std::vector<char> image(size_t(__qstGetStreamSize(s.get())));
  ASSERT_EQ(__qstSaveStreamM(s.get(), image.data()), 0);
  ASSERT_EQ(__qstSaveStreamF(s.get(), file.c_str(), -1), 0);
  QstGlobRODataTableEntryId share{};
  ASSERT_EQ(__qstGenerateNewGlobalRODataTableEntryId(&share, &share), 0);
  QstGlobRODataTableEntry *entry = nullptr;
  // A remainder of degree below 19937 fits in 624 words, as 624 * 32 = 19968 bits; rem has twice
  // that room.
  uint32_t buffer[4] = {1, 2, 3, 4}, rem[2 * 624];
  // The three callbacks differ only in the buffer type they are given. They make the constructor
  // calls complete except for the pointer under test.
  auto refill = [](QstStreamState *, int *, uint32_t *, int *, int *, int *) { return 0; };
  auto drefill = [](QstStreamState *, int *, double *, int *, int *, int *) { return 0; };
  auto srefill = [](QstStreamState *, int *, float *, int *, int *, int *) { return 0; };
  double dbuffer[4] = {0.5, 0.25, 0.125, 0.75};
  float sbuffer[4] = {0.5f, 0.25f, 0.125f, 0.75f};
  // Serves as an empty handle: the refused copy, load and constructor calls must leave it null,
  // which is checked after each group.
  QstStreamState *none = nullptr;
  const QstStreamState *other = s.get();
  uint32_t v[3] = {1, 2, 3};
  const uint32_t c[3] = {1403580, 0, 810728};

  struct Case {
    const char *what;
    // The lambdas capture by reference, so they act on the locals above at the moment they run in
    // the loop, not when the table is built.
    std::function<int()> call;
  } cases[] = {
      {"NewStreamEx handle", [&] { return __qstNewStreamEx(nullptr, QST_BRNG_MT19937, 0, nullptr); }},
      {"DeleteStream handle", [&] { return __qstDeleteStream(nullptr); }},
      {"CopyStream handle", [&] { return __qstCopyStream(nullptr, other); }},
      {"CopyStream source", [&] { return __qstCopyStream(&none, nullptr); }},
      {"CopyStreamState destination", [&] { return __qstCopyStreamState(nullptr, other); }},
      {"CopyStreamState source", [&] { return __qstCopyStreamState(s.get(), nullptr); }},
      {"LeapfrogStream", [&] { return __qstLeapfrogStream(nullptr, 0, 2); }},
      {"SkipAheadStream", [&] { return __qstSkipAheadStream(nullptr, 5); }},
      {"SkipAheadStreamEx stream", [&] { return __qstSkipAheadStreamEx(nullptr, 2, words); }},
      {"SkipAheadStreamEx words", [&] { return __qstSkipAheadStreamEx(s.get(), 2, nullptr); }},
      {"AddChunk stream", [&] { return __qstAddChunk(nullptr, 1, nullptr, buffer, 16); }},
      {"AddChunk data", [&] { return __qstAddChunk(s.get(), 1, nullptr, nullptr, 16); }},
      {"GetNumChunks", [&] { return __qstGetNumChunks(nullptr); }},
      {"CopyChunks destination", [&] { return __qstCopyChunks(nullptr, other); }},
      {"CopyChunks source", [&] { return __qstCopyChunks(s.get(), nullptr); }},
      {"GenerateNewGlobalRODataTableEntryId", [&] { return __qstGenerateNewGlobalRODataTableEntryId(nullptr, buffer); }},
      {"FindGlobRODataTableEntry out", [&] { return __qstFindGlobRODataTableEntry(nullptr, &share); }},
      {"CreateGlobRODataTableEntry out", [&] { return __qstCreateGlobRODataTableEntry(nullptr, &share, buffer); }},
      {"CreateGlobRODataTableEntry id", [&] { return __qstCreateGlobRODataTableEntry(&entry, nullptr, buffer); }},
      {"RegisterBrng", [&] { return __qstRegisterBrng(nullptr); }},
      {"GetBrngProperties", [&] { return __qstGetBrngProperties(QST_BRNG_MT19937, nullptr); }},
      {"GetStreamSize", [&] { return __qstGetStreamSize(nullptr); }},
      {"SaveStreamM stream", [&] { return __qstSaveStreamM(nullptr, image.data()); }},
      {"SaveStreamM buffer", [&] { return __qstSaveStreamM(s.get(), nullptr); }},
      {"SaveStreamF stream", [&] { return __qstSaveStreamF(nullptr, file.c_str(), -1); }},
      {"LoadStreamM handle", [&] { return __qstLoadStreamM(nullptr, image.data()); }},
      {"LoadStreamF handle", [&] { return __qstLoadStreamF(nullptr, file.c_str(), -1); }},
      {"iNewAbstractStream handle", [&] { return __qstiNewAbstractStream(nullptr, 4, buffer, refill); }},
      {"dNewAbstractStream handle", [&] { return __qstdNewAbstractStream(nullptr, 4, dbuffer, 0, 1, drefill); }},
      {"sNewAbstractStream handle", [&] { return __qstsNewAbstractStream(nullptr, 4, sbuffer, 0, 1, srefill); }},
      {"iAbstract init", [&] { return __qstBRngiAbstractInitStream(QST_INITSTREAM_SEED, s.get(), 6, nullptr); }},
      {"iAbstract integers", [&] { return __qstiBRngiAbstract(nullptr, kN, buffer); }},
      {"dAbstract doubles", [&] { return __qstdBRngdAbstract(nullptr, kN, dbuffer, 0, 1); }},
      {"sAbstract floats", [&] { return __qstsBRngsAbstract(nullptr, kN, sbuffer, 0, 1); }},
      {"PolyRem terms", [&] { return __qstPolyRem(100000, 19937, 135, nullptr, 624, rem); }},
      {"PolyRem remainder", [&] { return __qstPolyRem(100000, 19937, 135, __qstMT19937CharPoly, 624, nullptr); }},
      {"SkipAheadHorner stream", [&] {
         // Stream and callbacks are both null here. The next case repeats the call with a live
         // stream, so there the callbacks alone must cause the refusal.
         return __qst_SkipAheadHorner(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5, 624, 19937,
                                      2520, 135, __qstMT19937CharPoly);
       }},
      {"SkipAheadSWin callbacks", [&] {
         return __qst_SkipAheadSWin(s.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5, 624, 19937,
                                    2520, 135, __qstMT19937CharPoly);
       }},
      {"Vect3PowArrayMod words", [&] { return __qstiVect3PowArrayMod(v, c, 4294967087u, 2, nullptr); }},
      {"Vect3PowArrayMod vector", [&] { return __qstiVect3PowArrayMod(nullptr, c, 4294967087u, 2, words); }},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and k.what names the
  // routine and argument concerned.
  for (const Case &k : cases) EXPECT_EQ(k.call(), QST_RC_NULL_POINTER) << k.what;
  EXPECT_EQ(none, nullptr);
  // One comparison covers all the cases that were handed s, among them the null chunk data, the
  // null skip words and the null copy sources.
  EXPECT_EQ(snapshot(s.get()), before) << "a refused call changed the stream";
  // v starts as 1, 2, 3, so a sum other than 6 means the refused power routine wrote into it.
  EXPECT_EQ(v[0] + v[1] + v[2], 6u);

  // Deleting no stream is no work; the routines without a status do nothing.
  EXPECT_EQ(__qstDeleteStream(&none), 0);
  // This routine returns a pointer and has no status to give, so a null stream looks the same as a
  // chunk that is not there.
  EXPECT_EQ(__qstSearchChunk(nullptr, 1), nullptr);
  // From here to the last power routine there is nothing to compare directly: the calls pass by
  // returning without touching the null pointer.
  __qstDeleteChunksById(nullptr, 1);
  __qstDeleteChunks(nullptr);
  __qstRegisterGlobRODataReference(nullptr, &share);
  __qstiVect3PowMod(nullptr, c, 4294967087u, 3);
  __qstiVect3PowArrayMod_M1(nullptr, 1, words, __qstMrg32k3aPow2Table_M1);
  // Here the vector is live and the words are null, so the sum is checked once more to show that v
  // was left alone.
  __qstiVect3PowArrayMod_M2(v, 1, nullptr, __qstMrg32k3aPow2Table_M2);
  EXPECT_EQ(v[0] + v[1] + v[2], 6u);
  // Names and buffers keep the statuses they had.
  EXPECT_EQ(__qstLoadStreamM(&none, nullptr), QST_RC_BAD_IMAGE_MEMORY);
  // A null buffer counts as a bad argument, while a null handle to the same constructor gives
  // QST_RC_NULL_POINTER in the table above.
  EXPECT_EQ(__qstiNewAbstractStream(&none, 4, nullptr, refill), QST_RC_BAD_ARGUMENT);
  // Neither the failed load nor the failed constructor may leave a stream behind; nothing here
  // would delete it.
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace cvn::test
