/*
 * Formats and parses one-line reports, each a fixed keyword prefix followed by a number or text
 * and ended by '\n'. FormatReport and ParseReport round-trip counts and percentages; error text
 * comes back as written, with line ends turned into blanks.
 */
#include "platform/encoder/encoder_report.h"

#include <charconv>

namespace zr::encoder {
namespace {

constexpr std::string_view kAudioStreams = "AUDIO_STREAMS ";
constexpr std::string_view kProgress = "PROGRESS ";
constexpr std::string_view kError = "ERROR ";

std::optional<int> Number(std::string_view text) {
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole rest must be a non-negative decimal, so "PROGRESS 42%" or "PROGRESS -1" is not a
  // report.
  if (ec != std::errc() || ptr != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::string FormatReport(const Report& report) {
  switch (report.kind) {
    case ReportKind::AudioStreams: return std::string(kAudioStreams) + std::to_string(report.value) + "\n";
    case ReportKind::Progress: return std::string(kProgress) + std::to_string(report.value) + "\n";
    case ReportKind::Error: {
      std::string text = report.text;
      // Line ends inside the text become blanks so an error stays one line and ParseReport reads
      // it back whole.
      for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
      return std::string(kError) + text + "\n";
    }
  }
  return {};
}

std::optional<Report> ParseReport(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with(kAudioStreams)) {
    // When the number does not read, control falls through to the empty result.
    if (auto n = Number(line.substr(kAudioStreams.size()))) return Report{ReportKind::AudioStreams, *n, {}};
  } else if (line.starts_with(kProgress)) {
    if (auto p = Number(line.substr(kProgress.size()))) return Report{ReportKind::Progress, *p, {}};
  } else if (line.starts_with(kError)) {
    return Report{ReportKind::Error, 0, std::string(line.substr(kError.size()))};
  } else if (line == "ERROR") {
    return Report{ReportKind::Error, 0, {}};
  }
  return std::nullopt;
}

}  // namespace zr::encoder
