/*
 * Keeps a song list's rows in a compact store and reads a song table into one. ReadSongList steps
 * a RowReader over the query and builds a SongListFields for each row, whose texts are views into
 * that row, placed by the layout. It filters the row with PassesCriteria, and Append then copies
 * it at once through Make and Store. Store packs each text into 65536-character blocks that never
 * move. A Row holds only offsets, lengths and numbers. Fields rebuilds views into the blocks, and
 * Text turns one column of them into an owned cell string when the list draws it.
 */
#include "admin/pages/song_list.h"

#include <QString>

#include <algorithm>

#include "platform/db/row_reader.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/records/singer_codes.h"
#include "shared/records/song_codes.h"

namespace zr::admin {
namespace {

// Only the song's value is upper-cased, so the criterion must arrive upper-cased already. An empty
// criterion is found at position 0 and so matches every value.
bool Contains(std::u16string_view value, const std::u16string& upper_criterion) {
  return records::UpperCasedName(value).find(upper_criterion) != std::u16string::npos;
}

// For the three decade types, a criterion c accepts c through c+9. For example, with c = 70, type
// 79 passes and type 80 does not. Every other criterion needs an exact match.
bool TypeMatches(std::int32_t criterion, std::int32_t type) {
  if (criterion == records::kTypeFolkAll || criterion == records::kTypeDanceAll || criterion == records::kTypeFilmAll) {
    return type >= criterion && type < criterion + 10;
  }
  return type == criterion;
}

// The widths the lists' row buffers always had, terminator excluded.
constexpr std::size_t kShortText = 63;
// Both widths fit the uint16 lengths of Row, so a cut text's length never overflows there.
constexpr std::size_t kLongText = 255;

// Longer texts are truncated to `most` characters; shorter ones are returned whole, never padded.
std::u16string_view Cut(std::u16string_view text, std::size_t most) { return text.substr(0, std::min(text.size(), most)); }

// printf-style formatting through Qt, so the page's format strings set the padding. For example,
// "%3d" with 7 gives "  7".
std::u16string Formatted(const char* format, std::int32_t value) { return QString::asprintf(format, value).toStdU16String(); }

}  // namespace

// The terms are joined with &&, so an unused criterion passes and the first failing term ends the
// check. The `use` flags can switch off SrcCode and Hit even when the criteria turn them on.
bool PassesCriteria(const SongFindCriteria& c, const SongListFields& song, CriteriaUse use) {
  return (!c.UseSongID || Contains(song.SongID, c.SongID)) &&
         (!use.src_code || !c.UseSrcCode || Contains(song.SrcCode, c.SrcCode)) &&
         (!c.UseName || Contains(song.Name, c.Name)) && (!c.UsePY || Contains(song.PY, c.PY)) &&
         (!c.UseSinger || Contains(song.Singer, c.Singer)) && (!c.UseType || TypeMatches(c.Type, song.Type)) &&
         (!c.UseHC || song.HC == c.HC) && (!c.UseLang || song.Lang == c.Lang) &&
         (!c.UseWordNum || song.WordNum == c.WordNum) && (!use.hit || !c.UseHit || song.Hit == c.Hit);
}

// A text never straddles two blocks. When it would not fit in the rest of the last block, a new
// block is started and that rest is left unused. Because used_ starts at kBlock, the first call
// always allocates the first block. The returned offset counts across all blocks: text written at
// character 100 of the third block starts at 2 * 65536 + 100 = 131172.
std::uint32_t CSongListStore::Store(std::u16string_view text) {
  if (used_ + text.size() > kBlock) {
    blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(kBlock));
    used_ = 0;
  }
  std::copy(text.begin(), text.end(), blocks_.back().get() + used_);
  const auto start = static_cast<std::uint32_t>((blocks_.size() - 1) * kBlock + used_);
  used_ += text.size();
  return start;
}

// An empty text returns before blocks_ is indexed, because Make stores it at start 0 even when no
// block exists yet. Otherwise start / kBlock picks the block and start % kBlock the place in it.
// Texts never cross blocks, so the view is contiguous.
std::u16string_view CSongListStore::View(std::uint32_t start, std::uint16_t length) const {
  if (length == 0) return {};
  return {blocks_[start / kBlock].get() + start % kBlock, length};
}

// The texts are cut before they are stored, so every length fits its uint16 slot and the stored
// copy matches what the list reads back.
CSongListStore::Row CSongListStore::Make(const SongListFields& song) {
  Row row{};
  const std::u16string_view texts[kTexts] = {Cut(song.SongID, kShortText), Cut(song.SrcCode, kShortText),
                                             Cut(song.Name, kLongText), Cut(song.Singer, kLongText),
                                             Cut(song.PY, kShortText)};
  for (std::size_t i = 0; i < kTexts; ++i) {
    row.length[i] = static_cast<std::uint16_t>(texts[i].size());
    // Empty texts take no room; their start of 0 is never dereferenced, because View checks the
    // length first.
    row.start[i] = texts[i].empty() ? 0 : Store(texts[i]);
  }
  CopySongNumbers(song, row);
  return row;
}

