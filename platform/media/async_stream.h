// The stream interface that the pull-mode source element reads through.
#pragma once

#include <cstdint>

#include "platform/media/media_types.h"

namespace media {

/// A seekable byte stream served to the graph. The source element calls it from its streaming
/// thread, taking Lock around SetPointer and Read; implementations lock again inside, so Lock
/// must be recursive.
class IAsyncStream {
 public:
  virtual ~IAsyncStream() = default;
  /// Moves the read position; kOk when it lies within the stream (the end included), else kFalse.
  virtual HResult SetPointer(std::int64_t position) = 0;
  /// Reads up to count bytes at the position. kOk with the bytes read (fewer at the end of the
  /// data); a failure result when the data cannot be served.
  virtual HResult Read(std::uint8_t* buffer, long count, bool aligned, long* bytesRead) = 0;
  /// The stream's length; *available (when given) receives how much of it can be read now.
  virtual std::int64_t Size(std::int64_t* available = nullptr) = 0;
  virtual long Alignment() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

}  // namespace media
