/* Calls the kernel library by its functions' names, linked with libcvn and
 * libcvn_core only, and says what it saw.
 *
 *   cvn_by_name_probe first <call>   the process's first library call is
 *                                    <call> (a row of `calls` below), made
 *                                    before anything has loaded the library
 *   cvn_by_name_probe threads        every row at once, each on a thread of
 *                                    its own, as the process's first calls
 *   cvn_by_name_probe declared       the number of functions the public
 *                                    headers declare (the program refers to
 *                                    each of them, so it links only when
 *                                    all can be called by name)
 *
 * For first and threads it then compares what each call gave with the same
 * call made through the address cvn_core_symbol hands out, and prints
 * "<build> <cpu version> <rows that agreed>/<rows>".
 */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "cvn_core.h"
#include "cvn_df.h"
#include "cvn_rng.h"
#include "cvn_stats.h"
#include "cvn_xel.h"

/* Each row takes arguments in the registers a first call must keep: scalar
   doubles and floats (xmm0-3), complex exponents by value (xmm0, xmm0-1),
   and more integer arguments than registers (the rest on the stack). */

/* (2a + 1) / (b/2 + 3) on four doubles: scalars in xmm0-3. */
static void linear_frac(void *out, int direct) {
  static const double a[4] = {0.0, 1.0, 2.0, -3.5}, b[4] = {1.0, 2.0, 4.0, 0.25};
  __typeof__(&_xeldLinearFrac_HA) f = direct ? (__typeof__(f))cvn_core_symbol("_xeldLinearFrac_HA")
                                         : _xeldLinearFrac_HA;
  f(4, a, b, 2.0, 1.0, 0.5, 3.0, out);
}

/* Strided floats: four floats in xmm0-3 and the result increment on the
   stack. */
static void linear_frac_strided(void *out, int direct) {
  static const float a[6] = {1, 9, 2, 9, 3, 9}, b[3] = {4, 5, 6};
  float *r = out;
  memset(r, 0, 9 * sizeof *r);
  __typeof__(&_xelsLinearFracI_HA) f = direct ? (__typeof__(f))cvn_core_symbol("_xelsLinearFracI_HA")
                                          : _xelsLinearFracI_HA;
  f(3, a, 2, b, 1, 1.5f, -0.25f, 2.0f, 0.5f, r, 3);
}

/* Seven integer arguments: the last on the stack. */
static void sin_cos_strided(void *out, int direct) {
  static const double a[3] = {0.0, 0.5, -1.25};
  double *r = out;
  memset(r, 0, 9 * sizeof *r);
  __typeof__(&_xeldSinCosI_50) f = direct ? (__typeof__(f))cvn_core_symbol("_xeldSinCosI_50")
                                      : _xeldSinCosI_50;
  f(3, a, 1, r, 2, r + 6, 1);
}

/* A complex double exponent by value: xmm0 and xmm1. */
static void complex_powx(void *out, int direct) {
  static const cvn_xel_complex16 a[2] = {{2.0, 1.0}, {0.5, -3.0}};
  const cvn_xel_complex16 b = {0.5, -0.25};
  __typeof__(&_xelzPowx) f = direct ? (__typeof__(f))cvn_core_symbol("_xelzPowx") : _xelzPowx;
  f(2, a, b, out);
}

/* A complex float exponent by value, packed in xmm0, strided. */
static void complex_float_powx(void *out, int direct) {
  static const cvn_xel_complex8 a[4] = {{2.0f, 1.0f}, {0, 0}, {0.5f, -3.0f}, {0, 0}};
  const cvn_xel_complex8 b = {1.5f, 0.75f};
  cvn_xel_complex8 *r = out;
  memset(r, 0, 2 * sizeof *r);
  __typeof__(&_xelcPowxI_11) f = direct ? (__typeof__(f))cvn_core_symbol("_xelcPowxI_11")
                                    : _xelcPowxI_11;
  f(2, a, 2, b, r, 1);
}

