// CSongSelectDlg's song and singer list pages: the conditions, the in-memory filters of the row
// cache, the queried path, the page rows and their hot areas.
#include <algorithm>
#include <array>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "player/selection/list_statements.h"
#include "player/selection/page_builder.h"
#include "player/selection/song_select_dlg.h"
#include "shared/db/sql_text.h"
#include "shared/records/text_helpers.h"

namespace zr::player {
namespace {

// Folds only ASCII a-z to upper case. Every other unit, including non-Latin letters, is copied
// unchanged.
std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return out;
}

// Strips blanks through records::TrimBlanks before uppercasing, so " lang=1 " compares as
// "LANG=1".
std::u16string TrimmedUpper(std::u16string_view text) {
  std::u16string out(text);
  records::TrimBlanks(out);
  return Upper(out);
}

// An empty prefix always matches.
bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The condition forms of a list page.
enum ConditionForm { kSqlCondition, kInitialsCondition, kSingerCondition };

// The column words the in-memory filter reads, in the order they are tried.
constexpr std::array<std::u16string_view, 4> kSongColumns = {u"LANG", u"TYPE", u"WORDNUM", u"HC"};

// The index follows the order of kSongColumns. Any index past 2 reads HC.
std::int32_t ColumnValue(const SongView& song, int column) {
  switch (column) {
    case 0: return song.Lang;
    case 1: return song.Type;
    case 2: return song.WordNum;
    default: return song.HC;
  }
}

// Keeps at most units - 1 code units. With 33, a 40-unit name becomes 32 units.
std::u16string Cut(std::u16string_view text, std::size_t units) {
  return std::u16string(text.substr(0, std::min(text.size(), units - 1)));
}

// Only the ID, name and singer are cut to the record widths. FileName is copied whole.
records::SongRecord ToRecord(const SongView& song) {
  records::SongRecord r;
  r.SongID = Cut(song.SongID, records::SongRecord::kSongIdUnits);
  r.Name = Cut(song.Name, records::SongRecord::kNameUnits);
  r.Singer = Cut(song.Singer, records::SongRecord::kSingerUnits);
  r.FileName = std::u16string(song.FileName);
  r.WavCount = song.WavCount;
  r.WavType = song.WavType;
  r.WavSpeed = song.WavSpeed;
  r.WavValue = song.WavValue;
  return r;
}

// The current row of a song statement as a request; a FileName equal to PY is empty.
records::SongRecord ReadRow(CAdoRecordset& rs) {
  // The FileName is cleared when it equals the row's PY text.
  records::SongRecord r = records::ReadSongRecord(rs);
  std::u16string py;
  rs.GetText(u"PY", py);
  if (r.FileName == py) r.FileName.clear();
  return r;
}

// The fields the in-memory filters read, from the current row.
struct FilterFields {
  std::u16string PY;
  std::u16string Singer;
  std::int32_t WordNum = 0;
  // Fills only PY, Singer and WordNum. That covers the initials and singer matches and both extra
  // filters in SongPasses, but not a column condition.
  SongView View() const {
    SongView song;
    song.PY = PY;
    song.Singer = Singer;
    song.WordNum = WordNum;
    return song;
  }
};
FilterFields ReadFilterFields(CAdoRecordset& rs) {
  FilterFields song;
  rs.GetText(u"PY", song.PY);
  rs.GetText(u"Singer", song.Singer);
  rs.GetLong(u"WordNum", song.WordNum);
  return song;
}

}  // namespace

// Uppercases at most the first 255 units of initials and compares them position by position with
// the pattern, where '?' matches anything. The pattern is not uppercased here, so callers pass it
// already upper. Initials may be longer than the pattern, so a match is a prefix match. For
// example, "abcd" matches "A?C" and fails "ABCDE". An empty pattern matches everything.
int CSongSelectDlg::MatchInitials(std::u16string_view initials, std::u16string_view pattern) {
  const std::u16string upper = Upper(initials.substr(0, std::min<std::size_t>(initials.size(), 255)));
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'?') continue;
    if (i >= upper.size() || upper[i] != pattern[i]) return 0;
  }
  return 1;
}

