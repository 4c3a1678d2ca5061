// The host's BLAS and LAPACK wrappers against plain loops, the packed
// triangular multiply against the full one, and the tridiagonal solvers
// against a dense solve.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "cvn_core.h"
#include "support/host_hooks.h"

namespace {

// Inputs come from fixed seeds or literals, so a failure repeats with the same numbers. Library
// results are held against long double loops, a dense elimination, or the same product taken by
// another route. Matrices handed to the library are column-major, while the dense reference solver
// stores its matrix by rows. Factor and solve routines overwrite their arguments, so tests that
// need the original values keep a copy or build the inputs again. Forced failures are switched on
// only after the normal result has been computed, and lifted before the next normal call.
std::vector<double> random_matrix(int rows, int cols, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> m((size_t)rows * cols);
  for (double &x : m) x = u(rng);
  return m;
}

TEST(Blas, GemmAndSyrkMatchLoops) {
  const int m = 5, n = 4, k = 3;
  auto a = random_matrix(m, k, 1), b = random_matrix(k, n, 2);
  std::vector<double> c(m * n, 0.0);
  const double one = 1, zero = 0;
  cvn_blas_dgemm("N", "N", &m, &n, &k, &one, a.data(), &m, b.data(), &k, &zero, c.data(), &m);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      long double s = 0;
      for (int l = 0; l < k; ++l) s += (long double)a[i + l * m] * b[l + j * k];
      // With entries of magnitude at most 1 and three products, a sum stays within 3, so 1e-14
      // leaves room for double rounding but not for a wrong term.
      EXPECT_NEAR(c[i + j * m], (double)s, 1e-14);
    }
  std::vector<double> s(m * m, 0.0);
  // Form "U" fills the upper triangle only, so the check below starts at j = i and says nothing
  // about the entries under the diagonal.
  cvn_blas_xdsyrk("U", "N", &m, &k, &one, a.data(), &m, &zero, s.data(), &m);
  for (int i = 0; i < m; ++i)
    for (int j = i; j < m; ++j) {
      long double t = 0;
      for (int l = 0; l < k; ++l) t += (long double)a[i + l * m] * a[j + l * m];
      EXPECT_NEAR(s[i + j * m], (double)t, 1e-14);
    }
}

// Also when there is no room to unpack the triangle (the product is then
// taken from the packed triangle itself) or no OpenBLAS buffer.
TEST(Blas, PackedTriangularMultiplyEqualsFullOne) {
  for (const char *uplo : {"U", "L"})
    for (const char *side : {"L", "R"})
      for (const char *trans : {"N", "T"})
        for (const char *diag : {"N", "U"})
          for (const int room : {0, 1, 2}) {  // all, none to unpack, no buffer
            const bool noRoom = room > 0;
            // The triangle's order follows the side it multiplies from: 4 on the left, 3 on the
            // right. The extra row in ldb is padding that neither product may touch.
            const int m = 4, n = 3, k = (*side == 'L') ? m : n, ldb = m + 1;
            auto full = random_matrix(k, k, 3);
            std::vector<double> packed;
            // Packing goes column by column through the chosen triangle. For k = 3 and "U" the
            // order is (0,0), (0,1), (1,1), (0,2), (1,2), (2,2), six values in place of nine.
            for (int j = 0; j < k; ++j)
              for (int i = (*uplo == 'U' ? 0 : j); i <= (*uplo == 'U' ? j : k - 1); ++i)
                packed.push_back(full[i + j * k]);
            auto b1 = random_matrix(ldb, n, 4), b2 = b1;
            const double alpha = 0.5;
            cvn_blas_dtrmm(side, uplo, trans, diag, &m, &n, &alpha, full.data(), &k, b1.data(), &ldb);
            {
              // The reference product above has already run, so the failure reaches only the
              // packed routine. Room 1 makes the first allocation in this block fail; room 2
              // refuses the buffers instead.
              const cvn::test::FailAllocation fail(room == 1 ? 1 : 0);
              if (room == 2) cvn_core_test_refuse_blas_buffers(1);
              cvn_blas4xel_dptrmm(side, uplo, trans, diag, &m, &n, &alpha, packed.data(), b2.data(), &ldb);
              // Lifted in every case, since the next round's reference product has to run with its
              // buffers.
              cvn_core_test_refuse_blas_buffers(0);
            }
            // The loop runs over ldb * n entries, padding row included, so a write outside the 4 x
            // 3 block shows as a difference. With full room the results must agree within four
            // units in the last place; the other routes may sum in another order and get an
            // absolute tolerance.
            for (int i = 0; i < ldb * n; ++i) {
              if (noRoom)
                EXPECT_NEAR(b1[i], b2[i], 1e-14) << uplo << side << trans << diag << " without room " << room;
              else
                EXPECT_DOUBLE_EQ(b1[i], b2[i]) << uplo << side << trans << diag;
            }
          }
}

