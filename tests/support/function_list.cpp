#include "support/function_list.h"

namespace cvn::test {

std::string ListedRecord::entry(int slot) const {
  const bool single = (letter == "s" || letter == "c");
  const std::string base = "_xel" + letter + name + (strided ? "I" : "");
  switch (slot) {
    case 0:
      return base + (single ? "_21" : "_50");
    case 2:
      return base + (single ? "_11" : "_26");
    default:
      return base;
  }
}

namespace {

// One row per line of the function list, as constant data: the records are
// made from it in a loop (a statement per line made this file take minutes
// to compile).
struct ListedRow {
  const char *letter, *name, *family, *kernels, *compat;
  float cost[3];
};

constexpr ListedRow kListedRows[] = {
#define XEL_FUNCTION(t, F, family, kernels, la, ha, ep, compat) \
  {#t, #F, #family, #kernels, #compat, {la##f, ha##f, ep##f}},
#include "cvn_xel_functions.h"
#undef XEL_FUNCTION
};

}  // namespace

const std::vector<ListedRecord> &listed_records() {
  static const std::vector<ListedRecord> records = [] {
    std::vector<ListedRecord> unit, strided;
    for (const ListedRow &r : kListedRows) {
      unit.push_back({r.letter, r.name, r.family, r.kernels, r.compat, false,
                      {r.cost[0], r.cost[1], r.cost[2]}});
      if (std::string(r.family) != "PACK" && std::string(r.family) != "UNPACK")
        strided.push_back({r.letter, r.name, r.family, r.kernels, r.compat, true,
                           {r.cost[0], r.cost[1], r.cost[2]}});
    }
    unit.insert(unit.end(), strided.begin(), strided.end());
    return unit;
  }();
  return records;
}

}  // namespace cvn::test
