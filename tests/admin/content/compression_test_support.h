// Media and helpers of the compression tests: short MPEG-2 sources made once per build tree, a
// compression run over a plain list of rows, and ffprobe's view of a container's AVI.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "admin/content/production/compression_run.h"

namespace zr::test {

/// 2-second MPEG-2 program streams (352x288): two MP2 tracks (440 and 880 Hz), or one (440 Hz).
struct CompressionSources {
  std::filesystem::path twoTracks;
  std::filesystem::path oneTrack;
  bool ok = false;
};
const CompressionSources& CompressionMedia();

/// The rows of a test run: each a source path, its status and its done flag.
struct TestRows {
  std::vector<std::filesystem::path> sources;
  std::vector<std::u16string> status;
  std::vector<bool> done;
  std::vector<std::u16string> messages;
  std::map<std::u16string, std::u16string> srcCodes;  // SongID -> SrcCode
  std::filesystem::path targetFolder;

  explicit TestRows(std::vector<std::filesystem::path> files, std::filesystem::path target);
  /// Hooks over these rows; the target path is "<target>/<title>.zrv".
  zr::production::CompressionRunHooks Hooks();
};

/// The stream kinds ffprobe finds in a file, in order ("video", "audio") with codec names.
std::vector<std::string> ProbeStreams(const std::filesystem::path& file);

/// The AVI of a .zrv, as the reader rebuilds it, written to `out`. False when it cannot be read.
bool ExtractAvi(const std::filesystem::path& zrv, const std::filesystem::path& out);

/// The whole file as bytes (empty when missing).
std::string FileText(const std::filesystem::path& file);

/// Writes an executable shell script.
void WriteScript(const std::filesystem::path& file, const std::string& body);

}  // namespace zr::test
