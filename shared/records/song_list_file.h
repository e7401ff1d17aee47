// The song-list file (".zrs"): a dBase III table of 14 fields carrying self-added songs between
// venues. The administration program exports and imports it; the scanner writes it from a scan.
// Text in it is GBK.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dbf/dbf_file.h"

namespace zr {
class CAdoConnection;
}

namespace zr::records {

/// The fields in file order; with the flag byte they make the 289-byte record.
extern const std::array<DbfFieldDescriptor, 14> kSongListFields;
inline constexpr std::uint16_t kSongListHeaderLength = 32 + 14 * 32 + 1;  // 481
inline constexpr std::uint16_t kSongListRecordLength = 289;

/// The first bytes of a GBK text that fit `width`, without splitting a double-byte character.
std::string_view CutGbk(std::string_view gbk, std::size_t width);

enum class SongListStatus {
  kDone,
  kCannotCreate,  ///< the file cannot be created
  kCannotRead,    ///< the song table cannot be read (export) or the rows cannot be stored (import)
  kCannotOpen,    ///< the file is no song-list table (import)
  kCannotWrite,   ///< a record cannot be appended
};

struct SongListExportResult {
  SongListStatus status = SongListStatus::kDone;
  int written = 0;
};

/// Writes the self-added songs (SongID beginning with "9") of table Song into a new song-list
/// file, flag byte blank. A text too long for its field is cut at a whole GBK character.
SongListExportResult ExportSelfAddedSongs(CAdoConnection& connection, const std::filesystem::path& file);

struct SongListImportResult {
  SongListStatus status = SongListStatus::kDone;
  int imported = 0;                    ///< rows stored
  std::vector<std::u16string> refused;  ///< SONGID of each record the table refused
};

/// Adds the records of a song-list file to table Song, committed in short batches so that the
/// other programs' writes get in meanwhile (a batch that cannot be committed is undone and the
/// status says kCannotRead; `imported` counts the rows kept). The file is opened
/// read-only; records flagged deleted ("*") are skipped, every other flag (" ", the scanner's
/// "x") is imported. A record the table refuses (a number in use) is left out and named.
SongListImportResult ImportSongList(CAdoConnection& connection, const std::filesystem::path& file);

}  // namespace zr::records