TEST(Lapack, CholeskyOfASymmetricPositiveMatrix) {
  const int n = 3, lda = 3;
  std::vector<double> a = {4, 2, 0.4, 2, 5, 1, 0.4, 1, 3};  // column-major, symmetric
  const auto original = a;
  // Starting from -1 means that the 0 expected below must have been written by the routine.
  int info = -1;
  cvn_lapack_dpotrf("L", &n, a.data(), &lda, &info);
  ASSERT_EQ(info, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      // Only entries on or below the diagonal are read, because the upper triangle still holds the
      // input and not the factor. For (1,0): the factor's first column starts 2, 1, and 1 * 2
      // gives back the original 2.
      for (int l = 0; l <= j; ++l) s += a[i + l * n] * a[j + l * n];
      EXPECT_NEAR(s, original[i + j * n], 1e-14);
    }
}

// Without an OpenBLAS buffer (none mapped and no room for one) the products
// are taken by loops, in every form, and equal OpenBLAS's to rounding; each
// LAPACK routine reports CVN_LAPACK_INFO_NO_MEMORY and leaves its arrays.
TEST(Blas, WithoutABufferProductsByLoopsAndLapackRefuses) {
  const int m = 5, n = 4, ld = 7;  // leading dimensions beyond the orders
  const int64_t m64 = m, n64 = n, ld64 = ld;
  const double alpha = 0.75;
  // Each product writes into c (ld x 7), with beta 0 (c not read: a NaN
  // there does not show where the product is written) or 0.5.
  std::vector<std::function<void(const char *, const char *, double, const double *, const double *, double *)>>
      forms = {
          [&](const char *x, const char *y, double beta, const double *a, const double *b, double *c) {
            cvn_blas_dgemm(x, y, &m, &n, &n, &alpha, a, &ld, b, &ld, &beta, c, &ld);
          },
          [&](const char *x, const char *y, double beta, const double *a, const double *b, double *c) {
            cvn_blas64_dgemm(x, y, &m64, &n64, &n64, &alpha, a, &ld64, b, &ld64, &beta, c, &ld64);
          },
          [&](const char *x, const char *y, double beta, const double *a, const double *, double *c) {
            // The rank-k update takes the triangle first and the transposition second, so x and y
            // change places here.
            cvn_blas_dsyrk(y, x, &m, &n, &alpha, a, &ld, &beta, c, &ld);
          },
          [&](const char *x, const char *y, double beta, const double *a, const double *, double *c) {
            cvn_blas64_dsyrk(y, x, &m64, &n64, &alpha, a, &ld64, &beta, c, &ld64);
          },
          [&](const char *x, const char *y, double beta, const double *a, const double *b, double *c) {
            // This product has no transposition, so x picks the side instead: "N" becomes left and
            // "T" right.
            cvn_blas_xdsymm(*x == 'N' ? "L" : "R", y, &m, &n, &alpha, a, &ld, b, &ld, &beta, c, &ld);
          },
          [&](const char *x, const char *y, double beta, const double *a, const double *b, double *c) {
            cvn_blas64_xdsymm(*x == 'N' ? "L" : "R", y, &m64, &n64, &alpha, a, &ld64, b, &ld64, &beta, c, &ld64);
          },
          [&](const char *x, const char *y, double, const double *a, const double *, double *c) {
            // The triangular product works in place, so the four calls run one after another on
            // the same c and each starts from the previous result. b and beta are not used. This
            // form must stay last in the list, because the NaN step below recognises it by its
            // position.
            for (const char *side : {"L", "R"})
              for (const char *diag : {"N", "U"}) cvn_blas_dtrmm(side, y, x, diag, &m, &n, &alpha, a, &ld, c, &ld);
          },
      };
  // Seven columns of length ld give 49 entries, enough for either side and either transposition,
  // where the larger order is 5.
  const auto a = random_matrix(ld, 7, 5), b = random_matrix(ld, 7, 6);
  for (size_t f = 0; f < forms.size(); ++f)
    for (const char *x : {"N", "T"})
      for (const char *y : {"U", "L"})
        for (const double beta : {0.0, 0.5}) {
          auto c0 = random_matrix(ld, 7, 7);
          // Entry 1 is row 1 of column 0. A full product or a lower triangle overwrites it, while
          // an upper triangle leaves the NaN in place.
          if (beta == 0 && f + 1 < forms.size()) c0[1] = NAN;  // trmm has no beta
          auto c1 = c0;
          const char *ty = f < 2 ? (*y == 'U' ? "N" : "T") : y;  // gemm: the second operand's form
          forms[f](x, ty, beta, a.data(), b.data(), c0.data());
          {
            // Its scope ends before the comparison, so the next round's reference call has buffers
            // again.
            const cvn::test::RefuseBlasBuffers refuse;
            forms[f](x, ty, beta, a.data(), b.data(), c1.data());
          }
          // Rows 5 and 6 of each column and the unused triangle are compared too, so a stray write
          // by the loops is caught. A NaN fails the difference test, hence the second condition
          // that accepts it when both results hold one.
          for (size_t i = 0; i < c0.size(); ++i)
            ASSERT_TRUE(std::fabs(c1[i] - c0[i]) <= 1e-14 || (std::isnan(c0[i]) && std::isnan(c1[i])))
                << "form " << f << " " << x << y << " beta " << beta << " at " << i << ": " << c1[i] << " " << c0[i];
        }
  // LAPACK: refused, the matrix as it was.
  std::vector<double> spd = {4, 2, 0.4, 2, 5, 1, 0.4, 1, 3};
  const auto kept = spd;
  const int three = 3, lwork = 64;
  const int64_t three64 = 3, lwork64 = 64;
  // The workspaces are larger than order 3 needs, so a short workspace cannot be the reason for a
  // nonzero info.
  std::vector<double> w(3), work(64), z(9);
  std::vector<int> iwork(64);
  std::vector<int64_t> iwork64(64);
  // Each returns its info.
  const std::vector<std::function<int64_t()>> routines = {
      [&] { int i = 0; cvn_lapack_dpotrf("L", &three, spd.data(), &three, &i); return (int64_t)i; },
      [&] { int i = 0; cvn_lapack_dpotri("L", &three, spd.data(), &three, &i); return (int64_t)i; },
      [&] { int i = 0; cvn_lapack_dtrtri("L", "N", &three, spd.data(), &three, &i); return (int64_t)i; },
      [&] {
        int i = 0;
        cvn_lapack_dsyev("V", "U", &three, spd.data(), &three, w.data(), work.data(), &lwork, &i);
        return (int64_t)i;
      },
      [&] {
        int i = 0, li = 64;
        // The packed routine reads only the first six entries of spd as its triangle. Their values
        // do not matter here, since the call is expected to be refused.
        cvn_lapack_dspevd("V", "U", &three, spd.data(), w.data(), z.data(), &three, work.data(), &lwork,
                          iwork.data(), &li, &i);
        return (int64_t)i;
      },
      [&] { int64_t i = 0; cvn_lapack64_dpotrf("L", &three64, spd.data(), &three64, &i); return i; },
      [&] { int64_t i = 0; cvn_lapack64_dpotri("L", &three64, spd.data(), &three64, &i); return i; },
      [&] {
        int64_t i = 0;
        cvn_lapack64_dsyev("V", "U", &three64, spd.data(), &three64, w.data(), work.data(), &lwork64, &i);
        return i;
      },
      [&] {
        int64_t i = 0, li = 64;
        cvn_lapack64_dspevd("V", "U", &three64, spd.data(), w.data(), z.data(), &three64, work.data(), &lwork64,
                            iwork64.data(), &li, &i);
        return i;
      },
  };

  // Stays in force to the end of the test, over all the routines called below.
  const cvn::test::RefuseBlasBuffers refuse;
  for (size_t r = 0; r < routines.size(); ++r) {
    EXPECT_EQ(routines[r](), CVN_LAPACK_INFO_NO_MEMORY) << "routine " << r;
    // The routines share spd, so it is compared after each call; checking once at the end would
    // not tell which of them had changed it.
    EXPECT_EQ(spd, kept) << "routine " << r;
  }
}

