/*
 * Finds the player executable for the running program. It looks first beside the program, then in
 * the player folder of an enclosing build tree; InstalledPlayerProgram passes the application
 * folder.
 */
#include "admin/app/player_program.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <system_error>

namespace zr::admin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlayerName = "ZRPlayer";

bool IsExecutableFile(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

fs::path FindPlayerProgram(const fs::path& running_folder) {
  std::error_code ec;
  // Resolves ".." and links so the upward walk climbs real parents; a failure gives an empty
  // result.
  const fs::path folder = fs::weakly_canonical(running_folder, ec);
  if (ec || folder.empty()) return {};
  if (const fs::path beside = folder / kPlayerName; IsExecutableFile(beside)) return beside;
  for (fs::path tree = folder; !tree.empty(); tree = tree.parent_path()) {
    // The first folder holding CMakeCache.txt ends the search, whether or not its player was
    // built.
    if (fs::is_regular_file(tree / "CMakeCache.txt", ec)) {
      const fs::path built = tree / "player" / kPlayerName;
      return IsExecutableFile(built) ? built : fs::path();
    }
    // The parent_path of a root is the root itself, so without this check the loop would never
    // end.
    if (tree == tree.root_path()) break;
  }
  return {};
}

fs::path InstalledPlayerProgram() {
  return FindPlayerProgram(fs::path(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()));
}

}  // namespace zr::admin
