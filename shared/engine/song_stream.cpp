/*
 * Serves one of the song reader's streams to the graph as a byte stream with a stored position.
 * Every call locks the recursive mutex that Lock and Unlock also take. SetPointer and Size re-read
 * the length from the reader first. Read goes through the reader's Get call that matches the kind.
 */
#include "shared/engine/song_stream.h"

#include <chrono>

#include "shared/container/song_file_reader.h"

CSongStream::CSongStream(CSongFileReader& reader, Kind kind)
    : startTime_(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count()),
      kind_(kind),
      reader_(reader) {
  // Takes the reader's current size, so the stream starts with a known length.
  RefreshLength();
}

CSongStream::~CSongStream() = default;

void CSongStream::RefreshLength() {
  switch (kind_) {
    case kVideo: length_ = static_cast<std::int64_t>(reader_.GetAviSize()); break;
    case kAudio: length_ = static_cast<std::int64_t>(reader_.GetWavSize()); break;
    case kZrd: length_ = static_cast<std::int64_t>(reader_.GetZrdSize()); break;
  }
}

media::HResult CSongStream::SetPointer(std::int64_t position) {
  std::lock_guard lock(lock_);
  // The reader's size may have changed since the last call, so the bound is re-read first; with
  // length 1000, position 1000 is taken and 1001 is refused.
  RefreshLength();
  if (position < 0 || position > length_) return media::kFalse;
  position_ = position;
  return media::kOk;
}

media::HResult CSongStream::Read(std::uint8_t* buffer, long count, bool, long* bytesRead) {
  std::lock_guard lock(lock_);
  if (bytesRead) *bytesRead = 0;
  // A negative count is refused before the cast to unsigned, where -1 would turn into 4294967295
  // bytes.
  if (!buffer || count < 0) return media::kFail;
  std::uint32_t got = 0;
  const auto position = static_cast<std::uint64_t>(position_);
  const auto wanted = static_cast<std::uint32_t>(count);
  int ok = 0;
  switch (kind_) {
    case kVideo: ok = reader_.GetAviData(position, wanted, buffer, &got); break;
    case kAudio: ok = reader_.GetWavData(position, wanted, buffer, &got); break;
    case kZrd: ok = reader_.GetZrdData(position, wanted, buffer, &got); break;
  }
  if (!ok) return media::kFail;
  // Advances by the bytes actually got, which can be fewer than count; a read that gets 0 bytes
  // keeps the position and still returns kOk.
  position_ += got;
  if (bytesRead) *bytesRead = static_cast<long>(got);
  return media::kOk;
}

std::int64_t CSongStream::Size(std::int64_t* available) {
  std::lock_guard lock(lock_);
  RefreshLength();
  if (available) *available = length_;
  return length_;
}

std::int64_t CSongStream::Position() {
  std::lock_guard lock(lock_);
  return position_;
}
