/*
 * Reads and writes table Singer through recordsets, and keeps each singer's SongCount in step with
 * the Singer texts of table Song. Song counts come from one pass over those texts:
 * CountSongsByName upper-cases and splits every text, and RecountSingerSongs looks up each
 * singer's upper-cased name in the result, then writes all counts in one transaction.
 * ImportSingers reads the whole dBase file first and stages the new rows in a temporary table.
 * Only then does it take a transaction to copy them across. CurrentSinger and PutSinger are shared
 * by the list, read, add and update calls, so the columns they name must match the table.
 */
#include "shared/records/singer_table.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "platform/db/prepared_statement.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/dbf/dbf_file.h"
#include "shared/records/singer_codes.h"
#include "shared/records/staging_table.h"
#include "shared/records/text_helpers.h"
#include "shared/records/transaction.h"

namespace zr::records {
namespace {

// Width of the PY column; StoredPinyin cuts only texts longer than this.
constexpr std::size_t kMaxPinyin = 16;

// Decimal text of a number for building SQL text, e.g. 42 gives u"42".
std::u16string Number(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

// Initials longer than the column holds are cut to their first 15.
std::u16string StoredPinyin(std::u16string pinyin) {
  // A 17-character text keeps 15 characters, while a 16-character one is kept whole.
  if (pinyin.size() > kMaxPinyin) pinyin.resize(kMaxPinyin - 1);
  return pinyin;
}

// Copies the five columns of the current row, so the caller must have checked IsEOF first; the
// return values of the reads are not checked.
SingerRecord CurrentSinger(CAdoRecordset& rs) {
  SingerRecord singer;
  rs.GetLong(u"SingerID", singer.SingerID);
  rs.GetText(u"Name", singer.Name);
  rs.GetText(u"PY", singer.PY);
  rs.GetLong(u"Type", singer.Type);
  rs.GetLong(u"SongCount", singer.SongCount);
  return singer;
}

// Writes the four data columns but never SingerID; && stops at the first put that does not return
// 1, and the caller still has to call Update.
bool PutSinger(CAdoRecordset& rs, const SingerRecord& singer) {
  return rs.PutString(u"Name", singer.Name) == 1 && rs.PutString(u"PY", singer.PY) == 1 &&
         rs.PutLong(u"Type", singer.Type) == 1 && rs.PutLong(u"SongCount", singer.SongCount) == 1;
}

}  // namespace

// Tests each text on its own with SongNamesSinger, which is one full scan per singer;
// RecountSingerSongs counts all singers in one scan through CountSongsByName instead.
int CountSongsOfSinger(std::span<const std::u16string> song_singers, std::u16string_view singer_name) {
  return static_cast<int>(std::count_if(song_singers.begin(), song_singers.end(),
                                        [&](const std::u16string& text) {
                                          return SongNamesSinger(text, singer_name);
                                        }));
}

std::unordered_map<std::u16string, int> CountSongsByName(std::span<const std::u16string> song_singers) {
  std::unordered_map<std::u16string, int> counts;
  std::vector<std::u16string> parts;
  for (const std::u16string& text : song_singers) {
    // The text is upper-cased once, so the map's keys compare equal to UpperCasedName of a
    // singer's name.
    const std::u16string upper = UpperCasedName(text);
    parts.clear();
    std::size_t start = 0;
    // Splits at every '/': "ABC//def" gives ABC, an empty part and DEF, and an empty text gives
    // one empty part, so an empty name is counted for songs with no singer.
    for (;;) {
      const std::size_t slash = upper.find(u'/', start);
      parts.push_back(upper.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
      if (slash == std::u16string::npos) break;
      start = slash + 1;
    }
    // A song that names a singer twice counts once for that singer.
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    // Parts are moved into the map because the vector is cleared for the next song anyway.
    for (std::u16string& part : parts) ++counts[std::move(part)];
  }
  return counts;
}

std::optional<std::vector<int>> RecountSingerSongs(CAdoConnection& connection,
                                                   std::span<const SingerRow> singers,
                                                   const std::function<void(int)>& progress) {
  std::vector<std::u16string> song_singers;
  {
    // The songs recordset lives only in this block, so it is closed before the transaction below
    // begins.
    CAdoRecordset songs;
    songs.SetConnection(&connection);
    if (songs.Open(u"select Singer from Song") != 1) return std::nullopt;
    for (; !songs.IsEOF(); songs.MoveNext()) {
      std::u16string text;
      songs.GetText(u"Singer", text);
      song_singers.push_back(std::move(text));
    }
  }
  // Keys are upper-cased parts: songs "A/B" and "b" give A→1 and B→2.
  const std::unordered_map<std::u16string, int> by_name = CountSongsByName(song_singers);
  std::vector<int> counts;
  counts.reserve(singers.size());
  // Counts are written only after every song is read; any return before Commit leaves the
  // transaction uncommitted and gives the caller nothing.
  CTransaction transaction(connection);
  if (!transaction.Active()) return std::nullopt;
  CAdoRecordset update;
  update.SetConnection(&connection);
  for (const SingerRow& singer : singers) {
    // Names are looked up upper-cased to match the map's keys; a singer no song names gets 0, and
    // that 0 is still written.
    const auto found = by_name.find(UpperCasedName(singer.Name));
    const int count = found == by_name.end() ? 0 : found->second;
    const std::u16string sql =
        u"update Singer set SongCount=" + Number(count) + u" where SingerID=" + Number(singer.SingerID);
    if (update.Open(sql) != 1) return std::nullopt;
    counts.push_back(count);
    // Reports 1, 2, … up to singers.size(), once per row updated.
    if (progress) progress(static_cast<int>(counts.size()));
  }
  return transaction.Commit() ? std::optional(counts) : std::nullopt;
}

std::optional<std::vector<SingerRecord>> ListSingers(CAdoConnection& connection, std::u16string_view condition) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  const std::u16string sql =
      condition.empty() ? std::u16string(u"select * from Singer") : u"select * from Singer where 1 " + std::u16string(condition);
  if (rs.Open(sql) != 1) return std::nullopt;
  std::vector<SingerRecord> singers;
  for (; !rs.IsEOF(); rs.MoveNext()) singers.push_back(CurrentSinger(rs));
  return singers;
}

std::optional<SingerRecord> ReadSinger(CAdoConnection& connection, std::int32_t singer_id) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  // Only the first matching row is read; an empty result gives nothing.
  if (rs.Open(u"Select * from Singer where SingerID=" + Number(singer_id)) != 1 || rs.IsEOF()) return std::nullopt;
  return CurrentSinger(rs);
}

bool SingerNameTaken(CAdoConnection& connection, std::u16string_view name, std::int32_t except_id) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  if (rs.Open(u"select * from Singer where Name=" + SqlQuote(name)) != 1) return false;
  // Rows with the id except_id are skipped, so an edit can keep its own name; with the default -1,
  // a row is skipped only if its SingerID is -1.
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::int32_t id = 0;
    rs.GetLong(u"SingerID", id);
    if (id != except_id) return true;
  }
  return false;
}

