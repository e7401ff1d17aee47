// The one-shot maintenance tools of the batch tools page: file-name prefixes, the old-code song
// library (table YYSong), a check of .zrv containers, renaming between source codes and song
// numbers, song dates, MPEG picture sizes, songs whose singer is missing, and song volumes from a
// spreadsheet. Each tool is one call that works through a folder or a table and returns its counts;
// the page shows them. No file is ever renamed onto a name that is taken.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/variant.h"

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

/// One file a folder tool treats: its name (bytes, as the file system gives it) and its title,
/// the name without its extension.
struct BatchFile {
  std::string name;
  std::string title;
};

/// The files (not folders) directly inside `folder` whose title is not empty, in name order; with
/// `extension` (".mp2") only those whose extension equals it without case. Nothing when the
/// folder cannot be read.
std::vector<BatchFile> ListBatchFiles(const std::filesystem::path& folder, std::string_view extension = {});

/// Whether a name taken from a table or a list can name a file inside a folder: not empty, no "/"
/// or "\\", and neither "." nor "..".
bool IsPlainFileName(std::u16string_view name);

/// Moves `from` to `to` inside `folder`, never replacing a file: false when `to` is taken, holds a
/// "/", or the move fails.
bool MoveWithinFolder(const std::filesystem::path& folder, const std::string& from, const std::string& to);

/// Appends `text` to `file` as UTF-16LE without a byte-order mark, creating the file when missing.
bool AppendUtf16Text(const std::filesystem::path& file, std::u16string_view text);

/// `text` with every "," replaced by the full-width "，", so that it stays one field of a line.
std::u16string ReplaceCommas(std::u16string_view text);

struct OldCodeImport {
  int processed = 0;  ///< every .mp2 title
  int imported = 0;   ///< titles added to YYSong
};

struct ContainerCheck {
  int examined = 0;
  int bad = 0;  ///< moved to "YE_" + name (or left where they are when that name is taken)
};

struct NewSongDates {
  int tried = 0;
  int updated = 0;
};

enum class VolumeStatus {
  kBadBase,      ///< the base volume is not above 0 (it divides)
  kOpenFailed,   ///< the workbook did not open, or has no sheet
  kQueryFailed,  ///< its first sheet could not be read
  kNoRecords,    ///< the sheet holds no row
  kDone,
};

struct VolumeRun {
  VolumeStatus status = VolumeStatus::kOpenFailed;
  int rows = 0;  ///< the rows gone through
};

/// A volume written to a song: for the page's caption "%d%% %s,%s".
struct VolumeApplied {
  int volume = 0;
  std::u16string songId;
  std::u16string name;
};

/// Which way the code renaming goes: a file named by its 8-character source code gets its
/// 6-character song number, or the other way.
enum class CodeDirection { kSrcCodeToSongId, kSongIdToSrcCode };

/// The volume of a measured value (or the mean of a pair): (value - (base - scan)) / base x 100,
/// cut towards zero.
int SongVolume(double value, double scan, double base);

/// The key a spreadsheet name gives: the part after its last "\\" or "/", lower-cased, with every
/// ".wav" removed.
std::u16string VolumeKey(std::u16string_view cell);

class CBatchTools {
 public:
  /// The tools work on the venue database behind `connection`, which must outlive them.
  explicit CBatchTools(CAdoConnection& connection) : connection_(connection) {}

  /// Moves every file whose name begins with `prefix` to the name without it. The number moved, or
  /// nothing when the folder holds no file.
  std::optional<int> StripPrefix(const std::filesystem::path& folder, std::u16string_view prefix);
  /// Moves every file whose name does not begin with `prefix` to `prefix` + name. The number
  /// moved, or nothing when the folder holds no file.
  std::optional<int> AddPrefix(const std::filesystem::path& folder, std::u16string_view prefix);

  /// Adds the title of every .mp2 file that YYSong lacks; with `prefix_known` a file whose title
  /// is already there is moved to "YY_" + name. Nothing when the folder holds no .mp2 file.
  std::optional<OldCodeImport> ImportOldCodes(const std::filesystem::path& folder, bool prefix_known);
  /// The number of YYSong rows (0 when the query fails).
  int OldCodeCount();
  /// Deletes every YYSong row.
  bool ClearOldCodes();
  /// Writes every YYSong code into a new dBase table of one field SRCCODE (width 10, GBK). The
  /// rows written, or nothing when the table cannot be created.
  std::optional<int> ExportOldCodesDbf(const std::filesystem::path& file);
  /// Writes every YYSong code as one UTF-16 line. The rows written, or nothing when the file
  /// cannot be created.
  std::optional<int> ExportOldCodesText(const std::filesystem::path& file);

  /// Examines every .zrv file: one that is shorter than 10,000,000 bytes, whose directory does not
  /// read, or that lacks the video stream or both audio tracks is moved to "YE_" + name. Nothing
  /// when the folder holds no .zrv file.
  std::optional<ContainerCheck> CheckContainers(const std::filesystem::path& folder);

  /// Renames every file whose title is a code of AllSong to the row's other code, keeping the
  /// extension. The number moved, or nothing when the folder holds no file.
  std::optional<int> Recode(const std::filesystem::path& folder, CodeDirection direction);

  /// Sets AddDate to `now` on the AllSong row each file's title names (8 characters: SrcCode,
  /// else SongID). Nothing when the folder holds no file.
  std::optional<NewSongDates> DateNewSongs(const std::filesystem::path& folder, const db::DateTime& now);
  /// Sets AddDate of every AllSong row to 2004-01-01 10:00:00.
  bool ResetDates();

  /// Called after each scanned entry with the files counted and the entries gone through.
  using ScanProgress = std::function<void(int counted, int gone_through)>;
  /// Appends "title,area,widthxheight,name,singer" to "DVD_Size.csv" in `folder` for every MPEG
  /// program stream whose first 2,048,000 bytes hold a sequence header. The files counted, or
  /// nothing when the folder holds no file.
  std::optional<int> ScanPictureSizes(const std::filesystem::path& folder, const ScanProgress& progress = {});

  /// Appends "SongID,Singer,Name" for every AllSong row whose singer text is no name of the
  /// singer table (a duet "A/B" is one text). The rows found.
  int ListMissingSingers(const std::filesystem::path& output);

  /// Reads measured volumes from the first sheet of an .xls workbook (name, value) and stores each
  /// song's WavValue. `base` must be above 0.
  VolumeRun ApplyVolumes(const std::filesystem::path& workbook, double scan, double base,
                         const std::function<void(const VolumeApplied&)>& applied = {});

 private:
  CAdoConnection& connection_;
};

}  // namespace zr::admin
