#include "admin/content/all_song_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "admin/content/all_song_rows.h"
#include "admin/content/song_numbers.h"
#include "platform/db/prepared_statement.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/dbf/dbf_file.h"
#include "shared/records/song_codes.h"
#include "shared/records/text_helpers.h"
#include "shared/records/staging_table.h"
#include "shared/records/table_rebuild.h"
#include "shared/records/transaction.h"

namespace zr::admin {
namespace {

using records::AllSongRecord;

constexpr std::size_t kStoredPinyin = 15;

// The fields as the imports read them: trimmed in the file, converted from GBK, trimmed again.
// Opening the converter costs far more than the rest of a record's reading, so ASCII (the same
// in GBK: codes, numbers) is widened without it, and a text met before (a language, a type, a
// singer with many songs) is converted once per import.
class CFieldReader {
 public:
  std::u16string operator()(const CDbfFile& table, std::string_view name) {
    const std::string raw = table.GetRawField(name).value_or(std::string());
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      std::u16string value(raw.begin(), raw.end());
      return records::TrimBlanks(value);
    }
    auto [known, added] = converted_.try_emplace(raw);
    if (added) {
      known->second = text::GbkToUtf16(raw);
      records::TrimBlanks(known->second);
    }
    return known->second;
  }

 private:
  std::unordered_map<std::string, std::u16string> converted_;
};

// The integer value of a number field as atoi reads it: leading digits after an optional sign.
int LeadingInteger(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  int value = 0;
  const char* begin = narrow.data();
  if (!narrow.empty() && narrow[0] == '+') ++begin;
  std::from_chars(begin, narrow.data() + narrow.size(), value);
  return value;
}

AllSongRecord LibraryRow(CFieldReader& field, const CDbfFile& table) {
  AllSongRecord row;
  row.SrcCode = field(table, "CODE");
  row.Lang = LanguageCodeOf(field(table, "LANGUAGE"));
  row.Name = field(table, "NAME");
  row.PY = records::PinyinInitials(row.Name);
  if (row.PY.size() > kStoredPinyin) row.PY.resize(kStoredPinyin);
  row.WordNum = LeadingInteger(field(table, "NUM"));
  if (row.WordNum < 1) row.WordNum = records::CountWords(row.Name);
  const std::u16string first = field(table, "SINGER1");
  const std::u16string second = field(table, "SINGER2");
  row.Singer = second.empty() ? first : first + u"/" + second;
  row.Type = TypeCodeOf(field(table, "TYPE"));
  row.HC = field(table, "HC") == u"合唱" || second.size() >= 2 ? 1 : 0;
  if (row.Name.empty()) row.Name = u"佚名";  // after PY and WordNum were taken from the empty title
  return row;
}

// The import stored nothing: the transaction it was written in is rolled back.
AllSongImportResult& Unstored(AllSongImportResult& result, std::error_code cause) {
  result.stored = false;
  result.error = cause;
  result.imported = 0;
  result.failed = 0;
  return result;
}

// Reads every record of an open dBase file, deleted ones counted but not kept: the slow part of
// an import, done before the database is written.
template <class Convert>
auto ReadRecords(CDbfFile& table, AllSongImportResult& result, const ImportProgress& progress, Convert convert) {
  std::vector<decltype(convert(table))> records;
  const long count = table.GetRecordCount();  // may claim more than the file holds
  for (long n = 1; n <= count && table.GoTo(n) == 1; ++n) {
    if (table.GetRecordFlag() == ' ') records.push_back(convert(table));
    ++result.processed;
    if (progress) progress(result.processed);
  }
  return records;
}

using LanguageNumbers = std::array<std::optional<int>, records::kLangOther + 1>;

constexpr std::u16string_view kLibraryColumns = u"SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY,DBCount,"
                                                u"WavCount,WavType,WavSpeed,WavValue";

// Binds a row's columns, in kLibraryColumns' order from parameter `first` on.
void BindLibraryRow(db::PreparedStatement& statement, int first, const AllSongRecord& row) {
  int n = first;
  statement.BindTextOrNull(n++, row.SongID);
  statement.BindTextOrNull(n++, row.SrcCode);
  statement.BindTextOrNull(n++, row.Name);
  statement.BindTextOrNull(n++, row.Singer);
  statement.BindInteger(n++, row.Lang);
  statement.BindInteger(n++, row.Type);
  statement.BindInteger(n++, row.HC);
  statement.BindInteger(n++, row.WordNum);
  statement.BindTextOrNull(n++, row.PY);
  statement.BindInteger(n++, row.DBCount);
  statement.BindInteger(n++, row.WavCount);
  statement.BindInteger(n++, row.WavType);
  statement.BindInteger(n++, row.WavSpeed);
  statement.BindInteger(n++, row.WavValue);
}

int LastNumberOf(int language) { return FirstSongNumber(language) + 100000 - 1; }

// The records in file order, numbered and written one by one inside the caller's transaction:
// each replaces its code's rows, a record the table refuses keeps them and counts as failed, as
// does one whose language has no number left. False (and `result` unstored) when the storage
// fails, which leaves the transaction to be rolled back.
bool WriteRowByRow(CAdoConnection& connection, std::vector<AllSongRecord>& songs, LanguageNumbers next,
                   AllSongImportResult& result) {
  // The new row goes in first and the code's other rows after it, so that a row the table
  // refuses has deleted nothing, without a savepoint (and its journal) per record.
  const db::Connection* object = connection.Object();
  db::PreparedStatement add(object, u"insert into AllSong (" + std::u16string(kLibraryColumns) +
                                        u") values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  db::PreparedStatement replace(object, u"delete from AllSong where SrcCode=? and rowid<>?");
  db::PreparedStatement undo(object, u"delete from AllSong where rowid=?");
  const auto unstored = [&] {
    Unstored(result, records::WriteFailureCause(connection));
    return false;
  };
  for (const db::PreparedStatement* statement : {&add, &replace, &undo}) {
    if (!statement->Ready()) return unstored();
  }
  for (AllSongRecord& row : songs) {
    std::optional<int>& number = next[static_cast<std::size_t>(row.Lang)];
    if (!number || *number > LastNumberOf(row.Lang)) {
      ++result.failed;
      continue;
    }
    row.SongID = text::Utf8ToUtf16(std::to_string((*number)++));
    BindLibraryRow(add, 1, row);
    bool stored = add.Run();
    if (stored) {
      const std::int64_t added = add.LastInsertRowid();
      replace.BindText(1, row.SrcCode);
      replace.BindInteger(2, added);
      if (!replace.Run()) {
        stored = false;
        if (records::WriteFailureCause(connection)) return unstored();
        undo.BindInteger(1, added);
        if (!undo.Run()) return unstored();
      }
    }
    if (stored) {
      ++result.imported;
    } else if (records::WriteFailureCause(connection)) {
      return unstored();  // a full disk fails every further record the same way
    } else {
      ++result.failed;
    }
  }
  return true;
}

// The records staged outside the lock, each with its place among its language's records and
// whether a later record of its code replaces it; the codes apart, for finding their old rows.
struct StagedLibrary {
  std::array<int, records::kLangOther + 1> per_language{};
  std::int64_t rows = 0;
  bool staged = false;
};

StagedLibrary StageLibrary(records::CStagingTable& staging, records::CStagingTable& codes, CAdoConnection& connection,
                           const std::vector<AllSongRecord>& songs) {
  StagedLibrary staged;
  std::vector<bool> replaced(songs.size());
  std::unordered_set<std::u16string> later_codes;
  for (std::size_t i = songs.size(); i-- > 0;) {
    // An empty code is stored as NULL, which no later record's code replaces.
    if (!songs[i].SrcCode.empty()) replaced[i] = !later_codes.insert(records::NoCaseKey(songs[i].SrcCode)).second;
  }
  if (!staging.Ready() || !codes.Ready() || !staging.BeginFilling()) return staged;
  db::PreparedStatement add(connection.Object(), u"insert into " + staging.Name() + u" (" +
                                                     std::u16string(kLibraryColumns) +
                                                     u",Ordinal,Replaced,Added) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  if (!add.Ready()) return staged;
  std::int64_t added = 0;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    BindLibraryRow(add, 1, songs[i]);
    add.BindInteger(15, staged.per_language[static_cast<std::size_t>(songs[i].Lang)]++);
    add.BindInteger(16, replaced[i] ? 1 : 0);
    add.BindInteger(17, replaced[i] ? 0 : ++added);  // its place among the rows that go in
    if (!add.Run()) return staged;
  }
  db::PreparedStatement distinct(connection.Object(), u"insert or ignore into " + codes.Name() + u" select SrcCode from " +
                                                          staging.Name() + u" where SrcCode is not null");
  if (!distinct.Run()) return staged;
  staged.rows = static_cast<std::int64_t>(songs.size());
  staged.staged = staging.EndFilling();
  return staged;
}

std::u16string Decimal(std::int64_t value) { return text::Utf8ToUtf16(std::to_string(value)); }

// A staged record's number: its language's next number plus its place among that language's
// records (a record a later one of its code replaces is numbered too, and not written).
std::u16string NumberOf(const LanguageNumbers& next) {
  std::u16string number = u"cast(case Lang";
  for (int code = 0; code <= records::kLangOther; ++code) {
    number += u" when " + Decimal(code) + u" then " + Decimal(next[static_cast<std::size_t>(code)].value_or(0));
  }
  return number + u" end + Ordinal as text)";
}

// The staged columns after SongID, in kLibraryColumns' order.
std::u16string StagedColumnsAfterNumber() {
  const std::u16string columns(kLibraryColumns);
  return columns.substr(columns.find(u','));
}

// Whether every staged record gets a number of its language's range.
bool EveryNumberLeft(const StagedLibrary& staged, const LanguageNumbers& next) {
  for (int code = 0; code <= records::kLangOther; ++code) {
    const int wanted = staged.per_language[static_cast<std::size_t>(code)];
    const std::optional<int>& number = next[static_cast<std::size_t>(code)];
    if (wanted > 0 && (!number || *number + wanted - 1 > LastNumberOf(code))) return false;
  }
  return true;
}

// The greatest rowid of AllSong (0 when empty); nothing when it cannot be read.
std::optional<std::int64_t> LastRowid(CAdoConnection& connection) {
  db::PreparedStatement last(connection.Object(), u"select max(rowid) from main.AllSong");
  if (!last.Next()) return std::nullopt;
  const std::int64_t rowid = last.IsNull(0) ? 0 : last.Integer(0);
  last.Reset();
  return rowid;
}

// New rows get rowids past the old ones only while room is left above them.
bool RoomAbove(std::int64_t last_old_row) { return last_old_row <= (std::int64_t{1} << 62); }

enum class SetWrite {
  kStored,
  kRefused,  // the table as it was: the records go another way
  kFailed,   // the job must stop (`cause` says why when the storage is the cause)
};

// The copy of a rebuild put in the table's place: kRefused when the table changed meanwhile.
SetWrite Swap(records::CTableRebuild& rebuild, std::error_code& cause) {
  switch (rebuild.Swap()) {
    case records::CTableRebuild::Swapped::kDone: return SetWrite::kStored;
    case records::CTableRebuild::Swapped::kChanged: return SetWrite::kRefused;
    case records::CTableRebuild::Swapped::kFailed: break;
  }
  cause = rebuild.Error();
  return SetWrite::kFailed;
}

// The import through a rebuilt copy of AllSong (CTableRebuild): the old rows that stay and the
// new ones, numbered, are copied in short pieces, and the copy takes the table's place in one
// short transaction, so that the other programs never wait for the whole import. What the
// records one by one would give, as long as every record gets its number and the copy takes
// every row; kRefused when not, or when the table cannot be rebuilt so or changed meanwhile.
SetWrite RebuildLibrary(CAdoConnection& connection, const records::CStagingTable& staging,
                        const records::CStagingTable& codes, const StagedLibrary& staged, std::error_code& cause) {
  records::CTableRebuild rebuild(connection, u"AllSong");
  const auto refused = [&] {
    cause = rebuild.Error();
    return cause ? SetWrite::kFailed : SetWrite::kRefused;
  };
  if (!rebuild.Ready()) return refused();
  // Taken once, before any row goes: a re-import numbers on after the rows it replaces; the
  // swap checks that no other program changed the table (gave a number out) meanwhile.
  LanguageNumbers next;
  std::int64_t last_old_row = 0;
  if (!rebuild.Snapshot([&] {
        next = NextSongNumbers(connection);
        const std::optional<std::int64_t> last = LastRowid(connection);
        if (last) last_old_row = *last;
        return last.has_value();
      })) {
    return refused();
  }
  if (!EveryNumberLeft(staged, next) || !RoomAbove(last_old_row)) return SetWrite::kRefused;
  std::u16string columns;
  for (const std::u16string& column : rebuild.Columns()) columns += (columns.empty() ? u"" : u",") + column;
  const std::u16string kept = u"insert into " + rebuild.CopyName() + u" (rowid," + columns + u") select rowid," +
                              columns + u" from main.AllSong where rowid>? and rowid<=? and "
                              u"(SrcCode is null or SrcCode not in (select SrcCode from " + codes.Name() + u"))";
  // In file order after the old rows, as the inserts one by one would place them.
  const std::u16string added = u"insert into " + rebuild.CopyName() + u" (rowid," + std::u16string(kLibraryColumns) +
                               u") select " + Decimal(last_old_row) + u"+Added," + NumberOf(next) +
                               StagedColumnsAfterNumber() + u" from " + staging.Name() +
                               u" where Replaced=0 and rowid>? and rowid<=?";
  if (!rebuild.Fill(kept, last_old_row, true) || !rebuild.Fill(added, staged.rows, false)) return refused();
  return Swap(rebuild, cause);
}

// Every staged record numbered and written with two statements inside the caller's transaction:
// the new rows (a record a later one of its code replaces is numbered but not written), then the
// old rows of their codes. A statement the table refuses (a trigger, a constraint) leaves the
// table as it was.
SetWrite WriteStaged(CAdoConnection& connection, const records::CStagingTable& staging,
                     const records::CStagingTable& codes, const LanguageNumbers& next, std::error_code& cause) {
  const db::Connection* object = connection.Object();
  const auto refused = [&] {
    cause = records::WriteFailureCause(connection);
    return cause ? SetWrite::kFailed : SetWrite::kRefused;
  };
  const std::optional<std::int64_t> last_old_row = LastRowid(connection);
  if (!last_old_row) return refused();
  if (!RoomAbove(*last_old_row)) return SetWrite::kRefused;
  db::PreparedStatement add(object, u"insert into main.AllSong (" + std::u16string(kLibraryColumns) + u") select " +
                                        NumberOf(next) + StagedColumnsAfterNumber() + u" from " + staging.Name() +
                                        u" where Replaced=0 order by rowid");
  if (!add.Run()) return refused();
  // Read along the old rows by rowid (the unary + keeps the code's index out of it): a look-up
  // of every staged code in the index would meet each new row too, only to pass over it.
  db::PreparedStatement replace(object, u"delete from main.AllSong where rowid<=? and +SrcCode in (select SrcCode from " +
                                            codes.Name() + u")");
  replace.BindInteger(1, *last_old_row);
  if (replace.Run()) return SetWrite::kStored;
  if (refused() == SetWrite::kFailed) return SetWrite::kFailed;
  db::PreparedStatement undo(object, u"delete from main.AllSong where rowid>?");
  undo.BindInteger(1, *last_old_row);
  if (undo.Run()) return SetWrite::kRefused;
  cause = records::WriteFailureCause(connection);
  return SetWrite::kFailed;
}

// One valid record of a ranking file.
struct Ranked {
  std::u16string code;
  int requests = 0;
};

// The ranking through a rebuilt copy of AllSong, as the library: every row copied in short
// pieces, the first row of each ranked code with the count of the code's last record. `imported`
// becomes the number of records whose code has a row. kRefused when the table cannot be
// rebuilt so, refuses a row, or changed meanwhile.
SetWrite RebuildRanking(CAdoConnection& connection, const std::vector<Ranked>& ranking, int& imported,
                        std::error_code& cause) {
  // One staged row per code (the codes compared as the table compares them): the last record's
  // count, and how many records it stands for.
  struct Code {
    std::u16string code;
    int requests = 0;
    int records = 0;
  };
  std::vector<Code> by_code;
  std::unordered_map<std::u16string, std::size_t> places;
  for (const Ranked& record : ranking) {
    const auto [place, added] = places.try_emplace(records::NoCaseKey(record.code), by_code.size());
    if (added) by_code.push_back({record.code});
    Code& code = by_code[place->second];
    code.requests = record.requests;
    ++code.records;
  }
  if (by_code.empty()) {
    imported = 0;
    return SetWrite::kStored;  // nothing to change
  }
  records::CStagingTable staging(connection, u"zr_ranking_import",
                                 u"Code TEXT COLLATE NOCASE UNIQUE, Requests INTEGER, Records INTEGER");
  if (!staging.Ready() || !staging.BeginFilling()) return SetWrite::kRefused;
  {
    db::PreparedStatement add(connection.Object(),
                              u"insert into " + staging.Name() + u" (Code,Requests,Records) values (?,?,?)");
    for (const Code& code : by_code) {
      add.BindText(1, code.code);
      add.BindInteger(2, code.requests);
      add.BindInteger(3, code.records);
      if (!add.Run()) return SetWrite::kRefused;
    }
  }
  if (!staging.EndFilling()) return SetWrite::kRefused;

  records::CTableRebuild rebuild(connection, u"AllSong");
  const auto refused = [&] {
    cause = rebuild.Error();
    return cause ? SetWrite::kFailed : SetWrite::kRefused;
  };
  if (!rebuild.Ready()) return refused();
  std::int64_t last_row = 0;
  if (!rebuild.Snapshot([&] {
        db::PreparedStatement counted(connection.Object(),
                                      u"select total(Records) from " + staging.Name() +
                                          u" r where exists (select 1 from main.AllSong where SrcCode=r.Code)");
        if (!counted.Next()) return false;
        imported = static_cast<int>(counted.Integer(0));
        counted.Reset();
        const std::optional<std::int64_t> last = LastRowid(connection);
        if (last) last_row = *last;
        return last.has_value();
      })) {
    return refused();
  }
  // The first row of the code, as a select of its rows would give it first.
  std::u16string columns;
  std::u16string values;
  for (const std::u16string& column : rebuild.Columns()) {
    if (!columns.empty()) {
      columns += u',';
      values += u',';
    }
    columns += column;
    values += records::NoCaseKey(column) == u"DBCOUNT"
                  ? u"coalesce((select r.Requests from " + staging.Name() +
                        u" r where r.Code=a.SrcCode and a.rowid=(select min(x.rowid) from main.AllSong x where "
                        u"x.SrcCode=a.SrcCode)),a.DBCount)"
                  : u"a." + column;
  }
  if (!rebuild.Fill(u"insert into " + rebuild.CopyName() + u" (rowid," + columns + u") select a.rowid," + values +
                        u" from main.AllSong a where a.rowid>? and a.rowid<=?",
                    last_row, true)) {
    return refused();
  }
  return Swap(rebuild, cause);
}

}  // namespace

AllSongImportResult ImportSongLibrary(CAllSongRows& rows, const std::filesystem::path& file,
                                      const ImportProgress& progress) {
  AllSongImportResult result;
  CDbfFile table;
  if (table.Open(file, CDbfFile::kReadOnly) != 1) return result;
  result.opened = true;
  CFieldReader field;
  std::vector<AllSongRecord> songs =
      ReadRecords(table, result, progress, [&](const CDbfFile& record) { return LibraryRow(field, record); });
  table.Close();

  // Staged in a temporary table before the lock is taken, so that the rows are moved by a few
  // statements instead of a statement per record.
  CAdoConnection& connection = rows.Connection();
  records::CStagingTable staging(connection, u"zr_library_import",
                                 u"SongID TEXT, SrcCode TEXT COLLATE NOCASE, Name TEXT, Singer TEXT, Lang INTEGER, "
                                 u"Type INTEGER, HC INTEGER, WordNum INTEGER, PY TEXT, DBCount INTEGER, "
                                 u"WavCount INTEGER, WavType INTEGER, WavSpeed INTEGER, WavValue INTEGER, "
                                 u"Ordinal INTEGER, Replaced INTEGER, Added INTEGER");
  records::CStagingTable codes(connection, u"zr_library_codes", u"SrcCode TEXT COLLATE NOCASE UNIQUE");
  const StagedLibrary staged = StageLibrary(staging, codes, connection, songs);

  if (songs.empty()) return result;  // nothing to change
  records::CBulkWriteCache cache(connection);
  std::error_code cause;
  if (staged.staged) {
    const SetWrite rebuilt = RebuildLibrary(connection, staging, codes, staged, cause);
    if (rebuilt == SetWrite::kFailed) return Unstored(result, cause);
    if (rebuilt == SetWrite::kStored) {
      result.imported = static_cast<int>(songs.size());
      return result;
    }
  }
  // Otherwise in one transaction: a table with triggers, a row the table refuses, a language
  // without numbers enough, a table another program changed while it was copied.
  records::CTransaction transaction(connection);
  if (!transaction.Active()) return Unstored(result, transaction.BeginError());
  // Taken once, inside the transaction, before any row goes: a re-import numbers on after the
  // rows it replaces, and no other program can give a number out meanwhile.
  const LanguageNumbers next = NextSongNumbers(connection);
  SetWrite written = SetWrite::kRefused;
  if (staged.staged && EveryNumberLeft(staged, next)) written = WriteStaged(connection, staging, codes, next, cause);
  if (written == SetWrite::kFailed) return Unstored(result, cause);
  if (written == SetWrite::kStored) {
    result.imported = static_cast<int>(songs.size());
  } else if (!WriteRowByRow(connection, songs, next, result)) {
    return result;
  }
  if (!transaction.Commit()) return Unstored(result, transaction.CommitError());
  return result;
}

AllSongImportResult ImportRanking(CAllSongRows& rows, const std::filesystem::path& file,
                                  const ImportProgress& progress) {
  AllSongImportResult result;
  CDbfFile table;
  if (table.Open(file, CDbfFile::kReadOnly) != 1) return result;
  result.opened = true;
  CFieldReader field;
  const std::vector<Ranked> ranking = ReadRecords(table, result, progress, [&](const CDbfFile& record) {
    return Ranked{field(record, "CODE"), std::max(0, LeadingInteger(field(record, "KCX")))};
  });
  table.Close();

  CAdoConnection& connection = rows.Connection();
  records::CBulkWriteCache cache(connection);
  std::error_code cause;
  const SetWrite rebuilt = RebuildRanking(connection, ranking, result.imported, cause);
  if (rebuilt == SetWrite::kFailed) return Unstored(result, cause);
  if (rebuilt == SetWrite::kStored) return result;
  // Otherwise record by record in one transaction: a table with triggers, a row the table
  // refuses, a table another program changed while it was copied.
  result.imported = 0;
  records::CTransaction transaction(connection);
  if (!transaction.Active()) return Unstored(result, transaction.BeginError());
  // The first row of the code, as a select of its rows would give it first.
  db::PreparedStatement update(connection.Object(),
                               u"update AllSong set DBCount=? where rowid=(select rowid from AllSong where SrcCode=? "
                               u"order by rowid limit 1)");
  if (!update.Ready()) return Unstored(result, records::WriteFailureCause(connection));
  for (const Ranked& record : ranking) {
    update.BindInteger(1, record.requests);
    update.BindText(2, record.code);
    if (!update.Run()) {
      if (const std::error_code failure = records::WriteFailureCause(connection)) return Unstored(result, failure);
      ++result.failed;
    } else if (update.Changes() > 0) {
      ++result.imported;
    }
  }
  if (!transaction.Commit()) return Unstored(result, transaction.CommitError());
  return result;
}

}  // namespace zr::admin