std::size_t CSongListStore::Append(const SongListFields& song) {
  rows_.push_back(Make(song));
  return rows_.size() - 1;
}

void CSongListStore::Replace(std::size_t index, const SongListFields& song) {
  // An index past the end is ignored. The new texts are stored afresh and the old ones are never
  // reclaimed, so repeated edits grow the blocks.
  if (index < rows_.size()) rows_[index] = Make(song);  // the old texts stay unused in their block
}

// The returned views point into blocks_, which are only ever added to, so they stay valid as long
// as the store does. An index out of range gives an all-empty, all-zero song.
SongListFields CSongListStore::Fields(std::size_t index) const {
  SongListFields song;
  if (index >= rows_.size()) return song;
  const Row& row = rows_[index];
  song.SongID = View(row.start[kSongID], row.length[kSongID]);
  song.SrcCode = View(row.start[kSrcCode], row.length[kSrcCode]);
  song.Name = View(row.start[kName], row.length[kName]);
  song.Singer = View(row.start[kSinger], row.length[kSinger]);
  song.PY = View(row.start[kPY], row.length[kPY]);
  CopySongNumbers(row, song);
  return song;
}

std::u16string CSongListStore::Text(std::size_t index, int column) const {
  // An out-of-range row or column yields an empty cell rather than an error.
  if (index >= rows_.size() || column < 0 || column >= static_cast<int>(format_.columns.size())) return {};
  const SongListFields song = Fields(index);
  switch (format_.columns[static_cast<std::size_t>(column)]) {
    // The row number is drawn by the list itself, so the store has nothing for it.
    case SongColumn::kNumber: return {};  // the list's own
    case SongColumn::kSongID: return std::u16string(song.SongID);
    case SongColumn::kSrcCode: return std::u16string(song.SrcCode);
    case SongColumn::kName: return std::u16string(song.Name);
    case SongColumn::kSinger: return std::u16string(song.Singer);
    case SongColumn::kLanguage: return std::u16string(records::LanguageName(song.Lang));
    case SongColumn::kType: return std::u16string(records::SongTypeName(song.Type));
    // Any nonzero HC counts as chorus, not only 1.
    case SongColumn::kChorus: return song.HC != 0 ? u" 是" : u" 否";
    case SongColumn::kWordNum: return Formatted(format_.word_num_format, song.WordNum);
    case SongColumn::kPinyin: return std::u16string(song.PY);
    case SongColumn::kRequests: return Formatted(format_.requests_format, song.DBCount);
  }
  return {};
}

// Image 0 is the first image of the list's image list; -1 draws none. Rows show no image unless
// the format turns on mark_recommended.
int CSongListStore::Image(std::size_t index) const {
  return format_.mark_recommended && index < rows_.size() && rows_[index].Hit != 0 ? 0 : -1;
}

// A one-row store is built so that the same Text code formats every column. Column 0 is taken to
// be the number and is filled from `number` instead.
std::vector<std::u16string> SongListRowTexts(const SongListFormat& format, const SongListFields& song, int number) {
  CSongListStore one(format);
  one.Append(song);
  std::vector<std::u16string> texts{text::Utf8ToUtf16(std::to_string(number))};
  for (int column = 1; column < static_cast<int>(format.columns.size()); ++column) texts.push_back(one.Text(0, column));
  return texts;
}

std::shared_ptr<CSongListStore> ReadSongList(CAdoConnection& connection, std::u16string_view sql,
                                             const SongTableLayout& layout, const SongFindCriteria& criteria,
                                             CriteriaUse use, SongListFormat format) {
  // With no underlying connection object, no query is tried and the result is null, just as for a
  // failed query.
  const db::Connection* object = connection.Object();
  if (!object) return nullptr;
  auto store = std::make_shared<CSongListStore>(std::move(format));
  db::RowReader rows(*object, sql);
  // Views into the row: they last until the statement steps, each column read once. The layout
  // counts columns from 1, as a binding does; 0 is a column the table lacks.
  const auto text = [&rows](int ordinal) { return ordinal > 0 ? rows.Text16(ordinal - 1) : std::u16string_view(); };
  const auto integer = [&rows](int ordinal) { return ordinal > 0 ? rows.Integer(ordinal - 1) : 0; };
  // Each song is filtered and appended before Next is called again, because Next invalidates the
  // row's views. Append copies them into the store's blocks.
  while (rows.Next()) {
    SongListFields song;
    song.SongID = text(layout.SongID);
    song.SrcCode = text(layout.SrcCode);
    song.Name = text(layout.Name);
    song.Singer = text(layout.Singer);
    song.PY = text(layout.PY);
    song.Lang = integer(layout.Lang);
    song.Type = integer(layout.Type);
    song.HC = integer(layout.HC);
    song.WordNum = integer(layout.WordNum);
    song.DBCount = integer(layout.DBCount);
    song.Hit = integer(layout.Hit);
    if (PassesCriteria(criteria, song, use)) store->Append(song);
  }
  // A store that was partly filled before the failure is dropped, so callers only ever get every
  // passing row or nothing.
  if (!rows.LastError().empty()) return nullptr;  // did not prepare, or failed part-way
  return store;
}

}  // namespace zr::admin
