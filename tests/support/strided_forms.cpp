#include "support/strided_forms.h"

#include "cvn_xel.h"

namespace cvn::test {

namespace {

constexpr unsigned kLA = 1, kHA = 2, kEP = 4, kAll = kLA | kHA | kEP;

// clang-format off
// Strided kernels whose one-element tail rounds a step that the vector path
// fuses, and two whose strided kernel has a method of its own.
const std::vector<StridedDifference> kAvx2 = {
  {"sAtanpi",   kLA | kEP, false},
  {"dAtanpi",   kAll,      false},
  {"sAtan2pi",  kLA | kEP, false},
  {"dAtan2pi",  kLA | kEP, false},
  {"sAtan2",    kHA,       false},
  {"dAtan",     kHA,       false},
  {"sCbrt",     kHA,       false},
  {"dCbrt",     kHA,       false},
  {"dInvCbrt",  kHA,       false},
  {"zExp",      kHA,       false},  // every element through an extended chain
  {"zSqrt",     kHA,       false},  // the same
  {"cDiv",      kEP,       false},  // numerators and modulus in double
};
// The compatible build's unit-stride kernels of these functions work element
// by element (in double, or in x87 extended precision) where the strided
// kernels follow the vector method, or keep a signalling NaN that the other
// form quiets.
const std::vector<StridedDifference> kCompatible = {
  {"sCosh",       kAll, false},
  {"sSinh",       kAll, false},
  {"sExpm1",      kAll, false},
  {"sLog1p",      kAll, false},
  {"sPow3o2",     kAll, false},
  {"sPow2o3",     kAll, false},
  {"sErfcInv",    kAll, false},
  {"sCdfNormInv", kAll, false},
  {"dExpm1",      kAll, false},
  {"dLog1p",      kAll, false},
  {"dPow3o2",     kAll, false},
  {"dPow2o3",     kAll, false},
  {"sHypot",      kAll, false},
  {"dHypot",      kAll, false},
  {"dLinearFrac", kAll, false},
  {"cLn",         kAll, false},
  {"zLn",         kAll, false},
  {"zExp",        kAll, false},
  {"zSqrt",       kAll, false},
  {"cSqrt",       kAll, false},
  {"zCIS",        kAll, false},
  {"cAbs",        kAll, false},
  {"zAbs",        kAll, false},
  {"sAbs",        kAll, true},
  {"dAbs",        kAll, true},
};

// Strided kernels that report under the public name with an I after it.
// dAsinh's compatible strided kernel would too ("vdAsinhI"), but no
// argument of Asinh is reported.
const std::vector<StridedReportName> kAvx2Names = {
  {"zExp", kHA},  // the extended chain of its own
};
const std::vector<StridedReportName> kCompatibleNames = {
  {"sDiv",        kAll},
  {"dDiv",        kAll},
  {"sCosh",       kAll},
  {"sSinh",       kAll},
  {"sAcosh",      kAll},
  {"sErfcInv",    kAll},
  {"sCdfNormInv", kAll},
  {"dAcosh",      kAll},
  {"dAtanh",      kAll},
  {"cMul",        kAll},
  {"cMulByConj",  kAll},
  {"cDiv",        kAll},
  {"zMul",        kAll},
  {"zMulByConj",  kAll},
  {"zDiv",        kAll},
  {"zExp",        kAll},
};
// clang-format on

}  // namespace

const std::vector<StridedDifference> &strided_differences() {
  return dll_cpu_version() == 1 ? kCompatible : kAvx2;
}

const std::vector<StridedReportName> &strided_report_names() {
  return dll_cpu_version() == 1 ? kCompatibleNames : kAvx2Names;
}

std::string report_name(const std::string &function, bool strided, int slot) {
  if (strided)
    for (const StridedReportName &n : strided_report_names())
      if (function == n.function && (n.slots & (1u << slot))) return "v" + function + "I";
  return "v" + function;
}

bool strided_computes_otherwise(const std::string &function, int slot) {
  for (const StridedDifference &d : strided_differences())
    if (function == d.function && !d.nan_payloads_only && (slot < 0 || (d.slots & (1u << slot))))
      return true;
  return false;
}

}  // namespace cvn::test