// Dense Gaussian elimination with partial pivoting in long double.
std::vector<long double> dense_solve(std::vector<long double> a, std::vector<long double> b,
                                     int n) {
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
    // Whole rows are exchanged together with their right-hand sides. When p equals c the swap
    // changes nothing.
    for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[p * n + k]);
    std::swap(b[c], b[p]);
    for (int r = c + 1; r < n; ++r) {
      // The factor is taken before the inner loop, whose first step overwrites a[r * n + c]. The
      // matrix must be nonsingular, as a zero pivot is not checked for.
      long double f = a[r * n + c] / a[c * n + c];
      for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  // Runs from the last row up, so that b[k] for k > r already holds solution values when row r
  // uses them.
  for (int r = n - 1; r >= 0; --r) {
    for (int k = r + 1; k < n; ++k) b[r] -= a[r * n + k] * b[k];
    b[r] /= a[r * n + r];
  }
  return b;
}

// Keeps the three diagonals of a random system, with size at least 1; for size 1 the off-diagonals
// are empty.
struct Tridiagonal {
  int64_t n;
  std::vector<double> dl, d, du;
  explicit Tridiagonal(int64_t size, unsigned seed) : n(size), dl(size - 1), d(size), du(size - 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    for (auto &x : dl) x = u(rng);
    for (auto &x : du) x = u(rng);
    // The diagonal lies between 2 and 4, while the two neighbours in a row add up to at most 2 in
    // magnitude, so elimination without row exchanges meets no zero pivot.
    for (auto &x : d) x = 3 + u(rng);  // diagonally dominant
  }
  std::vector<long double> solve_dense(const std::vector<double> &b, bool transposed) const {
    std::vector<long double> a((size_t)n * n, 0.0L), rhs(b.begin(), b.end());
    for (int64_t i = 0; i < n; ++i) {
      a[i * n + i] = d[i];
      if (i + 1 < n) {
        // row i, column i+1 holds du; row i+1, column i holds dl
        a[i * n + i + 1] = transposed ? dl[i] : du[i];
        // Transposing only swaps the roles of dl and du, so the same loop builds both matrices.
        a[(i + 1) * n + i] = transposed ? du[i] : dl[i];
      }
    }
    return dense_solve(a, rhs, (int)n);
  }
};

