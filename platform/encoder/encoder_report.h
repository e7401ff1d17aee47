// The lines zr-encoder prints on standard output in place of the dialog windows of the encoder it
// stands in for: "AUDIO_STREAMS n" (the audio-stream question, n streams), "PROGRESS p" (percent
// done) and "ERROR text" (an error box). Both the program and the page that reads it use these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zr::encoder {

enum class ReportKind { AudioStreams, Progress, Error };

/// One report line, read.
struct Report {
  ReportKind kind;
  int value = 0;     // AudioStreams, Progress
  std::string text;  // Error
};

/// The line (with its '\n') for a report.
std::string FormatReport(const Report& report);
/// Reads one line (its '\r'/'\n' may be present); nothing for other text.
std::optional<Report> ParseReport(std::string_view line);

}  // namespace zr::encoder
