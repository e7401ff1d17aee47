/*
 * Builds the ffprobe and ffmpeg argument lists that carry out an EncoderScript and reads what
 * those programs print. ToolsFromEnvironment and FindExecutable settle which programs run.
 * ProbeCommand's output goes through ParseProbeOutput into a SourceInfo. WavCommand and AviCommand
 * both begin with FfmpegStart, so their progress arrives as key=value lines on standard output,
 * which ProgressMicroseconds reads one line at a time. Every media path is passed through
 * FileArgument.
 */
#include "platform/encoder/ffmpeg_commands.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>

namespace zr::encoder {
namespace {

// A path as ffmpeg and ffprobe open it: a script's path names a file, and "file:" keeps a name
// that begins with '-' or with a "scheme:" (concat:, http:, pipe:) from being read as an option or
// as another protocol.
std::string FileArgument(const std::string& path) { return "file:" + path; }

// "-y" overwrites an existing output without asking, and "-nostdin" stops ffmpeg from reading
// standard input. "-progress pipe:1" sends key=value progress lines to standard output, while
// "-nostats" and "-loglevel error" leave only errors on standard error.
std::vector<std::string> FfmpegStart(const FfmpegTools& tools, const std::string& source) {
  return {tools.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
          "-progress", "pipe:1", "-nostats", "-i", FileArgument(source)};
}

// Each option gets the stream specifier appended. For example, "a:0" yields "-c:a:0 libmp3lame
// -b:a:0 128k -ar:a:0 48000 -ac:a:0 2".
void AppendMp3Audio(std::vector<std::string>& args, const std::string& stream) {
  for (std::string option : {"-c", "-b", "-ar", "-ac"}) {
    args.push_back(option + ":" + stream);
    if (option == "-c") args.push_back("libmp3lame");
    if (option == "-b") args.push_back("128k");
    if (option == "-ar") args.push_back("48000");
    if (option == "-ac") args.push_back("2");
  }
}

}  // namespace

// An empty variable counts as unset, so the default program name stays.
FfmpegTools ToolsFromEnvironment() {
  FfmpegTools tools;
  if (const char* probe = std::getenv("ZR_FFPROBE"); probe && *probe) tools.ffprobe = probe;
  if (const char* ffmpeg = std::getenv("ZR_FFMPEG"); ffmpeg && *ffmpeg) tools.ffmpeg = ffmpeg;
  return tools;
}

// A name holding '/' is only tested, relative to the working directory when it has no leading '/'.
// Otherwise each PATH entry is tried in order, with "/usr/bin:/bin" used when PATH is unset.
std::optional<std::string> FindExecutable(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    if (::access(program.c_str(), X_OK) == 0) return program;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    // An empty PATH entry means the current directory; for example, "/usr/bin::/bin" tries
    // "./ffmpeg" second.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    // The last entry has no colon after it, so the loop ends once that entry has been tried.
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::vector<std::string> ProbeCommand(const FfmpegTools& tools, const std::string& source) {
  return {tools.ffprobe, "-v", "error", "-show_entries", "stream=codec_type:format=duration",
          "-of", "default=noprint_wrappers=1", FileArgument(source)};
}

// With noprint_wrappers, each entry arrives as a bare key=value line. A trailing '\r' is dropped
// so that CRLF output matches too. atof yields 0 for a duration it cannot read.
SourceInfo ParseProbeOutput(std::string_view output) {
  SourceInfo info;
  while (!output.empty()) {
    const std::size_t newline = output.find('\n');
    std::string_view line = output.substr(0, newline);
    output = newline == std::string_view::npos ? std::string_view{} : output.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "codec_type=audio") ++info.audioStreams;
    else if (line == "codec_type=video") info.hasVideo = true;
    else if (line.starts_with("duration=")) info.durationSeconds = std::atof(std::string(line.substr(9)).c_str());
  }
  return info;
}

// The caller must only call this when saveWav is set. "-map 0:a:<track>" picks that audio stream
// of input 0, "-vn" drops video, and "-f wav" forces the WAV container around the MP3 audio.
std::vector<std::string> WavCommand(const FfmpegTools& tools, const EncoderScript& script, int track) {
  auto args = FfmpegStart(tools, script.source);
  args.insert(args.end(), {"-map", "0:a:" + std::to_string(track), "-vn"});
  AppendMp3Audio(args, "a");
  args.insert(args.end(), {"-f", "wav", FileArgument(*script.saveWav)});
  return args;
}

// The caller must only call this when saveAvi is set. The second WAV becomes input 1, so the
// output streams are, in order: the video, the chosen audio, then the WAV's audio. MP3 settings go
// to "a:0" only, and "-c:a:1 copy" keeps the WAV's audio as it is. For example, videoKbps 800
// gives "-b:v 800k".
std::vector<std::string> AviCommand(const FfmpegTools& tools, const EncoderScript& script, int track) {
  auto args = FfmpegStart(tools, script.source);
  if (script.secondAudio) args.insert(args.end(), {"-i", FileArgument(*script.secondAudio)});
  args.insert(args.end(), {"-map", "0:v:0", "-map", "0:a:" + std::to_string(track)});
  if (script.secondAudio) args.insert(args.end(), {"-map", "1:a:0"});
  if (script.resizeWidth > 0 && script.resizeHeight > 0)
    args.insert(args.end(), {"-vf", "scale=" + std::to_string(script.resizeWidth) + ":" +
                                        std::to_string(script.resizeHeight)});
  args.insert(args.end(), {"-c:v", "libxvid", "-vtag", "XVID"});
  if (script.videoKbps > 0) args.insert(args.end(), {"-b:v", std::to_string(script.videoKbps) + "k"});
  AppendMp3Audio(args, "a:0");
  if (script.secondAudio) args.insert(args.end(), {"-c:a:1", "copy"});
  args.insert(args.end(), {"-f", "avi", FileArgument(*script.saveAvi)});
  return args;
}

// from_chars accepts a leading '-', so a negative value is rejected here. A value that does not
// begin with digits yields nothing, and characters after the digits are ignored.
std::optional<long long> ProgressMicroseconds(std::string_view line) {
  constexpr std::string_view key = "out_time_us=";
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  long long value = 0;
  auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (ec != std::errc() || value < 0) return std::nullopt;
  return value;
}

}  // namespace zr::encoder
