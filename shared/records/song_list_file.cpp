/*
 * Moves self-added songs between table Song and a dBase song-list file. Export takes the rows
 * whose SongID begins with '9' and leaves out any whose FileName the FILENAME field cannot carry.
 * It writes texts as GBK, cut at whole characters, into a staged file that takes its name only at
 * the end. Import reads every record into memory, closes the file, then stores the rows in one
 * transaction. It uses a staged bulk insert that names the numbers already in use, or row-by-row
 * inserts when that statement cannot run.
 */
#include "shared/records/song_list_file.h"

#include <cstdlib>

#include "platform/system/staged_file.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/song_table.h"
#include "shared/records/staging_table.h"
#include "shared/records/transaction.h"

namespace zr::records {
namespace {

// Numbers are read as the decimal conversion of their leading digits (after blanks and a sign).
std::int32_t LeadingNumber(const std::string& text) { return static_cast<std::int32_t>(std::atol(text.c_str())); }

// Looks the width up in kSongListFields by exact name; an unknown name gives 0, which would cut
// any text to nothing.
std::size_t FieldWidth(std::string_view name) {
  for (const DbfFieldDescriptor& field : kSongListFields) {
    if (field.name == name) return field.width;
  }
  return 0;
}

// A text value GBK-encoded and cut to its field, so it is never left out for being too long.
int PutText(CDbfFile& table, std::string_view name, const std::string& gbk) {
  return table.PutField(CutGbk(gbk, FieldWidth(name)), name);
}

}  // namespace

// Widths add up to 288 bytes (10+50+30+16+128 for the texts, nine numbers of 6), and the flag byte
// makes the 289 of kSongListRecordLength. TYPE precedes LANG here; values are put by name, so the
// order of the Put calls does not matter.
const std::array<DbfFieldDescriptor, 14> kSongListFields = {{
    {"SONGID", 'C', 10, 0},  {"NAME", 'C', 50, 0},    {"SINGER", 'C', 30, 0},  {"TYPE", 'N', 6, 0},
    {"LANG", 'N', 6, 0},     {"HC", 'N', 6, 0},       {"WORDNUM", 'N', 6, 0},  {"PY", 'C', 16, 0},
    {"DBCOUNT", 'N', 6, 0},  {"WAVCOUNT", 'N', 6, 0}, {"WAVTYPE", 'N', 6, 0},  {"WAVVALUE", 'N', 6, 0},
    {"WAVSPEED", 'N', 6, 0}, {"FILENAME", 'C', 128, 0},
}};

std::string_view CutGbk(std::string_view gbk, std::size_t width) {
  std::size_t end = 0;
  while (end < gbk.size()) {
    // A byte of 0x81 or more opens a double-byte character unless it is the last byte, which then
    // counts alone. Example: width 4 over 'A' and two double-byte characters: 'A' ends at 1, the
    // first pair at 3, the second would reach 5, so 3 bytes are kept.
    const std::size_t length = static_cast<unsigned char>(gbk[end]) >= 0x81 && end + 1 < gbk.size() ? 2 : 1;
    if (end + length > width) break;
    end += length;
  }
  return gbk.substr(0, end);
}

SongListPathFit CheckSongListPath(std::string_view file_name) {
  // Checks run in this order, so a path that is both unmappable and too long reports kNotGbk; an
  // empty path fits.
  if (!text::HasGbkForm(text::FileNameToDisplayText(file_name))) return SongListPathFit::kNotGbk;
  const std::string gbk = text::FileNameToGbk(file_name);
  if (gbk.size() > FieldWidth("FILENAME")) return SongListPathFit::kTooLong;
  if (!gbk.empty() && (gbk.front() == ' ' || gbk.back() == ' ')) return SongListPathFit::kBlankAtEnd;
  return SongListPathFit::kFits;
}

std::u16string_view SongListPathFitText(SongListPathFit fit) {
  switch (fit) {
    case SongListPathFit::kFits:
      break;
    case SongListPathFit::kNotGbk:
      return u"含有GBK编码以外的字符";
    case SongListPathFit::kTooLong:
      return u"路径超过128字节";
    case SongListPathFit::kBlankAtEnd:
      return u"首尾有空格";
  }
  // kFits has no reason and yields the empty text.
  return u"";
}

SongListExportResult ExportSelfAddedSongs(CAdoConnection& connection, const std::filesystem::path& file) {
  SongListExportResult result;
  system::CStagedFile staged(file);
  CDbfFile table;
  if (table.Create(staged.Path(), kSongListFields) != 1) {
    result.status = SongListStatus::kCannotCreate;
    result.error = table.LastError();
    return result;
  }
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  if (rs.Open(u"select * from Song where substr(SongID,1,1)='9'") != 1) {
    result.status = SongListStatus::kCannotRead;
    return result;
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    const SongRow song = ReadSongRow(rs);
    // A stored path keeps the bytes of a name that is not UTF-8, as the scanner writes it.
    const std::string stored = text::Utf16ToFileName(song.FileName);
    // A path that would not come back as the same file is left out and reported, too-long ones in
    // their own list, rather than written cut or altered.
    if (const SongListPathFit fit = CheckSongListPath(stored); fit != SongListPathFit::kFits) {
      if (fit == SongListPathFit::kTooLong) {
        result.path_too_long.push_back({song.SongID, song.Name});
      } else {
        result.path_not_carried.push_back({{song.SongID, song.Name}, fit});
      }
      continue;
    }
    // CheckSongListPath has already shown this form fits 128 bytes, so PutText does not cut it.
    const std::string file_name = text::FileNameToGbk(stored);
    table.BlankRecord();
    PutText(table, "SONGID", text::Utf16ToGbk(song.SongID));
    PutText(table, "NAME", text::Utf16ToGbk(song.Name));
    PutText(table, "SINGER", text::Utf16ToGbk(song.Singer));
    table.PutFieldInt(song.Lang, "LANG");
    table.PutFieldInt(song.Type, "TYPE");
    table.PutFieldInt(song.HC, "HC");
    table.PutFieldInt(song.WordNum, "WORDNUM");
    PutText(table, "PY", text::Utf16ToGbk(song.PY));
    table.PutFieldInt(song.DBCount, "DBCOUNT");
    table.PutFieldInt(song.WavCount, "WAVCOUNT");
    table.PutFieldInt(song.WavType, "WAVTYPE");
    table.PutFieldInt(song.WavValue, "WAVVALUE");
    table.PutFieldInt(song.WavSpeed, "WAVSPEED");
    PutText(table, "FILENAME", file_name);
    if (table.AppendRecord() != 1) {
      result.status = SongListStatus::kCannotWrite;
      result.error = table.LastError();
      return result;
    }
    ++result.written;
  }
  // The table is closed before the commit gives the staged file its name; a failed commit reports
  // kCannotWrite with the system's cause.
  table.Close();
  if (!staged.Commit(result.error)) result.status = SongListStatus::kCannotWrite;
  return result;
}

SongListImportResult ImportSongList(CAdoConnection& connection, const std::filesystem::path& file) {
  SongListImportResult result;
  CDbfFile table;
  if (table.Open(file, CDbfFile::kReadOnly) != 1) {
    result.status = SongListStatus::kCannotOpen;
    return result;
  }
  // The file first, without holding the database. A field the file lacks reads as an empty
  // text (or 0).
  const auto text = [&](std::string_view name) { return text::GbkToUtf16(table.GetRawField(name).value_or(std::string())); };
  const auto number = [&](std::string_view name) { return LeadingNumber(table.GetRawField(name).value_or(std::string())); };
  std::vector<SongRow> songs;
  const long count = table.GetRecordCount();  // may claim more than the file holds
  // Records are numbered from 1; reading stops at the first record GoTo cannot reach, so a header
  // count larger than the data only shortens the list.
  for (long n = 1; n <= count && table.GoTo(n) == 1; ++n) {
    SongRow& song = songs.emplace_back();
    song.SongID = text("SONGID");
    song.Name = text("NAME");
    song.Singer = text("SINGER");
    song.Type = number("TYPE");
    song.Lang = number("LANG");
    song.HC = number("HC");
    song.WordNum = number("WORDNUM");
    song.PY = text("PY");
    song.DBCount = number("DBCOUNT");
    song.WavCount = number("WAVCOUNT");
    song.WavType = number("WAVTYPE");
    song.WavValue = number("WAVVALUE");
    song.WavSpeed = number("WAVSPEED");
    song.FileName = text("FILENAME");
  }
  table.Close();

  // Then one short transaction: every row or none, and the other programs wait for it alone.
  const auto unstored = [](std::error_code cause) {
    // Every storage failure returns this: kCannotRead, nothing counted or refused, the cause kept;
    // the transaction is not committed.
    return SongListImportResult{SongListStatus::kCannotRead, 0, {}, cause};
  };
  // Staged before the lock, so that inside it the rows whose numbers are free go in with one
  // statement; only a table that refuses that statement takes them one by one.
  CStagingTable staging(connection, u"zr_song_list_rows", SongColumnNames());
  // An empty file or a failed staging is not an error here; it only sends the rows through the
  // row-by-row path below.
  const bool staged = !songs.empty() && StageSongRows(connection, staging, songs);

  CBulkWriteCache cache(connection);
  CTransaction transaction(connection);
  if (!transaction.Active()) return unstored(transaction.BeginError());
  if (staged) {
    const std::u16string columns = SongColumnNames();
    // Rows are free when their SongID is null or not already in Song, compared without letter
    // case, so 'a1' and 'A1' count as the same number.
    const std::u16string free =
        u" from " + staging.Name() + u" where SongID is null or SongID collate nocase not in (select SongID from main.Song)";
    db::PreparedStatement in_use(connection.Object(),
                                 u"select SongID from " + staging.Name() +
                                     u" where SongID collate nocase in (select SongID from main.Song) order by rowid");
    db::PreparedStatement add(connection.Object(),
                              u"insert into main.Song (" + columns + u") select " + columns + free + u" order by rowid");
    std::vector<std::u16string> refused;
    // The taken numbers are listed inside the transaction before the insert, so the refused list
    // matches what the insert leaves out; a listing that fails skips the bulk insert.
    bool listed = in_use.Ready();
    while (listed && in_use.Next()) refused.push_back(in_use.Text(0));
    listed = listed && !in_use.Failed();
    if (listed && add.Run()) {
      result.imported = add.Changes();
      result.refused = std::move(refused);
      if (!transaction.Commit()) return unstored(transaction.CommitError());
      return result;
    }
    // A failure with a storage cause ends the import; otherwise the table refused the statement
    // and the same rows are retried one by one in the same transaction.
    if (const std::error_code error = WriteFailureCause(connection)) return unstored(error);
  }
  CSongRowWriter rows(connection);
  if (!rows.Ready()) return unstored(WriteFailureCause(connection));
  for (const SongRow& song : songs) {
    if (rows.Add(song)) {
      ++result.imported;
    } else if (const std::error_code error = WriteFailureCause(connection)) {
      // Not this record's fault: every further one would fail the same way.
      return unstored(error);
    } else {
      result.refused.push_back(song.SongID);  // a failed insert undoes only itself
    }
  }
  // Only a successful commit makes the counted rows stored; a failed one reports nothing imported.
  if (!transaction.Commit()) return unstored(transaction.CommitError());
  return result;
}

}  // namespace zr::records