// Sizes whose two elimination halves meet in every way (even, odd, one or
// two rows), transposed too; five columns (a block of four and one).
TEST(Tridiagonal, FactorAndSolveMatchDenseSolve) {
  for (int64_t n : {1, 2, 3, 4, 5, 6, 17}) {
    Tridiagonal t(n, 5);
    const int64_t nrhs = 5;
    auto b = random_matrix((int)n, (int)nrhs, 6);
    // The factorisation overwrites its arrays. Copies are passed so that t keeps the original
    // matrix for the dense solve and for the later calls.
    std::vector<double> dl = t.dl, d = t.d, du = t.du;
    int64_t info = -1;
    ddttrfb_4dfl(&n, dl.data(), d.data(), du.data(), &info);
    ASSERT_EQ(info, 0);
    for (const char *trans : {"N", "T"}) {
      auto x = b;
      ddttrsb_4dfl(trans, &n, &nrhs, dl.data(), d.data(), du.data(), x.data(), &n, &info);
      ASSERT_EQ(info, 0);
      for (int64_t col = 0; col < nrhs; ++col) {
        std::vector<double> column(b.begin() + col * n, b.begin() + (col + 1) * n);
        auto expected = t.solve_dense(column, *trans == 'T');
        for (int64_t i = 0; i < n; ++i)
          EXPECT_NEAR(x[col * n + i], (double)expected[i], 1e-13) << n << trans << i;
      }
    }
    // Factor and solve at once: the bits of the two calls; one column alone:
    // the bits it has among others.
    auto y = b, alone = b;
    std::vector<double> dl2 = t.dl, d2 = t.d, du2 = t.du;
    ddtsvb_4dfl(&n, &nrhs, dl2.data(), d2.data(), du2.data(), y.data(), &n, &info);
    ASSERT_EQ(info, 0);
    auto x = b;
    ddttrsb_4dfl("N", &n, &nrhs, dl.data(), d.data(), du.data(), x.data(), &n, &info);
    // Exact equality, not a tolerance: both routes must carry out the same arithmetic.
    EXPECT_EQ(y, x);
    const int64_t one = 1;
    // Column 2 is solved in its own place inside a copy of b, so the range compared below has the
    // same offsets in both arrays.
    ddttrsb_4dfl("N", &n, &one, dl.data(), d.data(), du.data(), alone.data() + 2 * n, &n, &info);
    EXPECT_TRUE(std::equal(x.begin() + 2 * n, x.begin() + 3 * n, alone.begin() + 2 * n)) << n;
    // One column factored and solved at once (the forward half on the way).
    std::vector<double> dl3 = t.dl, d3 = t.d, du3 = t.du, z(b.begin(), b.begin() + n);
    ddtsvb_4dfl(&n, &one, dl3.data(), d3.data(), du3.data(), z.data(), &n, &info);
    ASSERT_EQ(info, 0);
    EXPECT_TRUE(std::equal(z.begin(), z.end(), x.begin())) << n;
    // The diagonal left by the combined call must also match the separately computed factor bit
    // for bit.
    EXPECT_EQ(d3, d);
  }
}

