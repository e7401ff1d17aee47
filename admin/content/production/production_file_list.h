// The file list of the production pages (scrambling, compression, merging): one row per source
// file with its full path, the master table's song name, a status text and its done flag.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

/// One source file of a production list.
struct ProductionRow {
  std::filesystem::path path;
  std::u16string name;    // the master table's song name, empty when none
  std::u16string status;  // what the last run did with the file
  int itemData = 0;       // 0 still to do, 1 finished
};

/// A source's title: its file name cut at its last '.'.
std::u16string SourceTitle(const std::filesystem::path& path);

/// Whether the file name `name` has an extension matching `pattern` ("mp2", "mp?": '?' stands for
/// any one character), ASCII letters compared without case.
bool MatchesExtension(std::string_view name, std::string_view pattern);

/// The song name for a title, empty when the master table has none.
using SongNameLookup = std::function<std::u16string(const std::u16string& title)>;

class CProductionFileList {
 public:
  int Count() const { return int(rows_.size()); }
  const std::vector<ProductionRow>& Rows() const { return rows_; }
  const ProductionRow& Row(int row) const { return rows_.at(std::size_t(row)); }

  void Clear() { rows_.clear(); }
  /// Appends every file (not folder) of `folder` whose extension matches `pattern`, in name order,
  /// each with its looked-up song name and item data 0. Returns the new row count.
  int FillFileList(const std::filesystem::path& folder, std::string_view pattern, const SongNameLookup& lookup);
  /// Removes the rows `rows` (any order; repeated and unknown rows are ignored). Files are not touched.
  void RemoveRows(std::vector<int> rows);
  void SetStatus(int row, std::u16string status);
  void SetDone(int row);
  /// The rows finished (item data 1): what the runs have made.
  int DoneCount() const;

 private:
  std::vector<ProductionRow> rows_;
};

/// Runs `sql`, whose "'%s'" places each take the quoted `title`, and gives `column` of its first
/// row; empty when no row comes back or the query fails.
std::u16string LookUpAllSong(CAdoConnection& database, std::u16string_view sql, const std::u16string& title,
                             std::u16string_view column);

/// A lookup of the song's `Name` by `sql` (see LookUpAllSong), for FillFileList.
SongNameLookup AllSongNameLookup(CAdoConnection& database, std::u16string sql);

/// The container path of a source: "<target folder>/<title><extension>", with the SongID of the
/// AllSong row whose SrcCode is the title in the title's place. A SongID that could leave the target
/// folder (holding '/' or '\\', or "." or "..") is not used.
std::filesystem::path MakeTargetPath(CAdoConnection& database, const std::filesystem::path& source,
                                     const std::filesystem::path& targetFolder, std::u16string_view extension);

}  // namespace zr::admin
