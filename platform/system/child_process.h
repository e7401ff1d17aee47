// One child program (ffprobe or ffmpeg for zr-encoder, the workbook reader for the programs),
// started without a shell, its standard output read line by line and its standard error kept,
// ended early when a stop is asked for.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zr::system {

/// How a child's run ended.
struct ChildResult {
  bool started = false;  // false: the program could not be started (see `errorText`)
  bool stopped = false;  // a stop came in and the child was ended
  int exitCode = -1;     // the child's exit status; -1 when it died of a signal
  std::string errorText; // its standard error (or why it did not start)
};

/// Runs `argv` (argv[0] a path) to its end. Each line of its standard output goes to `onLine`.
/// When `stopFd` becomes readable (a signalfd), the child gets SIGTERM, is waited for, and the
/// result says stopped (a timerfd makes that a time limit). A line longer than `maxLineLength`
/// ends the child the same way, so that a child that runs wild cannot fill the memory.
ChildResult RunChild(const std::vector<std::string>& argv, int stopFd,
                     const std::function<void(std::string_view)>& onLine,
                     std::size_t maxLineLength = std::numeric_limits<std::size_t>::max());

}  // namespace zr::system
