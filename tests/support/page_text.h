// Reading the tables of the documentation pages in the tests that hold a
// page to what the kernels do.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace cvn::test {

// The whole text of a file ("" when it cannot be read).
inline std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The text of a page between "<!-- name: begin -->" and "<!-- name: end -->",
// or nullopt when a marker is missing or they are out of order.
inline std::optional<std::string> marked_section(const std::string &page, const std::string &name) {
  const std::string begin = "<!-- " + name + ": begin -->", end = "<!-- " + name + ": end -->";
  const size_t b = page.find(begin), e = page.find(end);
  if (b == std::string::npos || e == std::string::npos || e < b) return std::nullopt;
  return page.substr(b + begin.size(), e - b - begin.size());
}

inline std::string trim(const std::string &s) {
  const size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The items of a list "x, y, (re, im)", each trimmed: separators inside
// parentheses do not separate.
inline std::vector<std::string> items(const std::string &s, char separator = ',') {
  std::vector<std::string> out;
  std::string item;
  int depth = 0;
  for (char ch : s) {
    depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
    if (ch == separator && depth == 0) {
      out.push_back(trim(item));
      item.clear();
    } else {
      item += ch;
    }
  }
  out.push_back(trim(item));
  return out;
}

// The slots a cell names, "all" or slot names ("LA, EP"): bit s for slot s
// (LA 0, HA 1, EP 2).
inline unsigned slots_named(const std::string &cell) {
  unsigned slots = 0;
  const char *const names[3] = {"LA", "HA", "EP"};
  for (int slot = 0; slot < 3; ++slot)
    if (cell == "all" || cell.find(names[slot]) != std::string::npos) slots |= 1u << slot;
  return slots;
}

// The cells of a table row "| a | b |".
inline std::vector<std::string> table_cells(const std::string &line) {
  return items(line.substr(1, line.rfind('|') - 1), '|');
}

// The rows of the marked table `name` of a page, as cells, without its
// header row and rule; nullopt when the page has no such section.
inline std::optional<std::vector<std::vector<std::string>>> marked_table(const std::string &page,
                                                                         const std::string &name) {
  const std::optional<std::string> section = marked_section(page, name);
  if (!section) return std::nullopt;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(*section);
  bool header = true;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0) continue;
    if (!header) rows.push_back(table_cells(line));
    header = false;
  }
  return rows;
}

}  // namespace cvn::test
