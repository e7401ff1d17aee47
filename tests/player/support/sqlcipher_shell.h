// What the sqlcipher shell prints for a statement on a keyed database: the tests hold the
// program's lists beside the shell's answer to the same statement.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/text_codec.h"
#include "shared/db/sql_text.h"

namespace zr::player_test {

/// The first column of every row the sqlcipher shell prints for `statement` on `database`
/// (keyed with `password`); empty when the shell cannot be run. The script goes beside the
/// database.
inline std::vector<std::u16string> ShellFirstColumn(const std::filesystem::path& database, const std::string& password,
                                                    const std::string& statement) {
  const std::filesystem::path script = database.parent_path() / "shell.sql";
  {
    FILE* f = std::fopen(script.c_str(), "w");
    if (!f) return {};
    std::fprintf(f, "PRAGMA key = %s;\n.headers off\n.mode list\n%s;\n", SqlQuote(password).c_str(),
                 statement.c_str());
    std::fclose(f);
  }
  const std::string command = "sqlcipher '" + database.string() + "' < '" + script.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<std::u16string> values;
  if (!pipe) return values;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string row(line);
    while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.pop_back();
    if (row == "ok" || row.empty()) continue;  // the key pragma's answer
    values.push_back(text::Utf8ToUtf16(row.substr(0, row.find('|'))));
  }
  ::pclose(pipe);
  std::error_code ignored;
  std::filesystem::remove(script, ignored);
  return values;
}

}  // namespace zr::player_test
