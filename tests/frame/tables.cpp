// The kernel tables and entry points as the function list describes them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "cvn_xel.h"
#include "support/function_list.h"

namespace cvn::test {
namespace {

// Searches the process's global scope and gives null for a name it does not find, so callers test
// the result before reading through it.
const void *symbol(const std::string &name) { return dlsym(RTLD_DEFAULT, name.c_str()); }

const cvn_xel_table_entry *table_of(const ListedRecord &r) {
  return static_cast<const cvn_xel_table_entry *>(symbol(r.table() + "_ttab"));
}

// Position is proved by address: record 3 must start at first + 3, which is 120 bytes on. A
// missing table gives null, which fails that ASSERT before t is read.
TEST(Tables, FourHundredEightyRecordsBackToBackInListOrder) {
  const auto &records = listed_records();
  ASSERT_EQ(records.size(), 480u);
  const cvn_xel_table_entry *first = table_of(records[0]);
  ASSERT_NE(first, nullptr);
  for (size_t k = 0; k < records.size(); ++k) {
    const ListedRecord &r = records[k];
    const cvn_xel_table_entry *t = table_of(r);
    ASSERT_EQ(t, first + k) << r.table();
    EXPECT_EQ(symbol(r.table() + "_ctab"), static_cast<const void *>(t->ctab)) << r.table();
    EXPECT_EQ(t->zero, 0u) << r.table();
  }
  static_assert(sizeof(cvn_xel_table_entry) == 40);
}

TEST(Tables, SlotSharingOfThisBuild) {
  for (const ListedRecord &r : listed_records()) {
    const cvn_xel_table_entry *t = table_of(r);
    ASSERT_NE(t, nullptr);
    const cvn_xel_kernel la = t->ttab[0], ha = t->ttab[1], ep = t->ttab[2];
    // K1D holds on either build. Otherwise the AVX2 build follows the list's kernels field and the
    // other build looks at compat alone: a record listed as LAEP_HA with compat C3 is checked as
    // LAEP_HA on AVX2 and as K1 elsewhere.
    const std::string pattern = r.kernels == "K1D"  ? "K1D"
                                : CVN_XEL_AVX2       ? r.kernels
                                : r.compat == "THREE" ? "K3"
                                                     : "K1";
    SCOPED_TRACE(r.table() + " " + pattern);
    EXPECT_TRUE(la && ha && ep);
    if (pattern == "K3") {
      EXPECT_NE(la, ha);
      EXPECT_NE(ha, ep);
      EXPECT_NE(la, ep);
    } else if (pattern == "K1") {
      EXPECT_EQ(la, ha);
      EXPECT_EQ(ha, ep);
    } else if (pattern == "K1D") {
      // The kernels of the double-precision record of the same function.
      const cvn_xel_table_entry *d = static_cast<const cvn_xel_table_entry *>(
          symbol("cvn_xel_kernel_d" + r.name + (r.strided ? "I" : "") + "_ttab"));
      // A strided record named Acos would be looked up as cvn_xel_kernel_dAcosI_ttab.
      ASSERT_NE(d, nullptr);
      for (int s = 0; s < 3; ++s) EXPECT_EQ(t->ttab[s], d->ttab[s]) << "slot " << s;
    } else if (pattern == "LAEP_HA") {
      EXPECT_EQ(la, ep);
      EXPECT_NE(la, ha);
    } else {
      // Any pattern not named above lands here: LA and HA share a kernel and EP has its own.
      EXPECT_EQ(la, ha);
      EXPECT_NE(la, ep);
    }
  }
}

TEST(Tables, CostFiguresOfThisBuild) {
  for (const ListedRecord &r : listed_records()) {
    const cvn_xel_table_entry *t = table_of(r);
    float expected[3];
    if (CVN_XEL_AVX2) {
      std::memcpy(expected, r.cost, sizeof expected);
    } else if (r.compat == "THREE") {
      expected[0] = 111.2f, expected[1] = 111.3f, expected[2] = 111.1f;
    } else {
      // One figure serves all three slots; a compat value not named here gives 1.0.
      const float c = r.compat == "C3" ? 3.0f : r.compat == "C111_3" ? 111.3f : 1.0f;
      expected[0] = expected[1] = expected[2] = c;
    }
    for (int s = 0; s < 3; ++s) EXPECT_EQ(t->ctab[s], expected[s]) << r.table() << " slot " << s;
  }
}

// An entry point is `jmp *slot(%rip)`, preceded in the packing entries by
// `mov $1, %r8d`: decode it and check that it jumps through its own slot.
const void *jump_slot(const void *entry, bool packing) {
  // Unsigned bytes matter: as a signed char, 0xFF would read as -1 and fail the opcode test below.
  const unsigned char *p = static_cast<const unsigned char *>(entry);
  if (packing) {
    static const unsigned char mov_r8d_1[6] = {0x41, 0xB8, 0x01, 0x00, 0x00, 0x00};
    if (std::memcmp(p, mov_r8d_1, 6) != 0) return nullptr;
    p += 6;
  }
  if (p[0] != 0xFF || p[1] != 0x25) return nullptr;
  // Signed, because the slot may lie before the code, and copied out because the four bytes need
  // not be aligned.
  int32_t rel;
  std::memcpy(&rel, p + 2, 4);
  // The displacement counts from the end of the six-byte jump. With the jump at 0x1006 and rel
  // 0xFF4, the slot is at 0x100C + 0xFF4 = 0x2000.
  return p + 6 + rel;
}

TEST(EntryPoints, EachJumpsThroughItsSlot) {
  int names = 0;
  for (const ListedRecord &r : listed_records()) {
    const cvn_xel_table_entry *t = table_of(r);
    const bool packing = r.family == "PACK" || r.family == "UNPACK";
    for (int slot = 0; slot < 3; ++slot) {
      const void *entry = symbol(r.entry(slot));
      ASSERT_NE(entry, nullptr) << r.entry(slot);
      EXPECT_EQ(jump_slot(entry, packing), static_cast<const void *>(&t->ttab[slot]))
          << r.entry(slot);
      ++names;
    }
    EXPECT_EQ(symbol(r.entry(1) + "_HA"), symbol(r.entry(1))) << "one routine, two names";
    ++names;
  }
  // 480 records with three slot entries and one _HA alias each.
  EXPECT_EQ(names, 1920);
}

TEST(Frame, CpuVersionNamesTheBuild) { EXPECT_EQ(dll_cpu_version(), CVN_XEL_AVX2 ? 7 : 1); }

}  // namespace
}  // namespace cvn::test
