/*
 * Exports table Song in a chosen order, either as a dBase send list or as comma-separated text.
 * ExportListQuery builds the SQL. WalkSongs runs it, hands each row to the exporter's writer
 * lambda, counts written rows and reports progress. Both exports write to a staged file and commit
 * it only when the status is kDone.
 */
#include "admin/song_lists/song_list_export.h"

#include <array>
#include <fstream>

#include "platform/system/staged_file.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/dbf/dbf_file.h"
#include "shared/records/song_codes.h"
#include "shared/records/song_list_file.h"

namespace zr::admin {
namespace {

// Names in pinyin order, as the lists sort them.
constexpr std::array<std::u16string_view, kExportSortKeyCount> kSortColumns = {
    u"SongID", u"Name collate PINYIN", u"Singer collate PINYIN", u"Lang", u"Type", u"WordNum", u"PY", u"DBCount DESC"};

// Two fields: SONGID as 10 characters and STATUS as a 6-digit number.
const std::array<DbfFieldDescriptor, 2> kSendListFields = {{{"SONGID", 'C', 10, 0}, {"STATUS", 'N', 6, 0}}};

// Keys here are 0-based, with SongID at 0, and index kSortColumns directly.
bool ValidKey(int key) { return key >= 0 && key < kExportSortKeyCount; }

std::u16string Decimal(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

// Runs `query` and calls `row` for each song until it returns false; the number of rows or
// kQueryFailed.
template <typename Row>
ExportListStatus WalkSongs(CAdoConnection& connection, std::u16string_view query, ExportListResult& result, Row row,
                           const ExportProgress& progress) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  if (rs.Open(query) != 1) return ExportListStatus::kQueryFailed;
  while (!rs.IsEOF()) {
    const records::SongRow song = records::ReadSongRow(rs);
    // Moves on before calling the writer, so that IsEOF can tell it whether this song is the last.
    rs.MoveNext();
    // result.rows is passed before it is incremented, so the writer sees a 0-based song number. A
    // failed write stops the walk, and that song is not counted.
    if (!row(song, result.rows, rs.IsEOF() != 0)) return ExportListStatus::kCannotWrite;
    ++result.rows;
    if (progress) progress(result.rows);
  }
  return ExportListStatus::kDone;
}

}  // namespace

std::u16string ExportListQuery(int first_key, int second_key, int third_key) {
  std::u16string sql = u"select * from Song ";
  sql += u" order by ";
  // For example, keys 3, 5 and -1 give "select * from Song  order by Lang,WordNum".
  sql += kSortColumns[static_cast<std::size_t>(ValidKey(first_key) ? first_key : 0)];
  for (int key : {second_key, third_key}) {
    if (!ValidKey(key)) continue;
    sql += u",";
    sql += kSortColumns[static_cast<std::size_t>(key)];
  }
  return sql;
}

bool IsSendListName(std::u16string_view name) {
  if (name.size() < 4) return false;
  // Lowercases only ASCII letters of the last four characters, so "LIST.ZRL" matches.
  std::u16string ending(name.substr(name.size() - 4));
  for (char16_t& c : ending) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return ending == u".zrl";
}

std::u16string ExportFieldText(const records::SongRow& song, int code) {
  switch (code) {
    case 0: return song.SongID;
    case 1: return song.Name;
    case 2: return song.Singer;
    case 3: return std::u16string(records::LanguageName(song.Lang));
    case 4: return std::u16string(records::SongTypeName(song.Type));
    case 5: return Decimal(song.WordNum);
    case 6: return song.PY;
    case 7: return Decimal(song.DBCount);
    default: return {};
  }
}

std::u16string ExportTextLine(const records::SongRow& song, const ExportTextOptions& options, long n, bool last_row) {
  // In two columns an even-numbered song opens a pair. With fields {0, 1}, songs 0 and 1 give
  // "001,A," then "002,B\r\n", which together make one line. An even-numbered last song gets
  // neither the trailing comma nor a line end.
  const bool pair_open = options.two_columns && n % 2 == 0;
  std::u16string line;
  for (std::size_t i = 0; i < options.fields.size(); ++i) {
    std::u16string value = ExportFieldText(song, options.fields[i]);
    // Commas inside values are removed so they cannot split fields.
    std::erase(value, u',');
    line += value;
    const bool last_field = i + 1 == options.fields.size();
    if (!last_field || (pair_open && !last_row)) line += u',';
  }
  if (!pair_open) line += u"\r\n";
  return line;
}

ExportListResult ExportSendList(CAdoConnection& connection, const std::filesystem::path& file,
                                std::u16string_view query, const ExportProgress& progress) {
  ExportListResult result;
  system::CStagedFile staged(file);
  CDbfFile table;
  if (table.Create(staged.Path(), kSendListFields) != 1) {
    result.status = ExportListStatus::kCannotCreate;
    return result;
  }
  result.status = WalkSongs(
      connection, query, result,
      [&](const records::SongRow& song, long, bool) {
        table.BlankRecord();
        // The GBK bytes are cut to SONGID's width of 10.
        table.PutField(records::CutGbk(text::Utf16ToGbk(song.SongID), 10), "SONGID");
        table.PutFieldInt(1, "STATUS");
        return table.AppendRecord() == 1;
      },
      progress);
  // The table is closed before the staged file is committed.
  table.Close();
  std::error_code renamed;
  if (result.status == ExportListStatus::kDone && !staged.Commit(renamed)) result.status = ExportListStatus::kCannotCreate;
  return result;
}

ExportListResult ExportTextFile(CAdoConnection& connection, const std::filesystem::path& file,
                                std::u16string_view query, const ExportTextOptions& options,
                                const ExportProgress& progress) {
  ExportListResult result;
  system::CStagedFile staged(file);
  std::ofstream out(staged.Path(), std::ios::binary | std::ios::trunc);
  if (!out) {
    result.status = ExportListStatus::kCannotCreate;
    return result;
  }
  result.status = WalkSongs(
      connection, query, result,
      [&](const records::SongRow& song, long n, bool last_row) {
        const std::u16string line = ExportTextLine(song, options, n, last_row);
        const std::string bytes = options.unicode ? text::Utf16ToLeBytes(line) : text::Utf16ToGbk(line);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        result.bytes += static_cast<long long>(bytes.size());
        return static_cast<bool>(out);
      },
      progress);
  out.close();
  std::error_code renamed;
  // The stream is checked again after close so that a failed final write counts. A failed commit
  // here reports kCannotWrite, where ExportSendList reports kCannotCreate.
  if (result.status == ExportListStatus::kDone && (!out || !staged.Commit(renamed))) {
    result.status = ExportListStatus::kCannotWrite;
  }
  return result;
}

}  // namespace zr::admin
