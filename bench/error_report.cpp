// Elements that report: Ln and Exp in the thread's default error mode (no
// CVN_XEL_MODE in the environment), on arguments of which about half report
// beside arguments of the same range that do not, ns per element:
//   xel/<f>/<slot>/positive and xel/<f>/<slot>/half_negative: Ln on (0, 1]
//     (10^-3 to 1) and on [-1, 1] (a domain error for every negative one);
//   xel/<f>/<slot>/in_range and xel/<f>/<slot>/half_overflow: Exp from 0 to
//     the overflow threshold and from 0 to twice it (an overflow for every
//     argument beyond it).
// Every reporting element goes through its scalar rare-case routine and the
// error report, which in that mode calls the thread's callback if it has
// one, sets errno and raises the exception flag in the x87 status word.  The
// reporting cases also run, HA only, in the error modes that report less:
// .../<variant>_ignore with XEL_ERRMODE_IGNORE (the report stores the
// status, nothing more) and .../<variant>_noerr with XEL_ERRMODE_NOERR
// alone (no report; Exp makes its overflows inline).
#include <string>

#include "harness.h"

namespace {

struct Case {
  const char *name;
  bool isDouble;
  const char *variant;
  double lo, hi;
};

constexpr double kDoubleOverflow = 709.782712893384, kFloatOverflow = 88.72283935546875;

constexpr Case kCases[] = {
    {"dLn", true, "positive", 1e-3, 1.0},
    {"dLn", true, "half_negative", -1.0, 1.0},
    {"sLn", false, "positive", 1e-3, 1.0},
    {"sLn", false, "half_negative", -1.0, 1.0},
    {"dExp", true, "in_range", 0.0, kDoubleOverflow},
    {"dExp", true, "half_overflow", 0.0, 2 * kDoubleOverflow},
    {"sExp", false, "in_range", 0.0, kFloatOverflow},
    {"sExp", false, "half_overflow", 0.0, 2 * kFloatOverflow},
};

// The HA slot of case c with the thread's error byte set to `errors` for
// the run: "xel/<f>/HA/<variant>_<suffix>".
void register_in_mode(const Case &c, uint32_t errors, const char *suffix) {
  const std::string label = std::string("xel/") + c.name + "/HA/" + c.variant + "_" + suffix;
  benchmark::RegisterBenchmark(label.c_str(),
                               [c, errors](benchmark::State &s) {
                                 const uint32_t before = _xelSetMode(errors);
                                 if (c.isDouble)
                                   cvn::bench::unary_slot<double>(s, c.name, XEL_SLOT_HA, c.lo, c.hi);
                                 else
                                   cvn::bench::unary_slot<float>(s, c.name, XEL_SLOT_HA, c.lo, c.hi);
                                 _xelSetMode(before & XEL_MODE_ERRMODE_BITS);
                               })
      ->Apply(cvn::bench::sizes);
}

const bool registered = [] {
  for (const Case &c : kCases) {
    for (int slot : {XEL_SLOT_HA, XEL_SLOT_LA}) {
      if (c.isDouble)
        cvn::bench::register_unary_slot<double>(c.name, slot, c.lo, c.hi, c.variant);
      else
        cvn::bench::register_unary_slot<float>(c.name, slot, c.lo, c.hi, c.variant);
    }
    if (std::string(c.variant).rfind("half_", 0) == 0) {
      register_in_mode(c, XEL_ERRMODE_IGNORE, "ignore");
      register_in_mode(c, XEL_ERRMODE_NOERR, "noerr");
    }
  }
  return true;
}();

}  // namespace
