/*
 * Holds the rows of a production list and the lookups that tie source files to the AllSong table.
 * FillFileList scans a folder, keeps the files whose extension matches, sorts them and names each
 * through a SongNameLookup. The row setters ignore indices out of range. LookUpAllSong puts the
 * quoted title into SQL and reads one column; AllSongNameLookup and MakeTargetPath build on it.
 */
#include "admin/content/production/production_file_list.h"

#include <algorithm>
#include <system_error>

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"

namespace zr::admin {

namespace {

// Only ASCII letters are folded, so other characters must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool UsableFileName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string_view::npos &&
         name.find(u'\\') == std::u16string_view::npos;
}

}  // namespace

std::u16string SourceTitle(const std::filesystem::path& path) {
  const std::u16string name = text::FileNameToUtf16(path.filename().string());
  // Example: "a.b.avi" gives "a.b", and a name without a dot is kept whole.
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

bool MatchesExtension(std::string_view name, std::string_view pattern) {
  const std::size_t dot = name.rfind('.');
  // A name without a dot never matches; "x." has an empty extension, which matches only an empty
  // pattern.
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && Lower(pattern[i]) != Lower(extension[i])) return false;
  }
  return true;
}

int CProductionFileList::FillFileList(const std::filesystem::path& folder, std::string_view pattern,
                                      const SongNameLookup& lookup) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  // An error ends the scan quietly, and the files found before it are still listed.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kindError;
    // An entry whose kind cannot be read counts as not a directory and is checked by name.
    if (it->is_directory(kindError)) continue;
    if (MatchesExtension(it->path().filename().string(), pattern)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  for (auto& path : found) {
    ProductionRow row;
    row.path = std::move(path);
    if (lookup) row.name = lookup(SourceTitle(row.path));
    rows_.push_back(std::move(row));
  }
  return Count();
}

void CProductionFileList::RemoveRows(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Erasing from the highest index down keeps the lower indices valid: {3,1,3} becomes {1,3}, so
  // row 3 goes first, then row 1.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (*it >= 0 && *it < Count()) rows_.erase(rows_.begin() + *it);
  }
}

void CProductionFileList::SetStatus(int row, std::u16string status) {
  if (row >= 0 && row < Count()) rows_[std::size_t(row)].status = std::move(status);
}

void CProductionFileList::SetDone(int row) {
  if (row >= 0 && row < Count()) rows_[std::size_t(row)].itemData = 1;
}

int CProductionFileList::DoneCount() const {
  return int(std::count_if(rows_.begin(), rows_.end(), [](const ProductionRow& row) { return row.itemData == 1; }));
}

std::u16string LookUpAllSong(CAdoConnection& database, std::u16string_view sql, const std::u16string& title,
                             std::u16string_view column) {
  if (!database.IsOpen()) return {};
  const std::u16string quoted = SqlQuote(title);
  std::u16string statement;
  for (std::size_t at = 0;;) {
    const std::size_t place = sql.find(u"'%s'", at);
    // Copies the text up to the next placeholder, or the rest when none is left. Each "'%s'",
    // quotes included, is replaced, hence the step of 4.
    statement.append(sql.substr(at, place == std::u16string_view::npos ? sql.npos : place - at));
    if (place == std::u16string_view::npos) break;
    statement += quoted;
    at = place + 4;
  }
  CAdoRecordset rs;
  rs.SetConnection(&database);
  std::u16string value;
  if (rs.Open(statement) == 1 && !rs.IsEOF()) rs.GetText(column, value);
  return value;
}

SongNameLookup AllSongNameLookup(CAdoConnection& database, std::u16string sql) {
  return [&database, sql = std::move(sql)](const std::u16string& title) {
    return LookUpAllSong(database, sql, title, u"Name");
  };
}

std::filesystem::path MakeTargetPath(CAdoConnection& database, const std::filesystem::path& source,
                                     const std::filesystem::path& targetFolder, std::u16string_view extension) {
  std::u16string title = SourceTitle(source);
  // The SongID takes the title's place only when it is a usable single name; otherwise the
  // source's own title names the container.
  const std::u16string songId = LookUpAllSong(database, u"select * from AllSong where SrcCode='%s'", title, u"SongID");
  if (UsableFileName(songId)) title = songId;
  return targetFolder / text::Utf16ToFileName(title + std::u16string(extension));
}

}  // namespace zr::admin