std::optional<std::int32_t> AddSinger(CAdoConnection& connection, const SingerRecord& singer) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  // The table is opened whole for AddNew. After Update, the new SingerID is read back from the
  // current row, so it comes from the database; a value of 0 or less counts as not stored.
  if (rs.Open(u"Singer", db::kCmdTable) != 1 || rs.AddNew() != 1 || !PutSinger(rs, singer) || rs.Update() != 1) {
    return std::nullopt;
  }
  std::int32_t id = 0;
  if (rs.GetLong(u"SingerID", id) != 1 || id <= 0) return std::nullopt;
  return id;
}

bool UpdateSinger(CAdoConnection& connection, const SingerRecord& singer) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  // SingerID only selects the row and is not written; an id with no row gives false before
  // anything is written.
  if (rs.Open(u"Select * from Singer where SingerID=" + Number(singer.SingerID)) != 1 || rs.IsEOF()) return false;
  return PutSinger(rs, singer) && rs.Update() == 1;
}

bool DeleteSinger(CAdoConnection& connection, std::int32_t singer_id) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  return rs.Open(u"delete from Singer where SingerID=" + Number(singer_id) + u" or Name is NULL") == 1;
}

std::u16string SingerFindCondition(std::u16string_view name, int category) {
  std::u16string condition;
  // Each part begins with " AND " so it can follow ListSingers' "where 1". Name "A" with category
  // 6 gives " AND Name like " + SqlQuote("%A%") + " AND Type=6". An empty name with -1 gives an
  // empty condition, which lists every singer.
  if (!name.empty()) condition += u" AND Name like " + SqlQuote(u"%" + std::u16string(name) + u"%");
  if (category >= 0) condition += u" AND Type=" + Number(category);
  return condition;
}

