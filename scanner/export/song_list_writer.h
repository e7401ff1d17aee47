// Writes the entries of a scan as a song-list file (".zrs"), the dBase III table of 14 fields
// that the administration program imports. Text goes in as GBK (text::FileNameToGbk).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/scan/ktv_dir.h"
#include "shared/records/song_list_file.h"

namespace zr::scanner {

enum class SongListResult {
  kWritten,
  kNumberTooWide,  ///< a song number does not fit the six characters it is written in
  kCannotWrite,
};

/// The name the file is saved under: `chosen`, with ".zrs" appended unless it already ends in
/// it (compared without case).
std::string SongListFileName(std::string_view chosen);

/// A scanned file the song list leaves out: its FILENAME field cannot carry the path
/// (records::CheckSongListPath), so the row imported from it would name a file that does not exist.
struct LeftOutFile {
  std::string path;  ///< as the walk found it
  records::SongListPathFit why;
  bool operator==(const LeftOutFile&) const = default;
};

/// Writes `entries` numbered from `startNumber` into `file` (created or truncated), each entry
/// keeping its number (startNumber + Index). Nothing is written when a number does not fit. An
/// entry whose path the list cannot carry is left out and, with `leftOut`, named there.
SongListResult WriteSongList(const std::filesystem::path& file, std::span<const SongEntry> entries, int startNumber,
                             std::vector<LeftOutFile>* leftOut = nullptr);

}  // namespace zr::scanner
