#include "scanner/sync/song_table_sync.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/song_table.h"
#include "shared/records/transaction.h"

namespace zr::scanner {
namespace {

struct StoredSong {
  std::u16string songId;
  std::u16string fileName;
};

// A file name as the table's text columns compare it (without case, ASCII letters only).
std::u16string CaseFolded(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

std::string LastError(const CAdoRecordset& rs, std::string_view what) {
  std::string error(what);
  if (const auto& object = rs.Object(); object && !object->LastError().empty()) error += ": " + object->LastError();
  return error;
}

records::SongRow RowOf(const SongEntry& entry, int songId) {
  records::SongRow row;
  row.SongID = text::Utf8ToUtf16(std::to_string(songId));
  row.Name = text::Utf8ToUtf16(entry.Title);
  row.Singer = text::Utf8ToUtf16(entry.Singer);
  row.FileName = text::Utf8ToUtf16(entry.FilePath);
  row.Lang = entry.Lang;
  row.Type = entry.Type;
  row.HC = entry.HC;
  row.WordNum = entry.WordNum;
  row.PY = text::Utf8ToUtf16(entry.PY);
  row.DBCount = entry.DBCount;
  row.Hit = 0;
  row.WavCount = entry.WavCount;
  row.WavType = entry.WavType;
  row.WavValue = entry.WavValue;
  row.WavSpeed = entry.WavSpeed;
  row.DTDB = 0;
  return row;
}

}  // namespace

SongTableSyncResult CSongTableSync::Run(const CKTVDir* scan) {
  SongTableSyncResult result;
  records::CTransaction transaction(connection_);
  if (!transaction.Active()) {
    result.error = "the database cannot be written now";
    return result;
  }
  // Returning without Commit rolls everything back.
  const auto fail = [&](std::string error) {
    result = {};
    result.error = std::move(error);
    return result;
  };
  if (!scan) {
    // No scan has run: there is no folder to judge and nothing to add.
    if (!transaction.Commit()) return fail("commit failed");
    result.ok = true;
    return result;
  }

  // Rows of files that are gone. Only files under the scanned folder are looked at: songs on
  // other disks, and songs the administration program added by bare file name, are not this
  // scan's to judge. The others are the files the table knows.
  std::vector<StoredSong> gone;
  std::unordered_set<std::u16string> known;
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  if (!rs.Open(u"SELECT SongID, FileName from Song where FileName<>''", db::kCmdText, db::kOpenStatic,
               db::kLockReadOnly)) {
    return fail(LastError(rs, "the Song table cannot be read"));
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    StoredSong song;
    rs.GetText(u"SongID", song.songId);
    rs.GetText(u"FileName", song.fileName);
    const std::string path = system::MapStoredPath(text::Utf16ToUtf8(song.fileName));
    if (path.starts_with(scan->RootText()) && system::FindIgnoringCase(path).empty()) {
      gone.push_back(std::move(song));
    } else {
      known.insert(CaseFolded(song.fileName));
    }
  }
  rs.Close();

  // Numbered after the greatest self-added number by value, rows about to go included, so that
  // no number is given twice.
  int next = std::max(records::GreatestSelfAddedSongId(connection_).value_or(records::kFirstSelfAddedSongId),
                      records::kFirstSelfAddedSongId);

  for (const StoredSong& song : gone) {
    if (!rs.Open(u"delete from Song where SongID=" + SqlQuote(song.songId))) {
      return fail(LastError(rs, "a row cannot be deleted"));
    }
    ++result.deleted;
  }

  if (!rs.Open(u"Song", db::kCmdTable)) return fail(LastError(rs, "the Song table cannot be opened"));
  for (const SongEntry& entry : scan->Entries()) {
    std::u16string file = CaseFolded(text::Utf8ToUtf16(entry.FilePath));
    if (known.contains(file)) continue;
    if (next >= records::kLastSelfAddedSongId) {
      // A seventh digit would make it no self-added number; cutting one would give a used number.
      result.numbersExhausted = true;
      break;
    }
    if (!records::AddSongRow(rs, RowOf(entry, ++next))) return fail(LastError(rs, "a row cannot be added"));
    known.insert(std::move(file));
    ++result.added;
  }
  rs.Close();

  if (!transaction.Commit()) return fail("commit failed");
  result.ok = true;
  return result;
}

}  // namespace zr::scanner
