// The kernel frame as the callers of functions of two arguments (Div, Pow,
// Powr: (a, b) -> r) and of two results (SinCos, SinCospi: a -> (r1, r2))
// see it: every count, the reports and the results the callback replaces,
// calls in place, counts below one, strided increments and the caller's
// floating-point environment.  Each check runs every slot of a subject.
#pragma once

namespace cvn::test {

struct PairSubject {
  const char *name;    // record name: "sPow"
  bool two_arguments;  // (a, b) -> r; otherwise a -> (r1, r2)
  // Ordinary arguments: a in [lo[0], hi[0]], b in [lo[1], hi[1]].
  double lo[2], hi[2];
  // Up to two argument pairs that report (b unused for two results), with
  // their statuses; a status of 0 ends the list.
  double reported[2][2];
  int status[2];
  // An argument pair that goes to the rare-case routine without a report.
  double quiet[2];
  // The strided kernel of the AVX2 build's HA slot computes the elements
  // after its last full pass of `tail_block` on one lane, rounding what the
  // vector path fuses (0: the same arithmetic everywhere).
  int tail_block = 0;
  // The compatible build's unit-stride kernel keeps the caller's rounding.
  bool caller_rounding_in_compat = false;
  // As tail_block, by slot (LA, HA, EP), for functions whose other slots'
  // strided kernels round their one-lane tails differently too (0: as
  // tail_block says).
  int tail_blocks[3] = {0, 0, 0};
};

void check_every_count(const PairSubject &s);
void check_reports(const PairSubject &s);
void check_in_place(const PairSubject &s);
void check_counts_below_one(const PairSubject &s);
void check_strided_increments(const PairSubject &s);
void check_callers_environment(const PairSubject &s);

}  // namespace cvn::test
