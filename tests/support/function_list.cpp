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

const std::vector<ListedRecord> &listed_records() {
  static const std::vector<ListedRecord> records = [] {
    std::vector<ListedRecord> unit, strided;
#define XEL_FUNCTION(t, F, family, kernels, la, ha, ep, compat)                            \
  unit.push_back({#t, #F, #family, #kernels, #compat, false, {la##f, ha##f, ep##f}});      \
  if (std::string(#family) != "PACK" && std::string(#family) != "UNPACK")                  \
    strided.push_back({#t, #F, #family, #kernels, #compat, true, {la##f, ha##f, ep##f}});
#include "cvn_xel_functions.h"
#undef XEL_FUNCTION
    unit.insert(unit.end(), strided.begin(), strided.end());
    return unit;
  }();
  return records;
}

}  // namespace cvn::test
