// The table of statuses and results in docs/vecmath.md, between its "status
// cases" markers: every row runs through the kernels of this build, for
// each function it names, in the builds, slots and forms of its last column,
// alone and inside vectors of ordinary arguments (edge_cases.h,
// complex_calls.h), and must give the result and the report (or none) that
// the row states, under the name the row or the page's list of strided
// report names gives (checked against the list the kernel tests expect the
// names from).  So the page cannot claim a pair the kernels do not give.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "complex_calls.h"
#include "edge_cases.h"
#include "kernel_calls.h"
#include "support/function_list.h"
#include "support/page_text.h"
#include "support/strided_forms.h"

namespace cvn::test {
namespace {


// A cell as plain text: no backticks, U+2212 as an ASCII minus.
std::string plain(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "\u2212") == 0) {
      out += '-';
      i += 2;
    } else if (s[i] != '`') {
      out += s[i];
    }
  }
  return trim(out);
}

// A real value of the element type: a number as strtod reads it (Inf and
// NaN included), a fraction "1/3", MAX (the largest finite number) or
// TRUE_MIN (the smallest subnormal), with an optional sign.
double real_value(const std::string &text, bool single) {
  std::string t = text;
  double sign = 1;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    sign = t[0] == '-' ? -1 : 1;
    t = t.substr(1);
  }
  double v;
  if (t == "MAX") {
    v = single ? FLT_MAX : DBL_MAX;
  } else if (t == "TRUE_MIN") {
    v = single ? (double)FLT_TRUE_MIN : DBL_TRUE_MIN;
  } else if (t.find('/') != std::string::npos) {
    const size_t bar = t.find('/');
    v = real_value(t.substr(0, bar), single) / real_value(t.substr(bar + 1), single);
  } else {
    char *end = nullptr;
    v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end != '\0') ADD_FAILURE() << "not a value: \"" << text << "\"";
  }
  return sign * v;
}

Cx complex_value(const std::string &text, bool single) {
  const bool pair = text.size() > 2 && text.front() == '(' && text.back() == ')';
  const std::vector<std::string> parts = items(pair ? text.substr(1, text.size() - 2) : "");
  if (!pair || parts.size() != 2) {
    ADD_FAILURE() << "not a complex value: \"" << text << "\"";
    return {};
  }
  return {real_value(parts[0], single), real_value(parts[1], single)};
}

struct Scope {
  unsigned builds, slots, forms;
};

// The last column: "all", or scopes separated by semicolons, each a build
// ("AVX2", "compatible") with, optionally, slots and a form ("AVX2 LA, EP",
// "compatible unit stride").
std::vector<Scope> scopes(const std::string &text) {
  if (text == "all") return {{BOTH, ALL, FORMS}};
  struct Word {
    const char *word;
    unsigned Scope::*field;
    unsigned bits;
  };
  static const Word kWords[] = {
      {"AVX2", &Scope::builds, AVX2}, {"compatible", &Scope::builds, CMPT},
      {"LA", &Scope::slots, LA},      {"HA", &Scope::slots, HA},
      {"EP", &Scope::slots, EP},      {"strided", &Scope::forms, STRIDED},
      {"unit", &Scope::forms, UNIT},  {"stride", &Scope::forms, UNIT},
  };
  std::vector<Scope> out;
  for (const std::string &part : items(text, ';')) {
    std::istringstream words(part);
    std::string w;
    Scope s{0, 0, 0};
    while (words >> w) {
      if (w.back() == ',') w.pop_back();
      bool known = false;
      for (const Word &k : kWords)
        if (w == k.word) s.*k.field |= k.bits, known = true;
      if (!known) ADD_FAILURE() << "unknown word \"" << w << "\" in \"" << text << "\"";
    }
    out.push_back({s.builds, s.slots ? s.slots : ALL, s.forms ? s.forms : FORMS});
  }
  return out;
}

int status_code(const std::string &word) {
  if (word == "none") return XEL_ERRSTATUS_NONE;
  if (word == "DOMAIN") return XEL_ERRSTATUS_DOMAIN;
  if (word == "DIVBYZERO") return XEL_ERRSTATUS_DIVBYZERO;
  if (word == "OVERFLOW") return XEL_ERRSTATUS_OVERFLOW;
  if (word == "UNDERFLOW") return XEL_ERRSTATUS_UNDERFLOW;
  ADD_FAILURE() << "unknown status \"" << word << "\"";
  return -100;
}

struct Row {
  std::string text;
  std::vector<std::string> functions, arguments, names;
  std::string result;
  int status;
  std::vector<Scope> where;
};

std::string page_text() { return file_text(CVN_SOURCE_DIR "/docs/vecmath.md"); }

// The rows of every table between the markers of the page.
std::vector<Row> page_rows() {
  const std::string path = CVN_SOURCE_DIR "/docs/vecmath.md";
  const std::optional<std::string> section = marked_section(page_text(), "status cases");
  if (!section) {
    ADD_FAILURE() << path << ": the status cases' markers are missing";
    return {};
  }
  std::istringstream lines(*section);
  std::vector<Row> rows;
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (line.rfind("|", 0) != 0) {
      header = true;  // a table's first row is its header, the second its rule
      continue;
    }
    if (header || line.rfind("|---", 0) == 0) {
      header = false;
      continue;
    }
    std::vector<std::string> cells = table_cells(line);
    if (cells.size() != 6) {
      ADD_FAILURE() << "not six cells: " << line;
      continue;
    }
    for (std::string &c : cells) c = plain(c);
    Row r{line, items(cells[0]), items(cells[2]), {}, cells[3], 0, scopes(cells[5])};
    const size_t as = cells[4].find(" as ");
    r.status = status_code(cells[4].substr(0, as));
    if (as != std::string::npos) r.names = items(cells[4].substr(as + 4));
    if (!r.names.empty() && r.names.size() != r.functions.size())
      ADD_FAILURE() << "one reported name for each function: " << line;
    rows.push_back(r);
  }
  return rows;
}

