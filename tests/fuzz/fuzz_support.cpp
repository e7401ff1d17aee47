/*
 * Gives each fuzz target its input as a file: a MemoryFile wraps one memfd, Hold refills it, and
 * parsers open it through its /proc/self/fd path. Seed makers get a per-process scratch folder
 * below the build tree, created on first use and removed at exit, plus ReadAll to load what they
 * wrote.
 */
#include "tests/fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zr::fuzz {

MemoryFile::MemoryFile() : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
  if (fd_ < 0) std::abort();
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

const std::filesystem::path& MemoryFile::Hold(const std::uint8_t* data, std::size_t size) {
  // Truncating first means a shorter input leaves no bytes of the previous one behind.
  if (ftruncate(fd_, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    // pwrite may write fewer bytes than asked, so the loop resumes at the offset reached.
    const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return path_;
}

namespace {

struct Scratch {
  std::filesystem::path path;
  Scratch() {
    path = std::filesystem::path(ZR_TEST_BINARY_DIR) / "fuzz-scratch" / std::to_string(getpid());
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::filesystem::path ScratchFolder() {
  static const Scratch scratch;
  return scratch.path;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zr::fuzz