// Splits the singer text at '/' and needs one whole part to equal the name, ignoring ASCII case.
// "Foo/Bar" matches "bar" but not "ba". An empty name matches an empty part, such as the one in
// "A//B".
int CSongSelectDlg::MatchSinger(std::u16string_view singer, std::u16string_view name) {
  const std::u16string text = Upper(singer);
  const std::u16string wanted = Upper(name);
  std::size_t start = 0;
  for (;;) {
    // When no '/' is left, find gives npos, so end becomes the text size and the last part is
    // compared.
    const std::size_t end = std::min(text.find(u'/', start), text.size());
    if (std::u16string_view(text).substr(start, end - start) == wanted) return 1;
    // Stops only after the last part has been compared.
    if (end >= text.size()) return 0;
    start = end + 1;
  }
}

// Removes every occurrence of the column word and then all spaces. Each operator then reads the
// digits right after it as its value, and AND/OR set how later terms join. For example, "LANG>=2
// AND LANG<5" with word LANG becomes ">=2AND<5", which yields {GreaterEqual, or, 2} then {Less,
// and, 5}. An operator with no digits after it gets 0, and any other unit is skipped.
std::vector<CSongSelectDlg::ConditionTerm> CSongSelectDlg::ParseCondition(std::u16string_view condition,
                                                                          std::u16string_view word) {
  std::u16string rest(condition);
  if (!word.empty()) {
    // The search resumes at the erase position, so an occurrence formed by joining the text around
    // a removed word is also removed.
    for (std::size_t at = rest.find(word); at != std::u16string::npos; at = rest.find(word, at)) {
      rest.erase(at, word.size());
    }
  }
  std::erase(rest, u' ');

  std::vector<ConditionTerm> terms;
  bool conjunction = false;
  std::size_t i = 0;
  auto take = [&](ConditionTerm::Op op, std::size_t length) {
    i += length;
    long value = 0;
    while (i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9') value = value * 10 + (rest[i++] - u'0');
    terms.push_back({op, conjunction, value});
  };
  const std::u16string_view text(rest);
  while (i < text.size()) {
    const std::u16string_view at = text.substr(i);
    // Two-unit operators are tried before one-unit ones, so ">=" is never read as ">" followed by
    // "=".
    if (StartsWith(at, u">=")) take(ConditionTerm::GreaterEqual, 2);
    else if (StartsWith(at, u"<=")) take(ConditionTerm::LessEqual, 2);
    else if (StartsWith(at, u"==")) take(ConditionTerm::Equal, 2);
    else if (StartsWith(at, u"!=") || StartsWith(at, u"<>")) take(ConditionTerm::NotEqual, 2);
    else if (at[0] == u'=') take(ConditionTerm::Equal, 1);
    else if (at[0] == u'>') take(ConditionTerm::Greater, 1);
    else if (at[0] == u'<') take(ConditionTerm::Less, 1);
    else if (StartsWith(at, u"AND")) conjunction = true, i += 3;
    else if (StartsWith(at, u"OR")) conjunction = false, i += 2;
    else ++i;
  }
  return terms;
}

// Folds the terms left to right starting from false: an AND term ANDs its result in and any other
// term ORs it in. For value 3 with the terms above, ">=2" gives true and "AND <5" keeps it true. A
// first term marked AND always yields false, and no terms gives 0.
int CSongSelectDlg::EvalCondition(long value, const std::vector<ConditionTerm>& terms) {
  bool result = false;
  for (const ConditionTerm& t : terms) {
    bool passes = false;
    switch (t.op) {
      case ConditionTerm::Greater: passes = value > t.Value; break;
      case ConditionTerm::GreaterEqual: passes = value >= t.Value; break;
      case ConditionTerm::Less: passes = value < t.Value; break;
      case ConditionTerm::LessEqual: passes = value <= t.Value; break;
      case ConditionTerm::Equal: passes = value == t.Value; break;
      case ConditionTerm::NotEqual: passes = value != t.Value; break;
    }
    result = t.And ? (result && passes) : (result || passes);
  }
  return result ? 1 : 0;
}

// The kind and value are read by SongPasses and are part of the cached filter's key. The text is
// appended to the SQL condition on the queried song path.
void CSongSelectDlg::SetExtraFilter(std::u16string text, int kind, int value) {
  extraFilterText_ = std::move(text);
  extraFilterKind_ = kind;
  extraFilterValue_ = value;
}

// Applies the condition form first: the initials pattern, the singer name, or the one column's
// terms. A column below 0 skips the condition, which is the case for "1". At most one extra filter
// then applies.
bool CSongSelectDlg::SongPasses(const SongView& song, int form, std::u16string_view upper,
                                const std::vector<ConditionTerm>& terms, int column) const {
  if (form == kInitialsCondition) {
    if (!MatchInitials(song.PY, upper)) return false;
  } else if (form == kSingerCondition) {
    if (!MatchSinger(song.Singer, upper)) return false;
  } else if (column >= 0 && !EvalCondition(ColumnValue(song, column), terms)) {
    return false;
  }
  if (extraFilterKind_ == kWordCountPageKind && extraFilterValue_ != 0) {
    // A word-count value of 9 means nine or more words. Any other nonzero value must match
    // exactly.
    return extraFilterValue_ == 9 ? song.WordNum >= 9 : song.WordNum == extraFilterValue_;
  }
  // The extra value is a character. The first PY unit must equal it, or be '?'. A value of 0 or
  // '?' lets every song through.
  if (extraFilterKind_ == kInitialPageKind && extraFilterValue_ != 0 && extraFilterValue_ != u'?') {
    const std::u16string py = Upper(song.PY);
    return !py.empty() && (py[0] == static_cast<char16_t>(extraFilterValue_) || py[0] == u'?');
  }
  return true;
}

// Does nothing when popups_ is null.
void CSongSelectDlg::ShowWrapPopup(std::u16string_view text) {
  if (popups_) popups_->ShowText(text, 1);
}

// Writes "page/pages" into pageCounter_, or "0/0" for an empty list, right-aligned in Rect[2].
// Shadow text is used for big menus and singer pages, and 18-point text otherwise.
void CSongSelectDlg::DrawCounter(const MenuPage& page, int pages, bool singers) {
  pageCounter_ = pages > 0 ? text::Utf8ToUtf16(std::to_string(pageNumber_) + "/" + std::to_string(pages))
                           : std::u16string(u"0/0");
  if (bigMenu_ || singers) {
    DrawShadowText(pageCounter_, page.Rect[2], kFormatRight, kYellow, false);
  } else {
    DrawTextSized(pageCounter_, page.Rect[2], kFormatRight, kYellow, 18, false);
  }
}

// Rect[4] and Rect[5] become page up and page down. Song pages also get Rect[6] and Rect[7] as the
// '0' and '9' keys. MapHotRects runs after the last hot area of the page is pushed.
void CSongSelectDlg::AddPageButtons(const MenuPage& page, bool filterKeys) {
  auto add = [&](const PageRect& r, std::uint8_t key) { hotAreas_.push_back({r.Left, r.Top, r.Right, r.Bottom, key}); };
  add(page.Rect[4], SlotKey(records::KeyPageUp));
  add(page.Rect[5], SlotKey(records::KeyPageDown));
  if (filterKeys) {
    add(page.Rect[6], '0');
    add(page.Rect[7], '9');
  }
  MapHotRects(nullptr);
}

// Chooses one of three row sources. One is the memoized filter over the row cache. Another is a
// full scan of the unconditioned statement filtered in memory. The third is the SQL query itself.
// Then it draws the page of that source, pushing each row's hot area and record in matching order.
void CSongSelectDlg::QuerySongs(MenuPage& page) {
  pageSongs_.clear();
  const SongOrderStatements& statements = SongStatements(other_.SongOrder);
  // An empty condition lists every song.
  const std::u16string condition = page.Sql.empty() ? std::u16string(u"1") : page.Sql;

  // "CSO:" takes initials and "CSI:" takes a singer name, each uppercased after the prefix. Any
  // other text is an SQL condition, trimmed and uppercased.
  int form = kSqlCondition;
  std::u16string upper;
  if (StartsWith(condition, u"CSO:")) {
    form = kInitialsCondition;
    upper = Upper(std::u16string_view(condition).substr(4));
  } else if (StartsWith(condition, u"CSI:")) {
    form = kSingerCondition;
    upper = Upper(std::u16string_view(condition).substr(4));
  } else {
    upper = TrimmedUpper(condition);
  }

  // The in-memory reading of an SQL condition: "1", or exactly one column word.
  int column = -1;
  // Initials and singer forms and the plain "1" can always be filtered in memory.
  bool readable = form != kSqlCondition || upper == u"1";
  std::vector<ConditionTerm> terms;
  // A condition naming two column words, such as "LANG=1 AND TYPE=2", is not readable and goes to
  // the SQL path.
  if (form == kSqlCondition && upper != u"1") {
    int words = 0;
    for (std::size_t c = 0; c < kSongColumns.size(); ++c) {
      if (upper.find(kSongColumns[c]) == std::u16string::npos) continue;
      if (words++ == 0) column = static_cast<int>(c);
    }
    readable = words == 1;
    if (readable) terms = ParseCondition(upper, kSongColumns[static_cast<std::size_t>(column)]);
  }

  CAdoRecordset& rs = songRecordset_;
  std::vector<std::size_t> positions;  // list position -> cache index or row number
  bool fromCache = false;
  bool fromPlainQuery = false;
  long rows = 0;
  // The cached result is rebuilt only when the condition text or either extra-filter setting
  // differs from the one it was built for. Paging through the same list reuses it.
  if (other_.UseMenuBuffer && readable) {
    fromCache = true;
    if (!songFilter_ || songFilter_->Condition != condition || songFilter_->ExtraKind != extraFilterKind_ ||
        songFilter_->ExtraValue != extraFilterValue_) {
      songFilter_ = SongFilterResult{condition, extraFilterKind_, extraFilterValue_, {}};
      for (std::size_t i = 0; i < rowCache_.SongCount(); ++i) {
        if (SongPasses(rowCache_.Song(i), form, upper, terms, column)) {
          songFilter_->Positions.push_back(static_cast<std::uint32_t>(i));
        }
      }
    }
    rows = static_cast<long>(songFilter_->Positions.size());
  } else if (form != kSqlCondition) {
    if (rs.Open(statements.WithoutCondition) == 1) {
      std::size_t row = 0;
      for (; !rs.IsEOF(); rs.MoveNext(), ++row) {
        if (SongPasses(ReadFilterFields(rs).View(), form, upper, {}, -1)) positions.push_back(row);
      }
    }
    rows = static_cast<long>(positions.size());
  } else {
    fromPlainQuery = true;
    // The extra text is appended to the condition before rewriting. If the rewrite fails or the
    // open fails, the recordset is closed and the list has no rows.
    const JetRewrite where = RewriteJetSql(condition + u" " + extraFilterText_);
    if (where && rs.Open(FillStatement(statements.WithCondition, {where.sql, u""})) == 1) {
      // A negative record count is treated as an empty list.
      rows = std::max(0L, rs.GetRecordCount());
    } else {
      rs.Close();
    }
  }

  // Rounds up, so kSongsPerPage + 1 rows make two pages and 0 rows make none.
  const int pages = static_cast<int>((rows + kSongsPerPage - 1) / kSongsPerPage);
  std::u16string_view popup;
  pageNumber_ = WrapPageNumber(pageNumber_, pages, popup);
  if (!popup.empty()) ShowWrapPopup(popup);
  DrawCounter(page, pages, false);

  const PageRect& r1 = page.Rect[0];
  const PageRect& r2 = page.Rect[1];
  // Rect[0] is split into kSongsPerPage equal row bands.
  const int rowHeight = (r1.Bottom - r1.Top) / kSongsPerPage;
  // pageNumber_ counts from 1, so page 2 starts at kSongsPerPage.
  const long first = static_cast<long>(pageNumber_ - 1) * kSongsPerPage;
  bool moved = false;
  for (int k = 0; k < kSongsPerPage && first + k < rows; ++k) {
    const long at = first + k;
    records::SongRecord song;
    if (fromCache) {
      song = ToRecord(rowCache_.Song(songFilter_->Positions[static_cast<std::size_t>(at)]));
    } else if (fromPlainQuery) {
      // Straight to the first row of the page, then on.
      if (!moved) {
        // The queried path jumps once to the page's first row relative to the first bookmark, then
        // steps with MoveNext. Any failure ends the page early.
        if (!rs.Move(at, db::Variant::I4(db::kBookmarkFirst))) break;
        moved = true;
      } else if (!rs.MoveNext()) {
        break;
      }
      if (rs.IsEOF()) break;
      song = ReadRow(rs);
    } else {
      // The scan path jumps to each kept row number in turn.
      if (!rs.Move(static_cast<long>(positions[static_cast<std::size_t>(at)]), db::Variant::I4(db::kBookmarkFirst)) ||
          rs.IsEOF()) {
        break;
      }
      song = ReadRow(rs);
    }
    const int top = r1.Top + k * rowHeight;
    // A song already in the queue is drawn yellow.
    DrawShadowText(song.Name, {r1.Left, top, r1.Right, top + rowHeight}, kFormatLeft,
                   QueueContains(song) ? kYellow : kWhite, true);
    DrawShadowText(song.Singer, {r2.Left, top, r2.Right, top + rowHeight}, kFormatLeft, kBlue, false);
    // Each row's hot area spans both the name and singer columns, and keys '1' upward index
    // pageSongs_ in the same order.
    hotAreas_.push_back({r1.Left, top, r2.Right, top + rowHeight, static_cast<std::uint8_t>('1' + k)});
    pageSongs_.push_back(std::move(song));
  }
  // The cache path never opens the recordset in this call.
  if (!fromCache) rs.Close();
  AddPageButtons(page, true);
}

// Works like QuerySongs, with no singer form and no extra filter. The TYPE column is the only one
// read in memory, and photos are laid out in a grid.
void CSongSelectDlg::QuerySingers(MenuPage& page) {
  pageSingers_.clear();
  const std::u16string condition = page.Sql.empty() ? std::u16string(u"1") : page.Sql;
  const bool initials = StartsWith(condition, u"CSO:");
  const std::u16string upper = initials ? Upper(std::u16string_view(condition).substr(4)) : TrimmedUpper(condition);

  struct Singer {
    std::u16string Name;
    std::int32_t Type = 0;
  };
  std::vector<const CachedSinger*> cached;
  std::vector<Singer> read;  // the page's singers when queried
  bool fromCache = false;
  long rows = 0;
  std::vector<ConditionTerm> terms;
  // Any non-initials condition containing "TYPE" is evaluated in memory from its TYPE terms.
  const bool byType = !initials && upper.find(u"TYPE") != std::u16string::npos;
  if (byType) terms = ParseCondition(upper, u"TYPE");

  CAdoRecordset& rs = songRecordset_;
  std::vector<long> positions;
  // This filter is not memoized. The pointers refer into rowCache_ and are used only within this
  // call.
  if (other_.UseMenuBuffer && (initials || upper == u"1" || byType)) {
    fromCache = true;
    for (const CachedSinger& s : rowCache_.Singers()) {
      // Initials use MatchInitials. Otherwise every singer passes unless TYPE terms are present.
      if (initials ? MatchInitials(s.PY, upper) : (!byType || EvalCondition(s.Type, terms))) cached.push_back(&s);
    }
    rows = static_cast<long>(cached.size());
  } else if (initials) {
    // A typed "CSO:" is no SQL: the table is read in its order and filtered here.
    if (rs.Open(SingerStatementWithoutCondition(other_.SingerListMode, other_.SingerOrder)) == 1) {
      long row = 0;
      for (; !rs.IsEOF(); rs.MoveNext(), ++row) {
        std::u16string py;
        rs.GetText(u"PY", py);
        if (MatchInitials(py, upper)) positions.push_back(row);
      }
    }
    rows = static_cast<long>(positions.size());
  } else {
    const JetRewrite where = RewriteJetSql(condition);
    if (where && rs.Open(FillStatement(SingerStatement(other_.SingerListMode, other_.SingerOrder), {where.sql})) == 1) {
      rows = std::max(0L, rs.GetRecordCount());
    } else {
      rs.Close();
    }
  }

  const int pages = static_cast<int>((rows + kSingersPerPage - 1) / kSingersPerPage);
  std::u16string_view popup;
  pageNumber_ = WrapPageNumber(pageNumber_, pages, popup);
  if (!popup.empty()) ShowWrapPopup(popup);
  DrawCounter(page, pages, true);

  const long first = static_cast<long>(pageNumber_ - 1) * kSingersPerPage;
  for (int k = 0; k < kSingersPerPage && first + k < rows; ++k) {
    Singer singer;
    const long at = first + k;
    if (fromCache) {
      singer = {cached[static_cast<std::size_t>(at)]->Name, cached[static_cast<std::size_t>(at)]->Type};
    } else {
      // Scanned lists map the list position to the kept row number. Queried lists use the position
      // directly.
      const long row = initials ? positions[static_cast<std::size_t>(at)] : at;
      if (!rs.Move(row, db::Variant::I4(db::kBookmarkFirst)) || rs.IsEOF()) break;
      rs.GetText(u"Name", singer.Name);
      rs.GetLong(u"Type", singer.Type);
      // Names read from the table are cut to 32 units.
      singer.Name = Cut(singer.Name, 33);
    }
    read.push_back(std::move(singer));
  }
  if (!fromCache) rs.Close();

  const PageRect& r1 = page.Rect[0];
  // Places four photos per row in cells the size of Rect[0]. Item 5 goes to column 1, row 1, at
  // one cell width plus 5 and one cell height plus 5 from Rect[0]'s corner.
  const int cellWidth = r1.Right - r1.Left;
  const int cellHeight = r1.Bottom - r1.Top;
  const int boxWidth = bigMenu_ ? 110 : 71;
  const int boxHeight = bigMenu_ ? 160 : 104;
  for (std::size_t k = 0; k < read.size(); ++k) {
    const int column = static_cast<int>(k % 4);
    const int row = static_cast<int>(k / 4);
    const int x = r1.Left + cellWidth * column + 5;
    const int y = r1.Top + cellHeight * row + 5;
    const PageRect box{x, y, x + boxWidth, y + boxHeight};
    QImage photo;
    const std::filesystem::path file = LoadSingerPhoto(read[k].Name, read[k].Type);
    // A photo that fails to load is skipped, but its hot area and name are still added.
    if (photo.load(QString::fromStdString(file.string()))) AddPicture(photo, box, *target_);
    // The hot area reaches 2 pixels past the photo box on each side.
    hotAreas_.push_back({box.Left - 2, box.Top - 2, box.Right + 2, box.Bottom + 2, static_cast<std::uint8_t>('1' + k)});
    if (bigMenu_) {
      DrawTextSized(read[k].Name, {box.Right + 15, y + 32, box.Right + 50, box.Bottom}, kFormatWrapped, kYellow, 32,
                    true);
    } else {
      DrawTextSized(read[k].Name, {box.Right + 9, y + 18, box.Right + 34, box.Bottom}, kFormatWrapped, kYellow, 22,
                    true);
    }
    // pageSingers_[k] is the singer selected by key '1' + k.
    pageSingers_.push_back(read[k].Name);
  }
  AddPageButtons(page, false);
}

// Looks for "<name>.jpg" in the program's Singer folder, ignoring case. Failing that, it picks a
// fallback by type: 6 uses H_NULL, 1, 3 and 5 use G_NULL, and all others use B_NULL. The fallback
// path is returned even when no such file is found.
std::filesystem::path CSongSelectDlg::LoadSingerPhoto(std::u16string_view name, int type) const {
  const std::filesystem::path folder = std::filesystem::path(system::ProgramFolder()) / "Singer";
  auto existing = [](const std::filesystem::path& file) {
    const std::filesystem::path found = system::FindIgnoringCase(file);
    return found.empty() ? std::filesystem::path() : found;
  };
  // A name that could leave the photo folder never names a file.
  const bool safe = !name.empty() && name.find(u'/') == std::u16string_view::npos &&
                    name.find(u'\\') == std::u16string_view::npos && name.find(u"..") == std::u16string_view::npos;
  if (safe) {
    if (std::filesystem::path own = existing(folder / (text::Utf16ToUtf8(name) + ".jpg")); !own.empty()) return own;
  }
  const char* fallback = type == 6 ? "H_NULL.jpg" : (type == 1 || type == 3 || type == 5) ? "G_NULL.jpg" : "B_NULL.jpg";
  const std::filesystem::path file = folder / fallback;
  const std::filesystem::path found = existing(file);
  return found.empty() ? file : found;
}

}  // namespace zr::player
