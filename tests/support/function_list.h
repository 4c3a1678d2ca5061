// The vector-math function list as data for tests: one entry per kernel-table
// record, in record order, with the names of its entry points.
#pragma once

#include <string>
#include <vector>

namespace cvn::test {

struct ListedRecord {
  std::string letter;   // "s", "d", "c", "z"
  std::string name;     // "Exp"
  std::string family;   // "ONE", "PACK", ...
  std::string kernels;  // "K3", "K1", "LAEP_HA", "LAHA_EP", "K1D"
  std::string compat;   // "THREE", "C3", "C111_3", "C1"
  bool strided;
  float cost[3];        // AVX2 build, LA HA EP

  std::string table() const { return "cvn_xel_kernel_" + letter + name + (strided ? "I" : ""); }
  // The entry point of a slot; for HA the plain name (the _HA name is the other).
  std::string entry(int slot) const;
};

// All 480 records in table order.
const std::vector<ListedRecord> &listed_records();

}  // namespace cvn::test
