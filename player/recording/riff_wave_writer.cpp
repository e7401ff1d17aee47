/*
 * Writes a WAVE file through a POSIX descriptor. Create writes a 46-byte header with both lengths
 * still zero. Write appends sample bytes and counts them in dataBytes_. Close pads the data,
 * patches the two lengths with pwrite, and closes the descriptor. An fd_ of -1 means no file is
 * open, and Write and Close then do nothing.
 */
#include "player/recording/riff_wave_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/system/byte_order.h"

using zr::system::StoreLe16;
using zr::system::StoreLe32;

namespace {

// The loop resumes after partial writes and retries on EINTR. It stops on an error or a zero-byte
// write, and `done` receives the count actually written.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t bytes, std::size_t* done = nullptr) {
  std::size_t written = 0;
  while (written < bytes) {
    const ssize_t n = ::write(fd, data + written, bytes - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (done) *done = written;
  return written == bytes;
}

bool WriteAt(int fd, std::uint64_t offset, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreLe32(bytes, value);
  // pwrite writes at the given offset without using the file position.
  return ::pwrite(fd, bytes, 4, static_cast<off_t>(offset)) == 4;
}

}  // namespace

CRiffWaveWriter::~CRiffWaveWriter() { Close(); }

std::array<std::uint8_t, 18> CRiffWaveWriter::FormatBytes(const zr::audio::PcmFormat& format) {
  std::array<std::uint8_t, 18> bytes{};
  StoreLe16(bytes.data() + 0, format.formatTag);
  StoreLe16(bytes.data() + 2, format.channels);
  StoreLe32(bytes.data() + 4, format.samplesPerSec);
  StoreLe32(bytes.data() + 8, format.avgBytesPerSec);
  StoreLe16(bytes.data() + 12, format.blockAlign);
  StoreLe16(bytes.data() + 14, format.bitsPerSample);
  StoreLe16(bytes.data() + 16, format.cbSize);
  return bytes;
}

bool CRiffWaveWriter::Create(const std::filesystem::path& path, const zr::audio::PcmFormat& format) {
  Close();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // RIFF, "WAVE", "fmt " with the 18-byte format (cbSize 0), then the open "data" chunk.
  const auto fmt = FormatBytes(format);
  // The header is 12 (RIFF) + 8 (fmt chunk head) + 18 (format) + 8 (data chunk head) = 46 bytes.
  // The lengths at offsets 4 and 42 stay zero until Close.
  std::array<std::uint8_t, 12 + 8 + 18 + 8> header{};
  std::memcpy(header.data(), "RIFF", 4);
  std::memcpy(header.data() + 8, "WAVE", 4);
  std::memcpy(header.data() + 12, "fmt ", 4);
  StoreLe32(header.data() + 16, static_cast<std::uint32_t>(fmt.size()));
  std::memcpy(header.data() + 20, fmt.data(), fmt.size());
  std::memcpy(header.data() + 38, "data", 4);
  if (!WriteAll(fd, header.data(), header.size())) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  dataStart_ = header.size();
  dataBytes_ = 0;
  return true;
}

std::size_t CRiffWaveWriter::Write(const std::uint8_t* data, std::size_t bytes) {
  if (fd_ < 0) return 0;
  std::size_t written = 0;
  WriteAll(fd_, data, bytes, &written);
  dataBytes_ += written;
  return written;
}

bool CRiffWaveWriter::Close() {
  if (fd_ < 0) return true;
  bool ok = true;
  // RIFF chunks are word-aligned, so odd data gets one pad byte, which the data length does not
  // count.
  if (dataBytes_ % 2 != 0) {
    const std::uint8_t pad = 0;
    ok = WriteAll(fd_, &pad, 1);
  }
  const std::uint64_t padded = dataBytes_ + (dataBytes_ % 2);
  // For 1001 data bytes, padded is 1002 and the RIFF length is 46-8+1002=1040, while the data
  // length stays 1001. The write comes before `&& ok`, so it runs even after an earlier failure.
  ok = WriteAt(fd_, 4, static_cast<std::uint32_t>(dataStart_ - 8 + padded)) && ok;
  ok = WriteAt(fd_, dataStart_ - 4, static_cast<std::uint32_t>(dataBytes_)) && ok;
  // The descriptor is closed even when a write above failed.
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  return ok;
}
