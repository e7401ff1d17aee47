// The stream the graph's song source reads: one stream of the song reader (video, audio or .zrd).
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/media/async_stream.h"

class CSongFileReader;

class CSongStream : public media::IAsyncStream {
 public:
  /// Which of the reader's streams: the rebuilt AVI, the chosen WAV track, or the .zrd data.
  enum Kind { kVideo = 1, kAudio = 2, kZrd = 3 };

  /// reader is not owned and must outlive the stream.
  CSongStream(CSongFileReader& reader, Kind kind);
  ~CSongStream() override;

  /// Refreshes the length; a position from 0 to the length (inclusive) is taken (kOk), anything
  /// else is refused (kFalse) and changes nothing.
  media::HResult SetPointer(std::int64_t position) override;
  /// The reader's Get operation of this kind at the position. A read the reader cannot serve
  /// fails (so that the graph stops on an error) instead of reporting nothing as success.
  media::HResult Read(std::uint8_t* buffer, long count, bool aligned, long* bytesRead) override;
  /// Refreshes the length and returns it; all of it is available.
  std::int64_t Size(std::int64_t* available) override;
  long Alignment() override { return 1; }
  void Lock() override { lock_.lock(); }
  void Unlock() override { lock_.unlock(); }

  Kind StreamKind() const { return kind_; }
  std::int64_t Position();

 private:
  void RefreshLength();

  std::recursive_mutex lock_;
  std::int64_t length_ = 0;
  std::int64_t position_ = 0;
  std::uint64_t readRateLimit_ = ~std::uint64_t{0};  // unlimited
  std::int64_t startTime_;                           // ms of the system clock when made
  Kind kind_;
  CSongFileReader& reader_;
};
