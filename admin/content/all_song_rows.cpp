/*
 * Does the work on table AllSong behind the master song page. It builds the list query from a sort
 * row, then filters and formats rows through the shared song-list helpers. It reads, saves and
 * deletes single rows through a fresh ADO recordset on the borrowed connection, so no state
 * outlives a call except the connection reference. It also maps the LANGUAGE and TYPE texts of the
 * dBase imports to codes.
 */
#include "admin/content/all_song_rows.h"

#include "admin/pages/song_list.h"

#include <QString>

#include <algorithm>

#include "admin/content/song_numbers.h"
#include "platform/db/record_binding.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/singer_codes.h"
#include "shared/records/song_codes.h"
#include "shared/records/song_files.h"
#include "shared/records/song_table.h"

namespace zr::admin {
namespace {

using records::AllSongRecord;

// The highest language code: FirstSongNumber and NextSongNumber clamp into 0..kLastLanguage, so a
// language above it uses the last range instead of a value outside the codes.
constexpr int kLastLanguage = records::kLangOther;
// Each language owns a block of this many numbers, so language 0 starts at 100000 and language 1
// at 200000.
constexpr int kNumbersPerLanguage = 100000;

std::u16string Decimal(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

// Writes the columns in order and stops at the first Put that does not return 1, so false can
// leave earlier columns set and the caller must cancel. An invalid AddDate is skipped rather than
// cleared, so an edit keeps the stored date.
bool PutAllSong(CAdoRecordset& rs, const AllSongRecord& r) {
  return rs.PutString(u"SongID", r.SongID) == 1 && rs.PutString(u"SrcCode", r.SrcCode) == 1 &&
         rs.PutString(u"Name", r.Name) == 1 && rs.PutString(u"Singer", r.Singer) == 1 &&
         rs.PutLong(u"Lang", r.Lang) == 1 && rs.PutLong(u"Type", r.Type) == 1 && rs.PutLong(u"HC", r.HC) == 1 &&
         rs.PutLong(u"WordNum", r.WordNum) == 1 && rs.PutString(u"PY", r.PY) == 1 &&
         rs.PutLong(u"WavCount", r.WavCount) == 1 && rs.PutLong(u"WavType", r.WavType) == 1 &&
         rs.PutLong(u"WavSpeed", r.WavSpeed) == 1 && rs.PutLong(u"WavValue", r.WavValue) == 1 &&
         rs.PutLong(u"DBCount", r.DBCount) == 1 && (!r.AddDate.valid || rs.PutDate(u"AddDate", r.AddDate) == 1);
}

// Runs a statement that returns no rows by opening a recordset on it; only Open's result is
// reported.
bool Run(CAdoConnection& connection, const std::u16string& sql) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  return rs.Open(sql) == 1;
}

}  // namespace

// The Song page's first ten sort rows: names sort in the same pinyin collation.
const std::array<SongSortOrder, 10> kAllSongSortOrders = [] {
  std::array<SongSortOrder, 10> orders{};
  std::copy_n(kSongSortOrders.begin(), orders.size(), orders.begin());
  return orders;
}();

std::u16string AllSongListQuery(int sort_row) {
  std::u16string sql = u"select * from AllSong";
  // A sort row outside 0..9, for example -1, adds no ORDER BY and gives plain "select * from
  // AllSong".
  if (sort_row >= 0 && sort_row < static_cast<int>(kAllSongSortOrders.size())) {
    sql += kAllSongSortOrders[static_cast<std::size_t>(sort_row)].order_by;
  }
  return sql;
}

bool PassesAllSongCriteria(const SongFindCriteria& criteria, const AllSongRecord& song) {
  return PassesCriteria(criteria, ListFieldsOf(song), kAllSongCriteria);
}

const SongListFormat& AllSongPageFormat() {
  static const SongListFormat format{{SongColumn::kNumber, SongColumn::kSongID, SongColumn::kSrcCode, SongColumn::kName,
                                      SongColumn::kSinger, SongColumn::kLanguage, SongColumn::kType,
                                      SongColumn::kChorus, SongColumn::kWordNum, SongColumn::kPinyin,
                                      SongColumn::kRequests},
                                     "%3d",
                                     "%d",
                                     false};
  return format;
}

std::vector<std::u16string> AllSongListTexts(const AllSongRecord& song, int number) {
  return SongListRowTexts(AllSongPageFormat(), ListFieldsOf(song), number);
}

// Language 2 gives (2 + 1) × 100000 = 300000; -3 is clamped to 0 and gives 100000, and a code
// above kLastLanguage is clamped down to it.
int FirstSongNumber(int language) {
  return (std::clamp(language, 0, kLastLanguage) + 1) * kNumbersPerLanguage;
}

std::shared_ptr<CSongListStore> CAllSongRows::Read(int sort_row, const SongFindCriteria& criteria) {
  // Hands the sort query, the table layout, the criteria and the page format to the shared list
  // reader; the connection is the only state used.
  return ReadSongList(connection_, AllSongListQuery(sort_row), kAllSongTableLayout, criteria, kAllSongCriteria,
                      AllSongPageFormat());
}

std::optional<std::vector<AllSongRecord>> CAllSongRows::List(int sort_row, const SongFindCriteria& criteria) {
  const std::shared_ptr<CSongListStore> store = Read(sort_row, criteria);
  if (!store) return std::nullopt;
  std::vector<AllSongRecord> rows;
  rows.reserve(store->Size());
  // Each record is rebuilt from the stored list fields, so only the columns the list carries are
  // filled; a failed read gives nothing rather than an empty vector, so callers can tell failure
  // from no match.
  for (std::size_t i = 0; i < store->Size(); ++i) rows.push_back(FromListFields<AllSongRecord>(store->Fields(i)));
  return rows;
}

std::optional<AllSongRecord> CAllSongRows::Load(std::u16string_view song_id) {
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  // The SongID goes through SqlQuote before it is joined into the statement; a failed open and an
  // empty result both give nothing.
  if (rs.Open(u"Select * from AllSong where SongID=" + SqlQuote(song_id)) != 1 || rs.IsEOF()) return std::nullopt;
  AllSongRecord r;
  rs.GetText(u"SongID", r.SongID);
  rs.GetText(u"SrcCode", r.SrcCode);
  rs.GetText(u"Name", r.Name);
  rs.GetText(u"Singer", r.Singer);
  rs.GetLong(u"Lang", r.Lang);
  rs.GetLong(u"Type", r.Type);
  rs.GetLong(u"HC", r.HC);
  rs.GetLong(u"WordNum", r.WordNum);
  rs.GetText(u"PY", r.PY);
  rs.GetLong(u"WavCount", r.WavCount);
  rs.GetLong(u"WavType", r.WavType);
  rs.GetLong(u"WavSpeed", r.WavSpeed);
  rs.GetLong(u"WavValue", r.WavValue);
  rs.GetLong(u"DBCount", r.DBCount);
  return r;
}

bool CAllSongRows::Save(const AllSongRecord& record, bool add) {
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  if (add) {
    // An empty editable select takes the new row: opening the whole table would read it all.
    if (rs.Open(u"select * from AllSong where 0") != 1 || rs.AddNew() != 1) return false;
  } else if (rs.Open(u"Select * from AllSong where SongID=" + SqlQuote(record.SongID)) != 1 || rs.IsEOF()) {
    return false;
  }
  if (!PutAllSong(rs, record)) {
    // Cancelling drops the partly written row so the recordset is left with no pending change.
    rs.CancelUpdate();
    return false;
  }
  return rs.Update() == 1;
}

bool CAllSongRows::Delete(std::u16string_view song_id) {
  // Rows without a number cannot be chosen in the list to go by themselves: each delete takes
  // them along.
  return Run(connection_, u"delete from AllSong where SongID=" + SqlQuote(song_id) + u" or SongID is NULL");
}

std::optional<int> CAllSongRows::NextSongNumber(int language) {
  // The clamp keeps the index in 0..kLastLanguage, so language 9 reads the entry of kLastLanguage.
  return NextSongNumbers(connection_)[static_cast<std::size_t>(std::clamp(language, 0, kLastLanguage))];
}

std::filesystem::path CAllSongRows::ResolvePreviewFile(std::u16string_view song_id) {
  // An empty SongID returns an empty path without searching the folders.
  if (song_id.empty()) return {};
  return records::FindSongFile(records::VenueSongFolders(connection_), song_id, u"");
}

bool CAllSongRows::ReplaceBySrcCode(std::u16string_view code) {
  // Removes every row of the code in one statement; rows of other codes stay.
  return Run(connection_, u"delete from AllSong where SrcCode=" + SqlQuote(code));
}

bool CAllSongRows::SingerExists(std::u16string_view name) {
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  return rs.Open(u"select * from Singer where Name=" + SqlQuote(name)) == 1 && !rs.IsEOF();
}

int LanguageCodeOf(std::u16string_view text) {
  struct Row {
    std::u16string_view text;
    int code;
  };
  static constexpr Row kLanguages[] = {{u"的高", 0}, {u"国语", 0}, {u"国玉", 0}, {u"戏曲", 0}, {u"粤语", 1},
                                       {u"粤国", 1}, {u"台语", 2}, {u"英语", 3}, {u"日语", 4}, {u"韩语", 5}};
  // Linear search over exact matches. Several texts share a code, for example both 粤语 and 粤国 give
  // 1; a text not listed, the empty one included, gives kLangOther.
  for (const Row& row : kLanguages) {
    if (row.text == text) return row.code;
  }
  return records::kLangOther;
}

int TypeCodeOf(std::u16string_view text) {
  struct Row {
    std::u16string_view text;
    int code;
  };
  // In the order of the source library's table; the first match wins.
  static constexpr Row kTypes[] = {
      {u"B", 2},       {u"CK", 2},     {u"D", 2},      {u"FM", 2},     {u"怀旧歌", 2}, {u"儿歌", 4},
      {u"革命歌", 6},  {u"怀革命", 6}, {u"贺年歌", 5}, {u"生日歌", 5}, {u"圣诞歌", 5}, {u"祝福歌", 5},
      {u"泸剧", 75},   {u"黄梅戏", 78}, {u"京剧", 74},  {u"民歌", 77},  {u"戏曲", 72},  {u"小曲", 73},
      {u"粤曲", 71},   {u"越剧", 76},  {u"迪斯科", 81}, {u"快四", 85},  {u"伦巴", 82},  {u"慢四", 86},
      {u"恰恰", 83},   {u"探戈", 84},  {u"中三", 89},  {u"中四", 89},  {u"中英", 89},  {u"新歌", 1},
      {u"热门", 1},    {u"普通", 1},   {u"生日", 5},   {u"影视", 6},   {u"军歌", 6},   {u"的士高", 81},
      {u"相声小品", 79}, {u"舞曲", 89},
  };
  for (const Row& row : kTypes) {
    if (row.text == text) return row.code;
  }
  // No match gives 9, so an empty or unknown TYPE ends up in that code.
  return 9;
}

}  // namespace zr::admin
