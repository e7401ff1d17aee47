// zr-encoder: carries out an encoder script with ffprobe and ffmpeg.
//   zr-encoder /s<script> [/x] [/a<k>]
// /s names the script (quotes around the path are allowed), /x is accepted for the command lines
// that end the encoder after the script (it always ends), /a picks the k-th audio stream (from 1)
// where the source has several. Reports go to standard output (encoder_report.h). Exit status 0
// when the script was carried out, 1 when it failed, 2 for a bad command line, 143 after SIGTERM.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/encoder/encoder_report.h"
#include "platform/encoder/encoder_script.h"
#include "platform/encoder/ffmpeg_commands.h"
#include "platform/system/child_process.h"

namespace {

using namespace zr::encoder;
using zr::system::ChildResult;
using zr::system::RunChild;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 143;

void Print(const Report& report) {
  const std::string line = FormatReport(report);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

int Fail(const std::string& text) {
  Print({ReportKind::Error, 0, text});
  return kExitFailed;
}

// The last non-empty line of a program's error output, for an ERROR report.
std::string LastLine(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// A stop (SIGTERM, SIGINT) read from a descriptor, so that waiting on ffmpeg can notice it.
class StopSignal {
 public:
  StopSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_CLOEXEC);
  }
  ~StopSignal() {
    if (fd_ >= 0) ::close(fd_);
  }
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Runs one ffmpeg command that writes `output`; reports progress against `duration`. A failed or
// stopped run leaves no output file behind.
int RunFfmpeg(const std::vector<std::string>& argv, const std::string& output, double duration,
              const StopSignal& stop) {
  int lastPercent = -1;
  const ChildResult result = RunChild(argv, stop.Fd(), [&](std::string_view line) {
    int percent = -1;
    if (line == "progress=end") {
      percent = 100;
    } else if (auto us = ProgressMicroseconds(line); us && duration > 0) {
      percent = static_cast<int>(static_cast<double>(*us) / (duration * 1e6) * 100.0);
      percent = std::clamp(percent, 0, 100);
    }
    if (percent >= 0 && percent != lastPercent) {
      lastPercent = percent;
      Print({ReportKind::Progress, percent, {}});
    }
  });
  std::error_code ignored;
  if (result.stopped) {
    std::filesystem::remove(output, ignored);
    return kExitStopped;
  }
  if (!result.started) return Fail(result.errorText);
  if (result.exitCode != 0) {
    std::filesystem::remove(output, ignored);
    const std::string why = LastLine(result.errorText);
    return Fail("ffmpeg failed on " + output + (why.empty() ? "" : ": " + why));
  }
  return 0;
}

int Run(int argc, char** argv) {
  std::optional<std::string> scriptPath;
  int audioItem = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("/s") && arg.size() > 2) {
      scriptPath = Unquoted(arg.substr(2));
    } else if (arg == "/x") {
      // The encoder always ends after its script.
    } else if (arg.starts_with("/a") && arg.size() > 2) {
      try {
        audioItem = std::stoi(arg.substr(2));
      } catch (const std::exception&) {
        audioItem = 0;
      }
      if (audioItem < 1) {
        Print({ReportKind::Error, 0, "bad audio item: " + arg});
        return kExitUsage;
      }
    } else {
      Print({ReportKind::Error, 0, "unknown argument: " + arg});
      return kExitUsage;
    }
  }
  if (!scriptPath) {
    Print({ReportKind::Error, 0, "usage: zr-encoder /s<script> [/x] [/a<k>]"});
    return kExitUsage;
  }

  std::ifstream in(*scriptPath, std::ios::binary);
  if (!in) return Fail("cannot read the script " + *scriptPath);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string error;
  const auto script = ParseEncoderScript(text, error);
  if (!script) return Fail("script " + *scriptPath + ": " + error);
  // The page writes the script into the target folder and names its outputs there.
  const std::filesystem::path folder = std::filesystem::path(*scriptPath).parent_path();
  if (const auto outside = OutputOutsideFolder(*script, folder.empty() ? "." : folder))
    return Fail("script " + *scriptPath + ": " + *outside + " lies outside the script's folder");

  StopSignal stop;
  FfmpegTools tools = ToolsFromEnvironment();
  const auto ffprobe = FindExecutable(tools.ffprobe);
  if (!ffprobe) return Fail("ffprobe not found: " + tools.ffprobe);
  tools.ffprobe = *ffprobe;
  if (script->saveWav || script->saveAvi) {
    const auto ffmpeg = FindExecutable(tools.ffmpeg);
    if (!ffmpeg) return Fail("ffmpeg not found: " + tools.ffmpeg);
    tools.ffmpeg = *ffmpeg;
  }

  std::string probeOutput;
  const ChildResult probe = RunChild(ProbeCommand(tools, script->source), stop.Fd(),
                                     [&](std::string_view line) { (probeOutput += line) += '\n'; });
  if (probe.stopped) return kExitStopped;
  if (!probe.started) return Fail(probe.errorText);
  if (probe.exitCode != 0) {
    const std::string why = LastLine(probe.errorText);
    return Fail("cannot open " + script->source + (why.empty() ? "" : ": " + why));
  }
  const SourceInfo info = ParseProbeOutput(probeOutput);
  Print({ReportKind::AudioStreams, info.audioStreams, {}});

  const bool needsAudio = script->saveWav || script->saveAvi;
  if (needsAudio && audioItem > info.audioStreams)
    return Fail(script->source + " has no audio stream " + std::to_string(audioItem));
  if (script->saveWav) {
    if (const int status = RunFfmpeg(WavCommand(tools, *script, audioItem - 1), *script->saveWav,
                                     info.durationSeconds, stop))
      return status;
  }
  if (script->saveAvi) {
    if (!info.hasVideo) return Fail(script->source + " has no video stream");
    if (const int status = RunFfmpeg(AviCommand(tools, *script, audioItem - 1), *script->saveAvi,
                                     info.durationSeconds, stop))
      return status;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
