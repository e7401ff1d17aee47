/*
 * Splits a compression list into lines at line feeds, counts every line, and keeps each line's
 * text up to any NUL with carriage returns, line feeds, tabs and spaces removed. Only codes of 6
 * bytes or more are kept.
 */
#include "admin/content/production/compression_list.h"

namespace zr::production {

CompressionList ReadCompressionList(std::string_view bytes) {
  CompressionList list;
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    std::string_view line = bytes.substr(0, newline);
    // A trailing line feed ends the loop with nothing left, so "A\n" counts 1 line, while "A\n\nB"
    // counts 3.
    bytes = newline == std::string_view::npos ? std::string_view{} : bytes.substr(newline + 1);
    ++list.lines;
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    std::string code;
    code.reserve(line.size());
    for (const char c : line)
      if (c != '\r' && c != '\n' && c != '\t' && c != ' ') code += c;
    // For example, "AB 12\t34\r" becomes "AB1234" (6 bytes, kept), and "AB 12" becomes "AB12"
    // (dropped) but still counts as a line.
    if (code.size() >= 6) list.codes.push_back(std::move(code));
  }
  return list;
}

}  // namespace zr::production
