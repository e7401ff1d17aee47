// The ffprobe and ffmpeg argument lists that carry out an encoder script.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoder/encoder_script.h"

namespace zr::encoder {

/// The programs to run: ZR_FFPROBE / ZR_FFMPEG when set, else the names looked up on PATH.
struct FfmpegTools {
  std::string ffprobe = "ffprobe";
  std::string ffmpeg = "ffmpeg";
};

/// The tools named by the environment.
FfmpegTools ToolsFromEnvironment();

/// The full path of `program`: itself when it holds a '/', else the first executable of that name
/// on PATH; nothing when there is no such executable file.
std::optional<std::string> FindExecutable(const std::string& program);

/// What ffprobe tells of a source.
struct SourceInfo {
  int audioStreams = 0;
  bool hasVideo = false;
  double durationSeconds = 0;
};

/// ffprobe's arguments (program first) listing the source's stream kinds and its duration.
std::vector<std::string> ProbeCommand(const FfmpegTools& tools, const std::string& source);
/// Reads ProbeCommand's output.
SourceInfo ParseProbeOutput(std::string_view output);

/// ffmpeg's arguments for SaveWAV: audio stream `track` (0-based) as 128 kbit/s 48 kHz stereo MP3
/// in a WAV file, progress reports on standard output.
std::vector<std::string> WavCommand(const FfmpegTools& tools, const EncoderScript& script, int track);
/// ffmpeg's arguments for SaveAVI: the first video stream with xvid at the codec block's rate and
/// the resize's size, audio stream `track` (0-based) as MP3, then the second audio WAV copied.
std::vector<std::string> AviCommand(const FfmpegTools& tools, const EncoderScript& script, int track);

/// Reads one line of ffmpeg's -progress output: the microseconds encoded so far, or nothing.
std::optional<long long> ProgressMicroseconds(std::string_view line);

}  // namespace zr::encoder