// A zero pivot is reported by its row in either half and in the middle.
TEST(Tridiagonal, ZeroPivots) {
  struct Case {
    int64_t n, row;  // the diagonal entry set to 0 (its pivot is that entry)
  } cases[] = {{6, 0}, {6, 5}, {7, 6}, {5, 0}, {5, 2}, {1, 0}};
  for (const Case &c : cases) {
    // With zero off-diagonals elimination changes nothing, so the zero entry itself becomes the
    // pivot. For {5, 2} the diagonal is 2 2 0 2 2 and info must be 3, counted from one. A size of
    // 1 still gets off-diagonal arrays of one element.
    std::vector<double> dl(c.n - 1 > 0 ? c.n - 1 : 1, 0.0), d(c.n, 2.0), du(dl.size(), 0.0);
    d[c.row] = 0.0;
    int64_t n = c.n, info = 0;
    ddttrfb_4dfl(&n, dl.data(), d.data(), du.data(), &info);
    EXPECT_EQ(info, c.row + 1) << c.n << " " << c.row;
  }
}

TEST(Tridiagonal, SinglePrecisionAndErrors) {
  int64_t n = 6, info = 0;
  std::vector<float> dl(5, 1.0f), d(6, 4.0f), du(5, 1.0f), b(6, 6.0f);
  const int64_t nrhs = 1;
  sdtsvb_4dfl(&n, &nrhs, dl.data(), d.data(), du.data(), b.data(), &n, &info);
  ASSERT_EQ(info, 0);
  // Residual of the original system (rows 1 4 1, right-hand side 6).
  for (int i = 0; i < 6; ++i) {
    // The solver has overwritten the diagonals, so the residual uses the literal coefficients. The
    // first and last rows lack a neighbour, which counts as 0.
    const float left = i > 0 ? b[i - 1] : 0.0f, right = i < 5 ? b[i + 1] : 0.0f;
    EXPECT_NEAR(left + 4.0f * b[i] + right, 6.0f, 1e-5f) << i;
  }
  // The matrix with rows 0 1 and 1 0 has an inverse, yet the expected info is 1: the factorisation
  // does not exchange rows to get past a zero pivot.
  std::vector<double> zl(1, 1.0), zd(2, 0.0), zu(1, 1.0);
  int64_t two = 2;
  ddttrfb_4dfl(&two, zl.data(), zd.data(), zu.data(), &info);
  EXPECT_EQ(info, 1);  // zero first pivot
  // The leading dimension is the eighth argument and must be at least the order 2, so 1 is
  // reported as -8. The unknown form in the next call is the first argument, giving -1.
  int64_t bad_ld = 1;
  std::vector<double> bb(2);
  ddttrsb_4dfl("N", &two, &nrhs, zl.data(), zd.data(), zu.data(), bb.data(), &bad_ld, &info);
  EXPECT_EQ(info, -8);
  ddttrsb_4dfl("X", &two, &nrhs, zl.data(), zd.data(), zu.data(), bb.data(), &two, &info);
  EXPECT_EQ(info, -1);
}

TEST(Tridiagonal, ConcurrentSolvesShareOneFactorisation) {
  int64_t n = 200, info = 0;
  Tridiagonal t(n, 9);
  // Factors t in place; from here on its arrays hold the factors that all the threads read.
  ddttrfb_4dfl(&n, t.dl.data(), t.d.data(), t.du.data(), &info);
  ASSERT_EQ(info, 0);
  auto b = random_matrix((int)n, 1, 10);
  std::vector<double> reference = b;
  const int64_t one = 1;
  ddttrsb_4dfl("N", &n, &one, t.dl.data(), t.d.data(), t.du.data(), reference.data(), &n, &info);
  // Sized before the threads start and not resized while they run, so the reference each thread
  // holds to its own element stays valid and no two threads write the same one.
  std::vector<std::vector<double>> results(8, b);
  std::vector<std::thread> threads;
  for (auto &x : results)
    threads.emplace_back([&] {
      int64_t inf;
      for (int rep = 0; rep < 200; ++rep) {
        // A fresh right-hand side for each repetition, since the solve overwrites it with the
        // solution.
        auto y = b;
        ddttrsb_4dfl("N", &n, &one, t.dl.data(), t.d.data(), t.du.data(), y.data(), &n, &inf);
        x = y;
      }
    });
  for (auto &th : threads) th.join();
  // Compared bit for bit with the solve made alone, so interference between threads would show
  // even in the last digit.
  for (auto &x : results) EXPECT_EQ(x, reference);
}

}  // namespace
