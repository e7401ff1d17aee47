// Writes the entries of a scan as a song-list file (".zrs"), the dBase III table of 14 fields
// that the administration program imports. Text goes in as GBK (text::FileNameToGbk).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "scanner/scan/ktv_dir.h"

namespace zr::scanner {

enum class SongListResult {
  kWritten,
  kNumberTooWide,  ///< a song number does not fit the six characters it is written in
  kCannotWrite,
};

/// The name the file is saved under: `chosen`, with ".zrs" appended unless it already ends in
/// it (compared without case).
std::string SongListFileName(std::string_view chosen);

/// Writes `entries` numbered from `startNumber` into `file` (created or truncated). Nothing is
/// written when a number does not fit.
SongListResult WriteSongList(const std::filesystem::path& file, std::span<const SongEntry> entries, int startNumber);

}  // namespace zr::scanner
