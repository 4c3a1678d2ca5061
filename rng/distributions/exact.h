// Exact inversion of the distributions that are otherwise drawn by rejection.
// A rejection loop hands its missing variates here when its candidates have
// been refused too long in a row (see RejectionRun in frame.h): these
// routines take a fixed number of uniforms per variate and end on any
// uniforms, so a stream that cycles through values no candidate survives
// cannot hold a call for ever.
#pragma once

#include "cvn_rng.h"

namespace cvn::rng::dist {

// Binomial variates of ntrial trials with success probability p.
int binomial_by_inversion(QstStreamState *stream, int n, int *r, int ntrial, double p);

// Poisson variates of mean lambda, at most 2^31 - 1.
int poisson_by_inversion(QstStreamState *stream, int n, int *r, double lambda);

// The number of marked items in a sample of ns from m1 marked and m2 other
// items, ns <= m2.
int hypergeometric_by_inversion(QstStreamState *stream, int n, int *r, int m1, int m2, int ns);

// Failures before the a-th success at success probability p, at most
// 2^31 - 1.
int negbinomial_by_inversion(QstStreamState *stream, int n, int *r, double a, double p);

// Standard gamma variates of shape alpha, and beta variates of shapes p, q on
// [0, 1]; with hold_logs a variate below the normal range is written as its
// logarithm (see map_with_logs in frame.h).
template <class T>
int gamma_by_inversion(QstStreamState *stream, int n, T *r, double alpha, bool hold_logs = false);
template <class T>
int beta_by_inversion(QstStreamState *stream, int n, T *r, double p, double q, bool hold_logs = false);

}  // namespace cvn::rng::dist
