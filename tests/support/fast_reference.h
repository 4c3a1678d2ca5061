// Fast references of the one-argument vector functions, for the measuring
// tool's first look at every argument: for floats the C library's double
// functions (or short methods of their own in double where it has none),
// for doubles its long double ones (x87, 64 bits).  At a float argument a
// double value errs by a few units of 2^-53, below 2^-28 of a float ulp; a
// long double one by a few units of 2^-64, 2^-9 of a double ulp.  They rank
// the arguments: the tool measures every argument that comes within a
// margin of a kernel's largest error so far, and every one whose value
// they cannot rank, against MPFR (support/ulp.h), which alone gives the
// reported figures.
#pragma once

#include <array>
#include <string>

#include "support/ulp.h"

namespace cvn::test {

struct FastReference {
  double (*single)(double x);                   // for float arguments
  long double (*twofold)(long double x);        // for double arguments; nullptr: MPFR alone
  // Arguments where the fast reference is not to be trusted (the negative
  // zeros of lgamma, the tail of Phi in double): MPFR there.  nullptr: none.
  bool (*mpfr_only)(double x, Elem elem) = nullptr;
  // Whether a zero it gives is the exact value: the reductions of sinpi,
  // cospi, sind and the others are exact, so they give 0 exactly where the
  // function is 0 (and nowhere else).  A kernel's zero there has no error.
  bool exact_zeros = false;
};

// The reference of the function named as in the tables ("sLn", "dSind"),
// or nullptr where there is none.
const FastReference *fast_reference(const std::string &name);

// The references of the two results of a two-result function ("sSinCos":
// the sine's and the cosine's; "cCIS": the cosine's and the sine's), or
// nullptrs where there are none.
std::array<const FastReference *, 2> fast_references_of_two(const std::string &name);

// Whether a fast value can stand for the exact one: finite, non-zero and
// finite in the element type.  Elsewhere zeros, infinities and the
// overflow threshold decide, and MPFR does.
bool ranks(double exact, Elem elem);
bool ranks(long double exact, Elem elem);

// The reciprocal of the ulp that ulp_error (support/ulp.h) measures in at
// a value that ranks (at `floor` where that is larger), so that
// |computed - exact| times it is the error in ulps; at a power of two, the
// ulp below it, since the exact value may lie just under it.
double inverse_ulp(double exact, Elem elem, double floor = 0);
long double inverse_ulp(long double exact, Elem elem, double floor = 0);

}  // namespace cvn::test
