/*
 * Buffers reads from one stdio file in 64 KiB blocks. buffer_start_ is the file position of the
 * buffer's first byte and next_ is the read point within the buffer, so Tell is their sum. Seek
 * and Skip only move these numbers; the fseeko and fread happen in Refill, when ReadByte finds the
 * buffer used up.
 */
#include "framecut/gif/gif_input.h"

#include <sys/stat.h>
#include <sys/types.h>

#include "framecut/errors/splitter_error.h"

namespace zr::framecut {
namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

cGifInput::cGifInput() : buffer_(kBufferSize) {}

bool cGifInput::Open(const std::filesystem::path& file) {
  Close();
  // Binary mode, so the bytes arrive unchanged.
  file_.reset(std::fopen(file.c_str(), "rb"));
  return file_ != nullptr;
}

std::uint64_t cGifInput::Size() const {
  struct stat status {};
  if (!file_ || ::fstat(fileno(file_.get()), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

void cGifInput::Close() {
  file_.reset();
  buffer_start_ = 0;
  next_ = filled_ = 0;
}

void cGifInput::Refill() {
  if (!file_) Raise(kErrPastEndOfFile, "输入超过文件尾", "cGIF", "pvReadByte");
  const std::uint64_t position = Tell();
  // A skip may have left the position beyond what was read: continue reading from there.
  if (fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET) != 0) {
    Raise(kErrPastEndOfFile, "输入超过文件尾", "cGIF", "pvReadByte");
  }
  buffer_start_ = position;
  next_ = 0;
  filled_ = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
  // Reading no bytes means the end of the file or a read error, and either raises past-end.
  if (filled_ == 0) Raise(kErrPastEndOfFile, "输入超过文件尾", "cGIF", "pvReadByte");
}

void cGifInput::ReadBuffer(std::span<std::uint8_t> destination) {
  for (auto& byte : destination) byte = ReadByte();
}

void cGifInput::Skip(std::uint64_t count) { Seek(Tell() + count); }

void cGifInput::Seek(std::uint64_t position) {
  // A position inside the buffered range, up to and including its end, only moves next_. For
  // example, with buffer_start_ 65,536 and 65,536 bytes filled, Seek(70,000) sets next_ to 4,464.
  if (position >= buffer_start_ && position <= buffer_start_ + filled_) {
    next_ = static_cast<std::size_t>(position - buffer_start_);
    return;
  }
  // Outside the buffer: the next read fetches from the new position.
  buffer_start_ = position;
  next_ = filled_ = 0;
}

}  // namespace zr::framecut