std::string family_of(const std::string &function) {
  for (const ListedRecord &rec : listed_records())
    if (rec.letter + rec.name == function) return rec.family;
  ADD_FAILURE() << "no function " << function;
  return "";
}

template <typename T>
uint64_t bits_of(double v) {
  return (uint64_t)bits((T)v);
}

// One function of a row, in one scope.
template <typename T>
void run_real(const Row &row, size_t k, const Scope &s) {
  const bool single = sizeof(T) == 4;
  Expect expect = Expect::bits;
  const std::string &result = row.result;
  uint64_t want = 0;
  if (result.rfind("\u2248", 0) == 0) {  // a finite normal value near the one shown
    expect = Expect::normal;
  } else if (result == "NaN") {
    expect = Expect::nan;
  } else {
    want = bits_of<T>(real_value(result, single));
  }
  uint64_t x[2] = {0, 0};
  for (size_t i = 0; i < row.arguments.size(); ++i)
    x[i] = bits_of<T>(real_value(row.arguments[i], single));
  const char *name = row.names.empty() ? nullptr : row.names[k].c_str();
  const char *function = row.functions[k].c_str();
  // The page states no flags: every flag the element raises is left unchecked.
  if (family_of(function) == "ONE") {
    const Case c{.function = function, .arg = x[0], .expect = expect, .result = want,
                 .status = row.status, .flags = 0, .slots = s.slots, .builds = s.builds,
                 .unchecked = kCheckedFlags, .forms = s.forms, .name = name};
    run_edge_cases(&c, &c + 1);
  } else {
    const PairCase c{.function = function, .x = {x[0], x[1]}, .expect = expect,
                     .y = {want, want}, .status = row.status, .flags = 0, .slots = s.slots,
                     .builds = s.builds, .unchecked = kCheckedFlags, .forms = s.forms,
                     .name = name};
    run_edge_cases(&c, &c + 1);
  }
}

void run_complex(const Row &row, size_t k, const Scope &s) {
  const bool single = row.functions[k][0] == 'c';
  CxCase c{.function = row.functions[k].c_str(),
           .a = complex_value(row.arguments[0], single),
           .b = {0, 0},
           .r = complex_value(row.result, single),
           .status = row.status,
           .slots = s.slots,
           .builds = s.builds,
           .forms = s.forms};
  if (row.arguments.size() == 2) c.b = complex_value(row.arguments[1], single);
  run_complex_cases(&c, &c + 1);
}

// The page's list of the strided kernels that report under the name with an
// I, this build's rows: the list the reports of every form are checked
// against (report_name), here and in the kernel tests.
TEST(StatusTable, StridedReportNamesAreTheListedOnes) {
  const std::string header = "| build | strided kernels that report under the name with an I | slots |";
  const std::string build = CVN_XEL_AVX2 ? "AVX2" : "compatible";
  std::istringstream lines(page_text());
  std::map<std::string, unsigned> listed;
  bool in_table = false, found = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == header) in_table = found = true;
    if (line.rfind("|", 0) != 0) in_table = false;
    if (!in_table || line.rfind("| " + build + " |", 0) != 0) continue;
    const std::vector<std::string> cells = table_cells(line);
    ASSERT_EQ(cells.size(), 3u) << line;
    for (const std::string &f : items(cells[1])) listed[f] |= slots_named(cells[2]);
  }
  ASSERT_TRUE(found) << "docs/vecmath.md: no table \"" << header << "\"";
  for (const StridedReportName &n : strided_report_names()) {
    const auto it = listed.find(n.function);
    if (it == listed.end()) {
      ADD_FAILURE() << n.function << " is not on the page";
      continue;
    }
    EXPECT_EQ(it->second, n.slots) << n.function << ": the page's slots";
    listed.erase(it);
  }
  for (const auto &entry : listed) ADD_FAILURE() << entry.first << " is on the page but not in the list";
}

TEST(StatusTable, EveryRowOfThePageHolds) {
  const std::vector<Row> rows = page_rows();
  EXPECT_FALSE(rows.empty());
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    for (size_t k = 0; k < row.functions.size(); ++k) {
      const std::string family = family_of(row.functions[k]);
      const char letter = row.functions[k][0];
      const bool complex = letter == 'c' || letter == 'z';
      // The families the harnesses run, by their count of arguments (0: none).
      size_t arguments = 0;
      if (family == "ONE" || (!complex && family == "TWORES")) arguments = 1;
      if (family == "TWO" || (!complex && (family == "ORDER" || family == "POWX"))) arguments = 2;
      if (arguments == 0 || row.arguments.size() != arguments) {
        ADD_FAILURE() << row.functions[k] << " (" << family << "): no case of "
                      << row.arguments.size() << " argument(s)";
        continue;
      }
      for (const Scope &s : row.where) {
        if (complex)
          run_complex(row, k, s);
        else if (letter == 's')
          run_real<float>(row, k, s);
        else
          run_real<double>(row, k, s);
      }
    }
  }
}

}  // namespace
}  // namespace cvn::test
