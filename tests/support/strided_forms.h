// The kernels whose strided form computes otherwise than their unit-stride
// form, per build (docs/vecmath.md, "Strided and unit-stride forms"): the
// strided-form test holds every other kernel to the unit-stride bits, and
// the accuracy measurements give these strided forms figures of their own,
// measured over whole vectors and one element a call (the path of the
// elements after a strided kernel's last full pass, where several of them
// round a step otherwise).
#pragma once

#include <string>
#include <vector>

namespace cvn::test {

struct StridedDifference {
  const char *function;    // "sAtanpi"
  unsigned slots;          // bit s for slot s: LA 1, HA 2, EP 4
  bool nan_payloads_only;  // the forms differ only in the payloads of NaN results
};

// The list of the build the program runs with (dll_cpu_version()).
const std::vector<StridedDifference> &strided_differences();

// Whether a strided kernel of `function` gives other values than its
// unit-stride twin (not only other NaN payloads): in slot `slot`, or with
// -1 in some slot.
bool strided_computes_otherwise(const std::string &function, int slot = -1);

// The strided kernels that report under a name of their own, the public
// name with an I after it ("vsDivI"), of the build the program runs with;
// every other kernel, unit-stride or strided, reports under "v" and the
// function's name (docs/vecmath.md, "Statuses and results").
struct StridedReportName {
  const char *function;  // "sDiv"
  unsigned slots;        // bit s for slot s: LA 1, HA 2, EP 4
};
const std::vector<StridedReportName> &strided_report_names();

// The name in the reports of `function`'s kernel of slot `slot`, in the
// unit-stride or the strided form: "vsDiv", or "vsDivI" for the kernels of
// the list above.
std::string report_name(const std::string &function, bool strided, int slot);

}  // namespace cvn::test
