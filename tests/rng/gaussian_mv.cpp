// The multivariate Gaussian's vectors against a + L z, formed exactly in
// __float128 from the normals that a copy of the stream gives, in one call
// and in calls split every way, for every storage form, method, generator
// and precision.  The product L z is the host's one triangular multiply
// over a call's vectors, whose kernels may take other paths for a block of
// vectors and for the rest, and other paths on other processors: so split
// calls are held to the bound of any order of the dot product, not to the
// bits of the one call, except for the diagonal factor, whose fused
// multiply-add is this library's own.  docs/rng.md gives the shares this
// prints ("Which variates are the same bit for bit").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"

namespace cvn::test {
namespace {

template <class T>
int mv(int method, QstStreamState *s, int n, T *r, int dimen, int storage, const T *a, const T *t) {
  if constexpr (std::is_same_v<T, double>)
    return _qstdRngGaussianMV(method, s, n, r, dimen, storage, a, t);
  else
    return _qstsRngGaussianMV(method, s, n, r, dimen, storage, a, t);
}

template <class T>
int gaussian(int method, QstStreamState *s, int n, T *r) {
  if constexpr (std::is_same_v<T, double>)
    return _qstdRngGaussian(method, s, n, r, 0, 1);
  else
    return _qstsRngGaussian(method, s, n, r, 0, 1);
}

// A factor of dimension d in the three storage forms: entries of both signs
// and several sizes, NaN above the diagonal of the full form (never read).
template <class T>
struct Factor {
  int d;
  std::vector<T> mean, full, packed, diagonal;
  explicit Factor(int dimen) : d(dimen), mean(d), full(size_t(d) * d, T(NAN)), packed(size_t(d) * (d + 1) / 2), diagonal(d) {
    for (int i = 0; i < d; ++i) {
      mean[i] = T((i % 3 - 1) * (1 + i));
      for (int k = 0; k <= i; ++k) {
        const T v = T((k == i ? 1.5 : 0.2 + 0.13 * ((i * d + k) % 8)) * ((i + k) % 3 == 1 ? -1 : 1));
        full[size_t(i) * d + k] = v;
        packed[size_t(i) + size_t(k) * (2 * d - k - 1) / 2] = v;
      }
      diagonal[i] = full[size_t(i) * d + i];
    }
  }
  const T *storage(int form) const {
    return form == QST_MV_FACTOR_FULL ? full.data() : form == QST_MV_FACTOR_PACKED ? packed.data() : diagonal.data();
  }
  T at(int form, int i, int k) const { return form == QST_MV_FACTOR_DIAGONAL && k != i ? T(0) : full[size_t(i) * d + k]; }
};

// The calls a draw of kVectors vectors is split into: calls of k vectors
// (the last one shorter), and calls of 1, 2, 3, 5, 7, ... vectors.
constexpr int kVectors = 120;
std::vector<std::vector<int>> splits() {
  std::vector<std::vector<int>> out;
  for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 100}) {
    std::vector<int> calls;
    for (int done = 0; done < kVectors; done += k) calls.push_back(std::min(k, kVectors - done));
    out.push_back(calls);
  }
  std::vector<int> primes;
  int done = 0;
  for (int k : {1, 2, 3, 5, 7, 11, 13, 17, 19, 23}) primes.push_back(k), done += k;
  primes.push_back(kVectors - done);
  out.push_back(primes);
  return out;
}

// What the draws of one precision showed, for the summary.
struct Tally {
  long coordinates = 0, differing = 0;  // split calls against the one call
  long oneUlp = 0;                      // of those, by one unit in the last place
  std::map<int, std::pair<long, long>> byCall;  // the same by the splits' call size
  double farthest = 0;                  // |split - one call| / (u sum)
  double worst = 0;                     // |x - exact| / (u sum), any call
};

