#include "scanner/sync/song_table_sync.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/song_files.h"

namespace zr::scanner {
namespace {

// The leading decimal number of a song number after its blanks; -1 without digits.
long LeadingNumber(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  long value = -1;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = std::min<long>((value < 0 ? 0 : value) * 10 + (text[i] - u'0'), 1'000'000'000L);
  }
  return value;
}

struct StoredSong {
  std::u16string songId;
  std::u16string fileName;
};

class Statements {
 public:
  explicit Statements(CAdoConnection& connection) { recordset_.SetConnection(&connection); }

  // Runs a statement; rows it returns are left in the recordset for the caller.
  bool Run(const std::u16string& sql) {
    if (recordset_.Open(sql, db::kCmdText, db::kOpenStatic, db::kLockReadOnly)) return true;
    if (error_.empty()) {
      error_ = text::Utf16ToUtf8(sql);
      if (const auto& object = recordset_.Object(); object && !object->LastError().empty()) {
        error_ += ": " + object->LastError();
      }
    }
    return false;
  }
  CAdoRecordset& Rows() { return recordset_; }
  const std::string& Error() const { return error_; }

 private:
  CAdoRecordset recordset_;
  std::string error_;
};

std::u16string Number(long value) { return text::Utf8ToUtf16(std::to_string(value)); }

}  // namespace

SongTableSyncResult CSongTableSync::Run(const CKTVDir* scan) {
  SongTableSyncResult result;
  Statements sql(connection_);
  if (!sql.Run(u"BEGIN IMMEDIATE")) {
    result.error = sql.Error();
    return result;
  }
  const auto fail = [&] {
    sql.Run(u"ROLLBACK");
    result = {};
    result.error = sql.Error();
    return result;
  };

  // Rows of files that are gone. Only files under the scanned folder are looked at: songs on
  // other disks, and songs the administration program added by bare file name, are not this
  // scan's to judge.
  std::vector<StoredSong> gone;
  if (scan) {
    if (!sql.Run(u"SELECT SongID, FileName from Song where FileName<>''")) return fail();
    for (CAdoRecordset& rows = sql.Rows(); !rows.IsEOF(); rows.MoveNext()) {
      StoredSong song;
      rows.GetText(u"SongID", song.songId);
      rows.GetText(u"FileName", song.fileName);
      const std::string path = system::MapStoredPath(text::Utf16ToUtf8(song.fileName));
      if (path.starts_with(scan->RootText()) && system::FindIgnoringCase(path).empty()) {
        gone.push_back(std::move(song));
      }
    }
  }

  // The greatest self-added number by value (a text maximum puts 99 above 900001), deleted rows
  // included, so a number is never given twice.
  long next = kFirstNumber - 1;
  if (!sql.Run(u"SELECT SongID from Song where substr(SongID,1,1)='9'")) return fail();
  for (CAdoRecordset& rows = sql.Rows(); !rows.IsEOF(); rows.MoveNext()) {
    std::u16string songId;
    rows.GetText(u"SongID", songId);
    if (records::IsSelfAddedSongId(songId)) next = std::max(next, LeadingNumber(songId));
  }

  // A row is deleted by its number and its file together: a number imported twice may also
  // belong to a row whose file is still there.
  for (const StoredSong& song : gone) {
    if (!sql.Run(u"delete from Song where SongID=" + SqlQuote(song.songId) + u" and FileName=" +
                 SqlQuote(song.fileName))) {
      return fail();
    }
    ++result.deleted;
  }

  for (const SongEntry& entry : scan ? scan->Entries() : std::vector<SongEntry>{}) {
    const std::u16string file = text::Utf8ToUtf16(entry.FilePath);
    if (!sql.Run(u"select SongID from Song where FileName=" + SqlQuote(file))) return fail();
    if (!sql.Rows().IsEOF()) continue;
    if (next >= kLastNumber) {
      // Cutting or widening the number would make it another song's, or no self-added one.
      result.numbersExhausted = true;
      break;
    }
    ++next;
    const std::u16string insert =
        u"insert into Song (SongID, Name, Singer, FileName, Lang, Type, HC, WordNum, PY, DBCount, Hit, "
        u"WavCount, WavType, WavValue, WavSpeed, DTDB) values (" +
        SqlQuote(Number(next)) + u", " + SqlQuote(text::Utf8ToUtf16(entry.Title)) + u", " +
        SqlQuote(text::Utf8ToUtf16(entry.Singer)) + u", " + SqlQuote(file) + u", " + Number(entry.Lang) + u", " +
        Number(entry.Type) + u", " + Number(entry.HC) + u", " + Number(entry.WordNum) + u", " +
        SqlQuote(text::Utf8ToUtf16(entry.PY)) + u", " + Number(entry.DBCount) + u", 0, " + Number(entry.WavCount) +
        u", " + Number(entry.WavType) + u", " + Number(entry.WavValue) + u", " + Number(entry.WavSpeed) + u", 0)";
    if (!sql.Run(insert)) return fail();
    ++result.added;
  }

  if (!sql.Run(u"COMMIT")) return fail();
  result.ok = true;
  return result;
}

}  // namespace zr::scanner
