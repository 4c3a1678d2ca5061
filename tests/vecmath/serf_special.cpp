// Special values, thresholds and statuses of the single-precision
// error-function kernels (the harness is edge_cases.h), among ordinary
// arguments 0.5.  Where a value is not exact, the accuracy tests hold the
// kernels to their bounds.
#include <gtest/gtest.h>

#include <vector>

#include "edge_cases.h"

namespace cvn::test {
namespace {

// Builds a list of edge cases for seven error-function kernels at run time and passes it to the
// harness in one test. Rows for sErf, sErfc, sCdfNorm, sErfcx and sErfInv go into the list as
// written. Rows for sErfcInv and sCdfNormInv first pass through a helper that turns each into
// three, because the outcome or the reported name can depend on the build and the call form. A
// last pass sets the filler argument on the finished list, so it has to come after every
// insertion.
constexpr unsigned LAHA = LA | HA;

// The compatible build's strided sErfcInv and sCdfNormInv report under
// names of their own, and its unit-stride ones read no mode: a case that
// reports, or that depends on the denormal field, is run as three, for
// the AVX2 build, the compatible unit-stride kernel (its own `unit` case)
// and the compatible strided kernel.
void split_compatible(std::vector<Case> &out, const Case &c, const char *strided_name,
                      const Case *unit = nullptr) {
  // All three start as full copies, so the input, mode, slots and flags of c carry over unless a
  // unit case replaces them for the compatible unit-stride kernel. Whatever builds c or the unit
  // case named is overwritten below, so a row restricted to one build can't be passed through
  // here.
  Case avx2 = c, cmpt_unit = unit ? *unit : c, cmpt_strided = c;
  // The forms of c are left alone here, so one row covers the AVX2 build in each form that c
  // allows.
  avx2.builds = AVX2;
  cmpt_unit.builds = CMPT;
  // Without this the unit row would also be run on the strided kernel, where a flush case expects
  // a different result.
  cmpt_unit.forms = UNIT;
  cmpt_strided.builds = CMPT;
  cmpt_strided.forms = STRIDED;
  // The strided kernel's own name is expected only where a report is due. A row with status 0,
  // such as sErfcInv at 1, gets a null name, while the row at 0, with status 2, gets the name
  // passed in. The choice follows the status of c and not that of the unit case.
  cmpt_strided.name = c.status ? strided_name : nullptr;
  out.insert(out.end(), {avx2, cmpt_unit, cmpt_strided});
}

// Starts with the rows that need no splitting, then appends the split rows of sErfcInv and
// sCdfNormInv from local tables. A new row for either of those two belongs in its table and not in
// the initial list, or it would miss the separate report name of the compatible strided kernel.
std::vector<Case> cases() {
  // clang-format off
  std::vector<Case> out = {
    // erf: no status, saturation at +-1 from 3.9296875 (HA, LA) and x^2 >= 6.72832 (EP).
    {"sErf", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sErf", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sErf", 0x7F800000, Expect::bits, 0x3F800000, 0, 0},
    {"sErf", 0xFF800000, Expect::bits, 0xBF800000, 0, 0},
    {"sErf", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sErf", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sErf", 0x407B8000, Expect::bits, 0x3F800000, 0, 0, 0, LAHA},     // 3.9296875
    {"sErf", 0xC07B8000, Expect::bits, 0xBF800000, 0, 0, 0, LAHA},
    {"sErf", 0x407B7FFF, Expect::normal, 0, 0, 0, 0, LAHA},
    {"sErf", 0x40300000, Expect::bits, 0x3F800000, 0, 0, 0, EP, AVX2}, // 2.75
    {"sErf", 0x00000001, Expect::subnormal, 0, 0, UE},
    {"sErf", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sErf", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH},

    // erfc: underflow reported from 0x4120DDFC on; NaN and +Inf quietly.
    {"sErfc", 0x00000000, Expect::bits, 0x3F800000, 0, 0},
    {"sErfc", 0x80000000, Expect::bits, 0x3F800000, 0, 0},
    {"sErfc", 0x00000001, Expect::bits, 0x3F800000, 0, 0},
    {"sErfc", 0xFF800000, Expect::bits, 0x40000000, 0, 0},
    {"sErfc", 0xC0800000, Expect::bits, 0x40000000, 0, 0},             // -4
    {"sErfc", 0x7F800000, Expect::bits, 0x00000000, 0, 0},
    {"sErfc", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sErfc", 0x7F812345, Expect::bits, 0x7FC12345, 0, IE},
    {"sErfc", 0x4120DDFB, Expect::bits, 0x00000001, 0, UE},
    {"sErfc", 0x4120DDFB, Expect::bits, 0x00000000, 0, UE, FLUSH},
    {"sErfc", 0x4120DDFC, Expect::bits, 0x00000000, 4, UE},
    {"sErfc", 0x41A00000, Expect::bits, 0x00000000, 4, UE},             // 20
    {"sErfc", 0x7F7FFFFF, Expect::bits, 0x00000000, 4, UE},
    {"sErfc", 0x4120D000, Expect::bits, 0x00000000, 0, 0, 0, HA | EP},  // the last rows: 0
    {"sErfc", 0x4120D000, Expect::bits, 0x00000001, 0, UE, 0, LA, AVX2},
    {"sErfc", 0x41180000, Expect::subnormal, 0, 0, UE},                 // 9.5
    {"sErfc", 0x41180000, Expect::bits, 0x00000000, 0, UE, FLUSH},

    // Phi: underflow reported below -14.170185089111328.
    {"sCdfNorm", 0x00000000, Expect::bits, 0x3F000000, 0, 0},
    {"sCdfNorm", 0x80000000, Expect::bits, 0x3F000000, 0, 0},
    {"sCdfNorm", 0x7F800000, Expect::bits, 0x3F800000, 0, 0},
    {"sCdfNorm", 0x40B00000, Expect::bits, 0x3F800000, 0, 0},           // 5.5
    {"sCdfNorm", 0xFF800000, Expect::bits, 0x00000000, 0, 0},
    {"sCdfNorm", 0xFFC12345, Expect::bits, 0xFFC12345, 0, 0},
    {"sCdfNorm", 0xC162B914, Expect::bits, 0x00000001, 0, UE},
    {"sCdfNorm", 0xC162B915, Expect::bits, 0x00000000, 4, UE},
    {"sCdfNorm", 0xC1A00000, Expect::bits, 0x00000000, 4, UE},          // -20
    {"sCdfNorm", 0xFF7FFFFF, Expect::bits, 0x00000000, 4, UE},
    {"sCdfNorm", 0xC162B000, Expect::bits, 0x00000000, 0, UE, 0, HA},   // the last row: 0
    {"sCdfNorm", 0xC162B000, Expect::bits, 0x00000000, 0, 0, 0, LA, AVX2},  // (0, 0) in LA
    {"sCdfNorm", 0xC162B000, Expect::bits, 0x00000001, 0, UE, 0, EP, AVX2},
    {"sCdfNorm", 0xC1628000, Expect::bits, 0x00000001, 0, UE},          // -14.1640625: row 906
    {"sCdfNorm", 0xC1580000, Expect::subnormal, 0, 0, UE},              // -13.5
    {"sCdfNorm", 0xC1580000, Expect::bits, 0x00000000, 0, UE, FLUSH},

    // erfcx: nothing reported; +Inf from -9.38241482 down.
    {"sErfcx", 0x00000000, Expect::bits, 0x3F800000, 0, ZE},
    {"sErfcx", 0x80000000, Expect::bits, 0x3F800000, 0, ZE},
    {"sErfcx", 0x00000001, Expect::bits, 0x3F800000, 0, 0, 0, ALL, BOTH, OE | UE},
    {"sErfcx", 0x80000001, Expect::bits, 0x3F800000, 0, 0, 0, ALL, BOTH, OE | UE},
    {"sErfcx", 0x00000001, Expect::bits, 0x3F800000, 0, ZE, FLUSH},
    {"sErfcx", 0x7F800000, Expect::bits, 0x00000000, 0, 0},
    {"sErfcx", 0xFF800000, Expect::bits, 0x7F800000, 0, 0},
    {"sErfcx", 0xFFC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sErfcx", 0x7F812345, Expect::bits, 0x7FC12345, 0, IE},
    {"sErfcx", 0xC1161E5F, Expect::bits, 0x7F800000, 0, 0},
    {"sErfcx", 0xC1161E5E, Expect::normal, 0, 0, 0},
    {"sErfcx", 0x5F800000, Expect::normal, 0, 0, 0, 0, ALL, BOTH, UE},  // 2^64: the asymptotic form
    {"sErfcx", 0x7E967699, Expect::subnormal, 0, 0, UE},               // 1e38
    {"sErfcx", 0x7E967699, Expect::bits, 0x00000000, 0, UE, FLUSH},

    // erfinv: +-1 and |x| > 1 reported; the rare-case routine below 2^-24.
    {"sErfInv", 0x00000000, Expect::bits, 0x00000000, 0, 0},
    {"sErfInv", 0x80000000, Expect::bits, 0x80000000, 0, 0},
    {"sErfInv", 0x3F800000, Expect::bits, 0x7F800000, 2, ZE},
    {"sErfInv", 0xBF800000, Expect::bits, 0xFF800000, 2, ZE},
    {"sErfInv", 0x3FC00000, Expect::bits, 0xFFC00000, 1, IE},          // 1.5
    {"sErfInv", 0xBFC00000, Expect::bits, 0xFFC00000, 1, IE},
    {"sErfInv", 0x7F800000, Expect::bits, 0xFFC00000, 1, IE},
    {"sErfInv", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
    {"sErfInv", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sErfInv", 0xFF812345, Expect::bits, 0xFFC12345, 0, IE},
    {"sErfInv", 0x33000000, Expect::bits, 0x32E2DFC5, 0, 0},           // 2^-25: x sqrt(pi)/2
    {"sErfInv", 0xB3000000, Expect::bits, 0xB2E2DFC5, 0, 0},
    {"sErfInv", 0x33800000, Expect::normal, 0, 0, 0},                  // 2^-24: row 0
    {"sErfInv", 0x3F7FFFFF, Expect::normal, 0, 0, 0},
    {"sErfInv", 0xBF7FFFFF, Expect::normal, 0, 0, 0},
    {"sErfInv", 0x00000001, Expect::bits, 0x00000001, 0, UE},
    {"sErfInv", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},
    {"sErfInv", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH},
  };
  // erfcinv: 0, 2 and outside [0, 2] reported; the far tail below 2^-24.
  const Case erfcinv[] = {
    {"sErfcInv", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
    {"sErfcInv", 0x00000000, Expect::bits, 0x7F800000, 2, ZE},
    {"sErfcInv", 0x80000000, Expect::bits, 0x7F800000, 2, ZE},
    {"sErfcInv", 0x40000000, Expect::bits, 0xFF800000, 2, ZE},
    {"sErfcInv", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},         // -1
    {"sErfcInv", 0x40200000, Expect::bits, 0xFFC00000, 1, IE},         // 2.5
    {"sErfcInv", 0x7F800000, Expect::bits, 0xFFC00000, 1, IE},
    {"sErfcInv", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
    {"sErfcInv", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sErfcInv", 0xFFC12345, Expect::bits, 0xFFC12345, 0, 0},
    {"sErfcInv", 0x33800000, Expect::normal, 0, 0, 0},                 // 2^-24: the tail routine
    {"sErfcInv", 0x3FFFFFFF, Expect::normal, 0, 0, 0},
    {"sErfcInv", 0x00800000, Expect::normal, 0, 0, 0},
    {"sErfcInv", 0x00000001, Expect::normal, 0, 0, 0},
  };
  // With flushing on, the smallest subnormal, 2^-149, reads as +0, so the kernel meets its pole:
  // +Inf, status 2 and the divide-by-zero flag.
  const Case erfcinv_flush = {"sErfcInv", 0x00000001, Expect::bits, 0x7F800000, 2, ZE, FLUSH};
  // The unit-stride kernel that ignores the mode still sees 2^-149 as a nonzero argument, so the
  // result is an ordinary number of about 10, with no status and no flag.
  const Case erfcinv_flush_unit = {"sErfcInv", 0x00000001, Expect::normal, 0, 0, 0, FLUSH};
  // Phi^-1: 0 and 1 reported, outside [0, 1] too; the far tail below 2^-24.
  const Case cdfnorminv[] = {
    {"sCdfNormInv", 0x3F000000, Expect::bits, 0x00000000, 0, 0},
    {"sCdfNormInv", 0x00000000, Expect::bits, 0xFF800000, 2, ZE},
    {"sCdfNormInv", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
    {"sCdfNormInv", 0x3F800000, Expect::bits, 0x7F800000, 2, ZE},
    {"sCdfNormInv", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},      // -1
    {"sCdfNormInv", 0x40000000, Expect::bits, 0xFFC00000, 1, IE},      // 2
    {"sCdfNormInv", 0x7F800000, Expect::bits, 0xFFC00000, 1, IE},
    {"sCdfNormInv", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
    {"sCdfNormInv", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
    {"sCdfNormInv", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
    {"sCdfNormInv", 0x33800000, Expect::normal, 0, 0, 0},              // 2^-24: the tail routine
    {"sCdfNormInv", 0x3F7FFFFF, Expect::normal, 0, 0, 0},
    {"sCdfNormInv", 0x00000001, Expect::normal, 0, 0, 0},
  };
  // Both signs flush to a zero and so reach the same pole at 0. The negative one changes status as
  // well: unflushed it lies outside [0, 1] and gives status 1, flushed it gives -Inf and status 2.
  const Case cdfnorminv_flush[] = {
    {"sCdfNormInv", 0x00000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
    {"sCdfNormInv", 0x80000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  };
  // Must stay in step with the table above, entry by entry, since the two are paired by index.
  // Here the inputs keep their values: 2^-149 gives a finite result of about -14.1, and -2^-149 is
  // still negative, hence the NaN with status 1.
  const Case cdfnorminv_flush_unit[] = {
    {"sCdfNormInv", 0x00000001, Expect::normal, 0, 0, 0, FLUSH},
    {"sCdfNormInv", 0x80000001, Expect::bits, 0xFFC00000, 1, IE, FLUSH},
  };
  // clang-format on
  for (const Case &c : erfcinv) split_compatible(out, c, "vsErfcInvI");
  // The flush case has status 2, so the strided row expects a report under the name given here,
  // while the unit row comes from the second case and expects none.
  split_compatible(out, erfcinv_flush, "vsErfcInvI", &erfcinv_flush_unit);
  // No unit case is passed, so all three copies expect the same value, status and flags, and
  // differ only in build, form and report name.
  for (const Case &c : cdfnorminv) split_compatible(out, c, "vsCdfNormInvI");
  // The bound is written out and is the length of both flush tables. A pair added to them is not
  // run until it is raised, and raising it without adding to both would read past the end of one.
  for (int i = 0; i < 2; ++i)
    split_compatible(out, cdfnorminv_flush[i], "vsCdfNormInvI", &cdfnorminv_flush_unit[i]);
  // Runs over the finished list by reference, so the split copies get the filler too. The value
  // has to suit all seven functions: 0.5 lies strictly inside the domains of the three inverses,
  // (-1, 1), (0, 2) and (0, 1), so the neighbours of the tested element add no reports of their
  // own. A filler of 1 would hit the poles of sErfInv and sCdfNormInv.
  for (Case &c : out) c.ordinary = 0x3F000000;  // 0.5
  return out;
}

TEST(ErfEdgeCases, ValuesStatusesAndFlags) {
  // Kept in a named vector because the harness gets bare pointers into it, which must stay valid
  // for the whole run. Calling the builder once for each pointer would give ends of two different
  // vectors.
  const std::vector<Case> all = cases();
  // The list is sized at run time, so it goes in as a begin pointer and a pointer one past the
  // last case.
  run_edge_cases(all.data(), all.data() + all.size());
}

}  // namespace
}  // namespace cvn::test