/* A uniform stream's doubles between two scalar bounds (xmm0-1). */
static void uniform(void *out, int direct) {
  const unsigned seed = 12345;
  QstStreamState *stream = NULL;
  if (direct) {
    __typeof__(&__qstNewStreamEx) new_stream = (__typeof__(new_stream))cvn_core_symbol("__qstNewStreamEx");
    __typeof__(&__qstdBRngMCG31M1) draw = (__typeof__(draw))cvn_core_symbol("__qstdBRngMCG31M1");
    __typeof__(&__qstDeleteStream) delete_stream = (__typeof__(delete_stream))cvn_core_symbol("__qstDeleteStream");
    if (new_stream(&stream, QST_BRNG_MCG31M1, 1, &seed) != QST_RC_OK) return;
    draw(stream, 4, out, -2.0, 3.0);
    delete_stream(&stream);
  } else {
    if (__qstNewStreamEx(&stream, QST_BRNG_MCG31M1, 1, &seed) != QST_RC_OK) return;
    __qstdBRngMCG31M1(stream, 4, out, -2.0, 3.0);
    __qstDeleteStream(&stream);
  }
}

typedef struct {
  const char *name;
  void (*run)(void *out, int direct);
  size_t bytes; /* of the result */
} Call;

static const Call calls[] = {
    {"linear_frac", linear_frac, 4 * sizeof(double)},
    {"linear_frac_strided", linear_frac_strided, 9 * sizeof(float)},
    {"sin_cos_strided", sin_cos_strided, 9 * sizeof(double)},
    {"complex_powx", complex_powx, 2 * sizeof(cvn_xel_complex16)},
    {"complex_float_powx", complex_float_powx, 2 * sizeof(cvn_xel_complex8)},
    {"uniform", uniform, 4 * sizeof(double)},
};
enum { CALLS = sizeof calls / sizeof calls[0], MAX_BYTES = 128 };

static unsigned char by_name[CALLS][MAX_BYTES];
static pthread_barrier_t start;

static void *run_by_name(void *row) {
  const Call *call = row;
  call->run(by_name[call - calls], 0);
  return NULL;
}

static void *run_by_name_together(void *row) {
  pthread_barrier_wait(&start);
  return run_by_name(row);
}

/* Rows whose by-name results equal those of the same calls made directly. */
static int agreeing(int only) {
  int same = 0;
  for (int i = 0; i < CALLS; ++i) {
    if (only >= 0 && i != only) continue;
    unsigned char direct[MAX_BYTES] = {0};
    calls[i].run(direct, 1);
    if (memcmp(direct, by_name[i], calls[i].bytes) == 0)
      ++same;
    else
      fprintf(stderr, "%s: by name and direct differ\n", calls[i].name);
  }
  return same;
}

static int report(int same, int rows) {
  /* cvn_core_build_name and dll_cpu_version come after the calls: the
     library must already be loaded by then. */
  const char *build = cvn_core_build_name();
  printf("%s %d %d/%d\n", build ? build : "none", dll_cpu_version(), same, rows);
  return 0;
}

#define DECLARED(name) (void (*)(void)) & name,
static void (*const declared[])(void) = {
#include "declared_functions.h"
};
#undef DECLARED

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "first") == 0) {
    for (int i = 0; i < CALLS; ++i) {
      if (strcmp(argv[2], calls[i].name) != 0) continue;
      run_by_name((void *)&calls[i]);
      return report(agreeing(i), 1);
    }
  } else if (argc == 2 && strcmp(argv[1], "threads") == 0) {
    pthread_t threads[CALLS];
    pthread_barrier_init(&start, NULL, CALLS);
    for (int i = 0; i < CALLS; ++i)
      if (pthread_create(&threads[i], NULL, run_by_name_together, (void *)&calls[i]) != 0)
        return 1;
    for (int i = 0; i < CALLS; ++i) pthread_join(threads[i], NULL);
    return report(agreeing(-1), CALLS);
  } else if (argc == 2 && strcmp(argv[1], "declared") == 0) {
    int n = 0;
    for (size_t i = 0; i < sizeof declared / sizeof declared[0]; ++i) n += declared[i] != NULL;
    printf("%d\n", n);
    return 0;
  }
  fprintf(stderr, "usage: %s first <call> | threads | declared\n", argv[0]);
  return 2;
}
