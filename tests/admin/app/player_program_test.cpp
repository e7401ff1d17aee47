/*
 * Checks FindPlayerProgram over a table of folder layouts, each built in its own folder under the
 * temporary directory. An executable ZRPlayer beside the running folder is found first. Otherwise
 * the one in the player folder of a build tree marked by CMakeCache.txt above it is found. A file
 * without the execute bit, or no file at all, gives an empty path.
 */
#include "admin/app/player_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zr::admin {
namespace {

namespace fs = std::filesystem;

// Mode 0644 against 0755 makes the execute bit the only difference between the found and the
// not-executable cases.
void MakeProgram(const fs::path& file, bool executable = true) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "#!/bin/sh\n";
  ::chmod(file.c_str(), executable ? 0755 : 0644);
}

TEST(PlayerProgram, FoundBesideTheRunningProgramOrInItsBuildTree) {
  const fs::path base = fs::temp_directory_path() / ("zr_player_program_" + std::to_string(::getpid()));
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, bool>> files;  // made below the case's folder; bool: executable
    const char* running;                              // the running program's folder
    const char* found;                                // empty: none
  };
  const Case cases[] = {
      {"installed side by side", {{"ktv/ZRSetup", true}, {"ktv/ZRPlayer", true}}, "ktv", "ktv/ZRPlayer"},
      {"build tree", {{"build/CMakeCache.txt", false}, {"build/player/ZRPlayer", true}}, "build/admin",
       "build/player/ZRPlayer"},
      {"deeper in a build tree", {{"build/CMakeCache.txt", false}, {"build/player/ZRPlayer", true}},
       "build/tests/admin", "build/player/ZRPlayer"},
      {"beside wins over the tree",
       {{"build/CMakeCache.txt", false}, {"build/player/ZRPlayer", true}, {"build/admin/ZRPlayer", true}},
       "build/admin", "build/admin/ZRPlayer"},
      {"not executable", {{"ktv/ZRPlayer", false}}, "ktv", ""},
      {"a tree without its player", {{"build/CMakeCache.txt", false}}, "build/admin", ""},
      {"nothing", {}, "somewhere", ""},
  };
  for (const Case& c : cases) {
    const fs::path root = base / c.name;
    fs::remove_all(root);
    fs::create_directories(root / c.running);
    for (const auto& [file, executable] : c.files) MakeProgram(root / file, executable);
    // An empty found gives an empty path. Otherwise the expected path starts at the canonical
    // root, so a resolved path is what must come back.
    const fs::path expected = *c.found ? fs::canonical(root) / c.found : fs::path();
    EXPECT_EQ(FindPlayerProgram(root / c.running), expected) << c.name;
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace zr::admin