int ImportedSingerCategory(std::u16string_view sex) {
  if (sex == u"男") return kSingerMainlandMale;
  if (sex == u"女") return kSingerMainlandFemale;
  if (sex == u"乐队" || sex == u"乐团" || sex == u"组合") return kSingerGroup;
  return kSingerHongKongTaiwanMale;
}

std::optional<SingerImportResult> ImportSingers(CAdoConnection& connection, const std::filesystem::path& file,
                                                const std::function<void(int)>& progress) {
  CDbfFile table;
  if (table.Open(file, CDbfFile::kReadOnly) != 1) return std::nullopt;
  SingerImportResult result;
  // Decodes a field's raw bytes as GBK and trims the blanks; a missing field reads as empty.
  const auto field = [&](std::string_view name) {
    std::u16string value = text::GbkToUtf16(table.GetRawField(name).value_or(std::string()));
    return TrimBlanks(value);
  };
  // The file first: the singers it offers, each name once (the first record of a name wins, as
  // a later one would find it stored).
  std::vector<SingerRecord> offered;
  std::unordered_set<std::u16string> offered_names;
  const long count = table.GetRecordCount();
  // Records are numbered from 1, and the loop stops early when GoTo fails, so handled can be less
  // than the record count.
  for (long n = 1; n <= count && table.GoTo(n) == 1; ++n) {
    // Only records whose flag is a blank are read; the others still count as handled.
    if (table.GetRecordFlag() == ' ') {
      const std::u16string name = field("NAME");
      // The set is keyed by NoCaseKey, so "Abc" after "ABC" in the file is dropped, because insert
      // reports a repeat as false.
      if (!name.empty() && name.find(u'/') == std::u16string::npos && offered_names.insert(NoCaseKey(name)).second) {
        SingerRecord singer;
        singer.Name = name;
        std::u16string pinyin = field("PINYIN");
        // An empty PINYIN field is replaced by initials made from the name.
        singer.PY = StoredPinyin(pinyin.empty() ? PinyinInitials(name) : pinyin);
        singer.Type = ImportedSingerCategory(field("SEX"));
        offered.push_back(std::move(singer));
      }
    }
    ++result.handled;
    if (progress) progress(result.handled);
  }
  // The file is closed before anything is written.
  table.Close();

  // Keeps handled and reports nothing imported, so a failed write still counts the file as read.
  const auto unstored = [&](std::error_code cause) {
    result.stored = false;
    result.imported = 0;
    result.error = cause;
    return result;
  };
  // Staged in a temporary table before the lock is taken: the transaction then adds them with
  // one statement, which leaves out the names stored at that moment (compared as the table
  // compares them: its column collates the same).
  CStagingTable staging(connection, u"zr_singer_import", u"Name TEXT COLLATE NOCASE, PY TEXT, Type INTEGER");
  if (!staging.Ready() || !staging.BeginFilling()) return unstored(WriteFailureCause(connection));
  {
    // The statement lives only in this block, so it is destroyed before EndFilling is called.
    db::PreparedStatement stage(connection.Object(), u"insert into " + staging.Name() + u" values (?,?,?)");
    for (const SingerRecord& singer : offered) {
      stage.BindTextOrNull(1, singer.Name);
      stage.BindTextOrNull(2, singer.PY);
      stage.BindInteger(3, singer.Type);
      if (!stage.Run()) return unstored(WriteFailureCause(connection));
    }
  }
  if (!staging.EndFilling()) return unstored(WriteFailureCause(connection));

  CTransaction transaction(connection);
  if (!transaction.Active()) return unstored(transaction.BeginError());
  // The subquery leaves out NULL names, because NOT IN against a set holding NULL is never true
  // and would add no row at all. "order by rowid" inserts in staging order, which is the file's
  // order.
  db::PreparedStatement add(connection.Object(),
                            u"insert into main.Singer (Name,PY,Type,SongCount) select Name,PY,Type,0 from " +
                                staging.Name() +
                                u" where Name not in (select Name from main.Singer where Name is not null) "
                                u"order by rowid");
  if (!add.Run()) return unstored(WriteFailureCause(connection));
  // Changes() counts only the rows this insert added, so names already stored are not counted.
  result.imported = add.Changes();
  // A failed commit also reports nothing imported.
  if (!transaction.Commit()) return unstored(transaction.CommitError());
  return result;
}

}  // namespace zr::records
