// The song-list file (".zrs"): a dBase III table of 14 fields carrying self-added songs between
// venues. The administration program exports and imports it; the scanner writes it from a scan.
// Text in it is GBK.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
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

/// Whether a song list's FILENAME field can carry the path `file_name` (a file's bytes as the file
/// system gives them) so that the row imported from it names that file again.
enum class SongListPathFit {
  kFits,
  kNotGbk,      ///< a character has no GBK form: it would arrive as '?'
  kTooLong,     ///< its GBK form is longer than the field (128 bytes): it would be cut
  kBlankAtEnd,  ///< it begins or ends with a blank, which the reader trims off
};
SongListPathFit CheckSongListPath(std::string_view file_name);
/// The reason of a fit other than kFits, as the programs tell it.
std::u16string_view SongListPathFitText(SongListPathFit fit);

enum class SongListStatus {
  kDone,
  kCannotCreate,  ///< the file cannot be created
  kCannotRead,    ///< the song table cannot be read (export) or the rows cannot be stored (import)
  kCannotOpen,    ///< the file is no song-list table (import)
  kCannotWrite,   ///< a record cannot be appended, or the finished file cannot take its name
};

/// A song named in a result message.
struct SongListSong {
  std::u16string SongID;
  std::u16string Name;
  bool operator==(const SongListSong&) const = default;
};

struct SongListExportResult {
  SongListStatus status = SongListStatus::kDone;
  int written = 0;
  /// Songs left out because their FileName does not fit FILENAME (128 GBK bytes): a cut path
  /// would name another file at the receiving venue, whose next folder scan deletes the song.
  std::vector<SongListSong> path_too_long;
  /// Songs left out because FILENAME cannot carry their FileName otherwise (CheckSongListPath:
  /// a character GBK lacks, blanks at either end), with the reason.
  std::vector<std::pair<SongListSong, SongListPathFit>> path_not_carried;
  std::error_code error;  ///< the system's cause of a failed create or write (a full disk)
};

/// Writes the self-added songs (SongID beginning with "9") of table Song into a song-list file,
/// flag byte blank. A title, singer or pinyin too long for its field is cut at a whole GBK
/// character. The file appears only when it is complete: a failed export leaves no partial file
/// (and an existing file as it was).
SongListExportResult ExportSelfAddedSongs(CAdoConnection& connection, const std::filesystem::path& file);

struct SongListImportResult {
  SongListStatus status = SongListStatus::kDone;
  int imported = 0;                    ///< rows stored (0 unless kDone)
  std::vector<std::u16string> refused;  ///< SONGID of each record the table refused
  std::error_code error;               ///< with kCannotRead: the storage's cause (a full disk)
};

/// Adds the records of a song-list file to table Song. The file is opened read-only and read
/// whole first; its rows are then stored in one short transaction, all or none, so that the
/// other programs' writes wait for that alone and an import stopped part-way changes nothing.
/// Every record is imported whatever its flag byte (" " ours, "x" the scanner's, "*" deleted). A
/// record the table refuses (a number in use) is left out and named; when the storage cannot
/// take a record (a full disk) or the database cannot be written, nothing is stored, the status
/// says kCannotRead and `error` the cause.
SongListImportResult ImportSongList(CAdoConnection& connection, const std::filesystem::path& file);

}  // namespace zr::records
