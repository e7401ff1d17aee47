// Shared values of the media stand-in: result codes, time units, messages and event codes.
#pragma once

#include <cstdint>

namespace media {

/// COM-style result of the stream and graph calls: 0 success, 1 "done nothing", negative failure.
using HResult = std::int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kFail = static_cast<HResult>(0x80004005u);
inline bool Succeeded(HResult hr) { return hr >= 0; }

/// Media time in 100-nanosecond units, as the seeking interface counts it.
using ReferenceTime = std::int64_t;
inline constexpr ReferenceTime kUnitsPerSecond = 10'000'000;
inline constexpr std::int64_t kNanosecondsPerUnit = 100;

/// The graph's event notification message (WM_USER + 500).
inline constexpr unsigned kWmGraphNotify = 0x0400 + 500;

/// Graph event codes delivered through the event queue.
inline constexpr long kEventComplete = 1;     // every renderer reached the end
inline constexpr long kEventUserAbort = 2;    // the video window was closed
inline constexpr long kEventErrorAbort = 3;   // streaming stopped on an error

/// Basic-audio volume range in hundredths of a decibel.
inline constexpr long kVolumeSilent = -10000;
inline constexpr long kVolumeFull = 0;

/// Graph states as the media control reports them.
enum class GraphState { Stopped, Paused, Running };

/// What a source part delivers: the major type is always a byte stream, the subtype names its container.
enum class StreamSubtype { None, Avi, Wave, Mpeg2Program };

}  // namespace media
