// What every fuzz target shares: the input as a file (the parsers open files by path), and the
// seeds each target makes for its corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zr::fuzz {

struct Seed {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

/// The seed corpus of the target; defined by each target, written by seed_main.cpp.
std::vector<Seed> FuzzSeeds();

/// One in-memory file (memfd) that each input is written to, opened by path through /proc.
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  /// Replaces the file's content with `size` bytes of `data`; returns the path that opens it.
  const std::filesystem::path& Hold(const std::uint8_t* data, std::size_t size);
  const std::filesystem::path& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

/// A scratch folder of this process below the build tree, removed at exit; for the seed makers.
std::filesystem::path ScratchFolder();

/// The bytes of `file`, empty when it cannot be read.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file);

}  // namespace zr::fuzz