// One draw of the configuration in one call and in every split; each value
// within the bound of the exact a + L z, and the split calls equal to the
// one call where `same` says so.
template <class T>
void check(int id, int method, int form, int d, bool same, Tally &tally) {
  constexpr double u = std::is_same_v<T, double> ? 0x1p-53 : 0x1p-24;
  const Factor<T> f(d);
  const unsigned seed = 9;
  StreamPtr s = new_stream(id, {seed});
  const size_t count = size_t(kVectors) * d;
  std::vector<T> z(count), whole(count), split(count);
  {
    QstStreamState *c = nullptr;
    ASSERT_EQ(__qstCopyStream(&c, s.get()), 0);
    StreamPtr copy(c);
    ASSERT_EQ(gaussian<T>(method, copy.get(), int(count), z.data()), 0);
  }
  // The exact vectors, and the bound of each coordinate: a sum of d
  // products and the mean rounded in any order, fused or not, is within
  // gamma_(d+1) = (d + 1) u / (1 - (d + 1) u) of |a_i| + sum |L_ik z_k|.
  std::vector<__float128> exact(count);
  std::vector<double> bound(count), size(count);
  for (int j = 0; j < kVectors; ++j)
    for (int i = 0; i < d; ++i) {
      __float128 x = f.mean[i], m = f.mean[i] < 0 ? -(__float128)f.mean[i] : (__float128)f.mean[i];
      for (int k = 0; k <= i; ++k) {
        const __float128 p = (__float128)f.at(form, i, k) * z[size_t(j) * d + k];
        x += p;
        m += p < 0 ? -p : p;
      }
      exact[size_t(j) * d + i] = x;
      size[size_t(j) * d + i] = double(m);
      bound[size_t(j) * d + i] = double(m) * ((d + 1) * u / (1 - (d + 1) * u));
    }
  auto draw = [&](const std::vector<int> &calls, std::vector<T> &out) {
    QstStreamState *c = nullptr;
    ASSERT_EQ(__qstCopyStream(&c, s.get()), 0);
    StreamPtr copy(c);
    size_t at = 0;
    for (int n : calls) {
      ASSERT_EQ(mv<T>(method, copy.get(), n, out.data() + at, d, form, f.mean.data(), f.storage(form)), 0);
      at += size_t(n) * d;
    }
  };
  auto near_exact = [&](const std::vector<T> &got, const char *what) {
    for (size_t e = 0; e < count; ++e) {
      const __float128 diff = (__float128)got[e] - exact[e];
      const double err = double(diff < 0 ? -diff : diff);
      tally.worst = std::max(tally.worst, err / (u * size[e]));
      ASSERT_LE(err, bound[e]) << what << ": vector " << e / d << ", coordinate " << e % d << " is " << got[e]
                               << ", the exact value " << double(exact[e]);
    }
  };
  draw({kVectors}, whole);
  near_exact(whole, "one call");
  for (const std::vector<int> &calls : splits()) {
    draw(calls, split);
    near_exact(split, ("calls of " + std::to_string(calls[0])).c_str());
    auto &[byCount, byDiffering] = tally.byCall[calls.size() > 1 && calls[1] == 2 && calls[0] == 1 ? 0 : calls[0]];
    for (size_t e = 0; e < count; ++e) {
      ++tally.coordinates, ++byCount;
      if (std::memcmp(&split[e], &whole[e], sizeof(T)) == 0) continue;
      ++tally.differing, ++byDiffering;
      const T larger = std::max(std::fabs(split[e]), std::fabs(whole[e]));
      tally.oneUlp += std::fabs(split[e] - whole[e]) <= std::nextafter(larger, T(INFINITY)) - larger;
      tally.farthest = std::max(tally.farthest, std::fabs(double(split[e]) - double(whole[e])) / (u * size[e]));
      ASSERT_FALSE(same) << "calls of " << calls[0] << ": vector " << e / d << ", coordinate " << e % d << " is "
                         << split[e] << " against " << whole[e] << " in one call";
    }
  }
}

const char *form_name(int form) {
  return form == QST_MV_FACTOR_FULL ? "full" : form == QST_MV_FACTOR_PACKED ? "packed" : "diagonal";
}

// Dimensions 2 to 8, and 11 (the other host multiply of the full form);
// the diagonal factor keeps every bit in split calls, the triangular ones
// are held to the bound.
template <class T>
void check_all(const char *precision) {
  for (int form : {QST_MV_FACTOR_FULL, QST_MV_FACTOR_PACKED, QST_MV_FACTOR_DIAGONAL}) {
    Tally low, high;  // dimensions 2 and 3; from 4 on
    for (int d : {2, 3, 4, 5, 6, 7, 8, 11})
      for (int id : {QST_BRNG_MT19937, QST_BRNG_PHILOX4X32X10})
        for (int method : {QST_GAUSSIAN_ONE_PER_PAIR, QST_GAUSSIAN_TWO_PER_PAIR, QST_GAUSSIAN_INVERSE}) {
          SCOPED_TRACE(std::string(precision) + ", " + form_name(form) + " factor, dimension " + std::to_string(d) +
                       ", generator " + std::to_string(id) + ", method " + std::to_string(method));
          check<T>(id, method, form, d, form == QST_MV_FACTOR_DIAGONAL, d <= 3 ? low : high);
          if (testing::Test::HasFatalFailure()) return;
        }
    for (const auto &[dims, t] : {std::pair{"2-3", low}, std::pair{"4-8, 11", high}}) {
      std::string calls;
      for (const auto &[k, c] : t.byCall)
        if (t.differing) calls += (k ? std::to_string(k) : std::string("1, 2, 3, 5, ...")) + ": " +
                                  std::to_string(100.0 * double(c.second) / double(c.first)).substr(0, 4) + "%; ";
      std::printf("%s %s, %s factor, dimensions %s: %ld of %ld coordinates differ from the one call's "
                  "(%.2f%%; %sby call size), %ld by one ulp, by up to %.2f u of |a_i| + sum |L_ik z_k|; "
                  "worst error %.2f u\n",
                  CVN_TEST_BUILD, precision, form_name(form), dims, t.differing, t.coordinates,
                  100.0 * double(t.differing) / double(t.coordinates), calls.c_str(), t.oneUlp, t.farthest,
                  t.worst);
    }
  }
}

TEST(GaussianMV, SplitCallsStayWithinTheBoundOfTheExactProduct) {
  check_all<double>("doubles");
  check_all<float>("floats");
}

}  // namespace
}  // namespace cvn::test
