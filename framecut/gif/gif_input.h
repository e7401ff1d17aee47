// Forward byte input over one GIF file, with the few repositionings the reader needs (back to the
// first block, past a sub-block). Reads go through a buffer of its own; a read past the end of the
// file raises "输入超过文件尾".
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace zr::framecut {

class cGifInput {
 public:
  cGifInput();

  /// Opens `file` for reading (closing any file still open). False when it cannot be opened.
  bool Open(const std::filesystem::path& file);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  /// The size of the open file in bytes (0 when none is open).
  std::uint64_t Size() const;

  /// The next byte; raises 0x80040004 at the end of the file.
  std::uint8_t ReadByte() {
    if (next_ == filled_) Refill();
    return buffer_[next_++];
  }
  /// Fills `destination` byte by byte from the file.
  void ReadBuffer(std::span<std::uint8_t> destination);
  /// Moves the position `count` bytes forward (past the end is allowed; the next read fails).
  void Skip(std::uint64_t count);
  std::uint64_t Tell() const { return buffer_start_ + next_; }
  void Seek(std::uint64_t position);

 private:
  void Refill();

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_start_ = 0;  // file position of buffer_[0]
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace zr::framecut
