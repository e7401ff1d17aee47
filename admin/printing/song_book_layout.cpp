/*
 * Lays out a song book from the rows of a sorted song query without touching a printer. Prepare,
 * or Begin then AddSong for each row in query order then Finish, builds two tables. The line table
 * holds song, heading, blank and empty entries and is cut into pages of EntriesPerPage entries.
 * The contents table holds one entry per group with its text and the song page where the group
 * starts. Finish turns both tables into page counts, and PageOps reads all of this to produce one
 * page's frames, texts, lines and logo in device pixels through PageBuilder. Contents pages come
 * first, then song pages.
 */
#include "admin/printing/song_book_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/db/record_binding.h"
#include "platform/system/message_box.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/song_codes.h"
#include "shared/records/song_list_record.h"

namespace zr::admin {
namespace {

// Layout lengths in units of 1/24.5 inch.
constexpr double kLeft = 8;          // x0
constexpr double kTableWidth = 186;  // W
constexpr double kRowHeight = 8;     // b
constexpr double kPageColumn = 150;  // C: the contents table's text column
constexpr double kIdWidth = 15;      // s
constexpr double kNameWidth = 49;    // n
constexpr double kSingerWidth = 28;  // g
// The title box's top; PageOps starts the page body at twice this value converted to pixels.
constexpr double kTitleTop = 5;
constexpr double kTitleHeight = 10;
constexpr double kBottomMargin = 1;

// The ORDER BY texts of the sort kinds, for the first row and for rows two and three; names in
// pinyin order, as the lists sort them.
struct SortSql {
  const char16_t* first;
  const char16_t* further;
};
// Indexed directly by BookSortKey value, so the rows must stay in the enum's order; the empty
// first row keeps kSortNone's slot.
constexpr std::array<SortSql, 9> kSortSql{{
    {u"", u""},
    {u" order by SongID", u",SongID"},
    {u" order by Name collate PINYIN", u",Name collate PINYIN"},
    {u" order by Singer collate PINYIN", u",Singer collate PINYIN"},
    {u" order by Lang", u",Lang"},
    {u" order by Type", u",Type"},
    {u" order by WordNum", u",WordNum"},
    {u" order by PY", u",PY"},
    {u" order by DBCount DESC", u",DBCount DESC"},
}};

// Accepts kSortSongId through kSortRequests, so kSortNone and anything outside the enum are
// rejected.
bool ValidKind(int kind) { return kind >= kSortSongId && kind <= kSortRequests; }
// Singer, language, type, word count and pinyin are the kinds whose GroupText is shared by many
// songs; ID, name and request order make no groups.
bool GroupingKind(int kind) { return kind >= kSortSinger && kind <= kSortPinyin; }

template <std::size_t N>
void CopyText(std::array<char16_t, N>& buffer, std::u16string_view text) {
  // Keeps at most N-1 UTF-16 units, and the fill zeroes the rest, so the buffer always ends in a
  // terminator. A 70-unit title in a 64-unit field keeps 63.
  const std::size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.begin(), n, buffer.begin());
  std::fill(buffer.begin() + n, buffer.end(), u'\0');
}

// Widens each byte to one UTF-16 unit, which is only right for ASCII such as the digits from
// std::to_string.
std::u16string AsciiText(const std::string& text) { return {text.begin(), text.end()}; }

// "第%d/%d页".
std::u16string PageNumberText(int page, int pages) {
  // For example, page 3 of 12 gives "第3/12页".
  return u"第" + AsciiText(std::to_string(page)) + u"/" + AsciiText(std::to_string(pages)) + u"页";
}

// "%3d".
std::u16string PaddedNumber(int value) {
  std::u16string digits = AsciiText(std::to_string(value));
  // Left-pads with spaces to three characters, so 7 becomes "  7"; numbers of three or more digits
  // are left unchanged.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), u' ');
  return digits;
}

// Collects one page's DrawOps, converting layout units to pixels with the horizontal or vertical
// dpi of the device. Take moves the list out.
class PageBuilder {
 public:
  explicit PageBuilder(const DeviceMetrics& metrics) : metrics_(metrics) {}

  int X(double units) const { return UnitsToPixels(units, metrics_.dpiX); }
  int Y(double units) const { return UnitsToPixels(units, metrics_.dpiY); }

  void Frame(int x, int y, int width, int height) {
    ops_.push_back({DrawOp::kFrame, {x, y, width, height}, {}, DrawOp::kCentre, DrawOp::kBody});
  }
  void Text(int x, int y, int width, int height, std::u16string_view text, DrawOp::Align align,
            DrawOp::Font font = DrawOp::kBody) {
    ops_.push_back({DrawOp::kText, {x, y, width, height}, std::u16string(text), align, font});
  }
  void Line(int x1, int y1, int x2, int y2) {
    // The line's end is stored as an offset from its start in width and height, which may be
    // negative.
    ops_.push_back({DrawOp::kLine, {x1, y1, x2 - x1, y2 - y1}, {}, DrawOp::kCentre, DrawOp::kBody});
  }
  void Logo(int x, int y, int width, int height) {
    ops_.push_back({DrawOp::kLogo, {x, y, width, height}, {}, DrawOp::kCentre, DrawOp::kBody});
  }
  std::vector<DrawOp> Take() { return std::move(ops_); }

 private:
  DeviceMetrics metrics_;
  std::vector<DrawOp> ops_;
};

}  // namespace

int UnitsToPixels(double units, int dpi) {
  // For example, 186 units at 300 dpi is 186 × 300 / 24.5 = 2277.55, which rounds to 2278 pixels.
  return static_cast<int>(std::lround(units * dpi / 24.5));
}

// An invalid first key falls back to SongID, and invalid second or third keys add nothing. Keys
// {4, 6, 0} give "select * from Song  order by Lang,WordNum".
std::u16string CSongBookLayout::BuildQuery(const std::array<int, 3>& keys) {
  std::u16string sql = u"select * from Song ";
  sql += ValidKind(keys[0]) ? kSortSql[keys[0]].first : kSortSql[kSortSongId].first;
  for (int row = 1; row < 3; ++row) {
    if (ValidKind(keys[row])) sql += kSortSql[keys[row]].further;
  }
  return sql;
}

std::u16string CSongBookLayout::GroupText(int kind, const records::SongListRecord& song) {
  switch (kind) {
    case kSortSinger:
      return std::u16string(records::BufferText(song.Singer));
    case kSortLanguage:
      return std::u16string(records::LanguageName(song.Lang));
    case kSortType:
      return std::u16string(records::SongTypeName(song.Type));
    case kSortWordCount:
      // WordNum 4 gives "4字歌"; 9 or more gives "9字以上".
      return song.WordNum < 9 ? AsciiText(std::to_string(song.WordNum)) + u"字歌" : u"9字以上";
    case kSortPinyin:
      // Uses the first character of PY, so songs are grouped by their first initial; an empty PY
      // gives an empty text.
      return song.PY[0] == u'\0' ? std::u16string() : std::u16string(1, song.PY[0]) + u"字头";
    default:
      return {};
  }
}

// previous_ and first_ are left alone here; Begin sets first_, which makes the next song open a
// group whatever previous_ holds.
void CSongBookLayout::Clear() {
  lines_.clear();
  lines_.shrink_to_fit();
  contents_.clear();
  contents_.shrink_to_fit();
  songPages_ = 0;
  contentsPages_ = 0;
  headings_ = false;
  entriesPerPage_ = kEntriesPerPage;
}

bool CSongBookLayout::Prepare(CAdoRecordset& recordset, const PrintOptions& options) {
  Clear();
  // Clear runs first, so on failure the tables are empty and LastPage is 0.
  const bool opened = recordset.Open(BuildQuery(options.keys)) == 1;
  if (!opened || recordset.IsEOF()) {
    recordset.Close();
    system::ShowMessageBox(u"对不起，没有歌曲资料，不能打印！", u"错误", system::kMbIconWarning);
    return false;
  }
  records::SongListRecord song;
  db::RecordBinding binding;
  song.Bind(binding);
  recordset.BindRecord(binding);
  const long rows = recordset.GetRecordCount();
  // Reserves room only when the count is positive, with 64 extra slots for headings and padding
  // entries.
  if (rows > 0) lines_.reserve(static_cast<std::size_t>(rows) + 64);
  Begin(options);
  // AddSong reads `song`, which the binding above ties to the recordset's current row.
  for (; !recordset.IsEOF(); recordset.MoveNext()) AddSong(song);
  recordset.Close();
  Finish();
  return true;
}

void CSongBookLayout::Begin(const PrintOptions& options) {
  Clear();
  options_ = options;
  // An invalid first or second key becomes SongID and an invalid third becomes none. With keys {4,
  // 0, 0} the second row's GroupText is then empty, so each heading is the language text followed
  // by "-".
  if (!ValidKind(options_.keys[0])) options_.keys[0] = kSortSongId;
  if (!ValidKind(options_.keys[1])) options_.keys[1] = kSortSongId;
  if (!ValidKind(options_.keys[2])) options_.keys[2] = kSortNone;
  // Only a first key that makes groups gives headings.
  headings_ = options_.headings && GroupingKind(options_.keys[0]);
  // When each page's top carries the group heading, a page holds one entry fewer.
  entriesPerPage_ =
      headings_ && options_.headingEveryPage ? kEntriesPerPageWithHeading : kEntriesPerPage;
  first_ = true;
}

void CSongBookLayout::AddGroupLines(const std::u16string& headingText) {
  const auto e = static_cast<std::size_t>(entriesPerPage_);
  if (headings_ && options_.groupPerPage) {
    PrintLine blank;
    blank.kind = PrintLine::kBlank;
    blank.group = GroupCount() - 1;
    while (lines_.size() % e != 0) lines_.push_back(blank);
  }
  std::size_t firstLine = lines_.size();
  if (headings_ && !options_.headingEveryPage) {
    // Keeps headings on even indices. Entries pair into left and right cells of one row, so an odd
    // position would split the row; an empty entry fills the right cell.
    if (lines_.size() % 2 != 0) lines_.push_back(PrintLine{});
    firstLine = lines_.size();
    PrintLine heading;
    heading.kind = PrintLine::kHeading;
    heading.group = GroupCount();
    CopyText(heading.text, headingText);
    lines_.push_back(heading);
    lines_.push_back(PrintLine{});
  }
  PrintContentsEntry entry;
  CopyText(entry.text, headingText);
  // firstLine is the heading's index when headings are inline, otherwise the group's first song.
  entry.page = static_cast<std::int32_t>(firstLine / e + 1);
  contents_.push_back(entry);
}

void CSongBookLayout::AddSong(const records::SongListRecord& song) {
  // Only a grouping first key opens groups. Otherwise contents_ stays empty and each song's group
  // is -1.
  if (GroupingKind(options_.keys[0])) {
    std::array<std::u16string, 3> texts{GroupText(options_.keys[0], song),
                                        GroupText(options_.keys[1], song),
                                        std::u16string()};
    const bool third = options_.keys[2] != kSortNone;
    if (third) texts[2] = GroupText(options_.keys[2], song);
    // The first song always opens a group, whatever its texts.
    const bool changed = first_ || texts[0] != previous_[0] || texts[1] != previous_[1] ||
                         (third && texts[2] != previous_[2]);
    if (changed) {
      // Yields "A-B", or "A-B-C" with a third key.
      std::u16string heading = texts[0] + u"-" + texts[1];
      if (third) heading += u"-" + texts[2];
      AddGroupLines(heading);
      previous_ = std::move(texts);
    }
  }
  first_ = false;
  PrintLine line;
  line.kind = PrintLine::kSong;
  line.group = GroupCount() - 1;
  CopyText(line.SongID, records::BufferText(song.SongID));
  CopyText(line.text, records::BufferText(song.Name));
  CopyText(line.Singer, records::BufferText(song.Singer));
  lines_.push_back(line);
}

void CSongBookLayout::Finish() {
  const auto pages = [](std::size_t count, int per) {
    // Ceiling division: 117 lines at 58 per page give 3 pages, 30 contents entries at 29 per page
    // give 2, and no entries give 0.
    return static_cast<int>((count + static_cast<std::size_t>(per) - 1) / static_cast<std::size_t>(per));
  };
  songPages_ = pages(lines_.size(), entriesPerPage_);
  contentsPages_ = options_.contents ? pages(contents_.size(), kContentsPerPage) : 0;
}

// Pages 1 to ContentsPages are contents pages and the rest are song pages. A page outside 1 to
// LastPage gets only the title and the footer.
std::vector<DrawOp> CSongBookLayout::PageOps(int page, const DeviceMetrics& metrics,
                                             std::u16string_view webSite, int logoWidth,
                                             int logoHeight) const {
  PageBuilder out(metrics);
  const int x0 = out.X(kLeft);
  const int W = out.X(kTableWidth);
  const int b = out.Y(kRowHeight);

  out.Text(x0, out.Y(kTitleTop), W, out.Y(kTitleHeight), options_.venueName, DrawOp::kCentre,
           DrawOp::kTitle);
  int y = 2 * out.Y(kTitleTop);
  std::u16string pageText;

  if (options_.contents && page >= 1 && page <= contentsPages_) {
    const int C = out.X(kPageColumn);
    y += b;
    // Frames are one pixel wider or taller than their cells, and the painter draws each frame
    // inside its box. The extra pixel puts a cell's right and bottom edges on its neighbour's left
    // and top edges.
    out.Frame(x0, y, W, b + 1);
    out.Text(x0, y, W, b, u"歌单目录", DrawOp::kCentre);
    y += b;
    out.Frame(x0, y, C + 1, b + 1);
    out.Text(x0, y, W, b, u"类   别", DrawOp::kCentre);
    out.Frame(x0 + C, y, W - C, b + 1);
    out.Text(x0 + C, y, W - C, b, u"页码", DrawOp::kCentre);
    // Contents page 2 shows entries 29 to 57.
    const std::size_t begin = static_cast<std::size_t>(page - 1) * kContentsPerPage;
    const std::size_t end = std::min(begin + kContentsPerPage, contents_.size());
    for (std::size_t i = begin; i < end; ++i) {
      y += b;
      out.Frame(x0, y, C + 1, b + 1);
      out.Text(x0 + 10, y, C - 10, b, records::BufferText(contents_[i].text), DrawOp::kLeft);
      out.Frame(x0 + C, y, W - C, b + 1);
      out.Text(x0 + C + 10, y, W - C - 20, b, PaddedNumber(contents_[i].page), DrawOp::kCentre);
    }
    if (options_.pageNumbers) pageText = PageNumberText(page, contentsPages_);
  } else if (page > contentsPages_ && page <= LastPage()) {
    // d is the 1-based song page; its entries start at (d-1) × entriesPerPage_.
    const int d = page - contentsPages_;
    const std::size_t e = static_cast<std::size_t>(entriesPerPage_);
    const std::size_t begin = static_cast<std::size_t>(d - 1) * e;
    const std::size_t end = std::min(begin + e, lines_.size());

    if (headings_ && options_.headingEveryPage) {
      out.Frame(x0, y + b, W + 1, b + 1);
      // Shows the group of the page's first entry; an empty page or a group of -1 gets the box
      // without text.
      const std::int32_t group = begin < end ? lines_[begin].group : -1;
      if (group >= 0 && group < GroupCount()) {
        out.Text(x0, y + b, W + 1, b + 1, records::BufferText(contents_[group].text),
                 DrawOp::kCentre);
      }
      y += 2 * b;
    } else {
      y += b;
    }

    const int s = out.X(kIdWidth);
    const int n = out.X(kNameWidth);
    const int g = out.X(kSingerWidth);
    // Cell positions of the left half and, mirrored from the right edge, of the right half.
    const int leftId = x0, leftName = x0 + s, leftSinger = x0 + s + n;
    // The right half mirrors the left, with the singer at the outer edge. At 300 dpi, s = 184, n =
    // 600 and g = 343, so each half is 1127 pixels wide in a 2278-pixel table, leaving a 24-pixel
    // gap that only the row's outer frame spans.
    const int rightSinger = x0 + W - g, rightName = x0 + W - g - n, rightId = x0 + W - g - n - s;

    out.Frame(x0, y, W + 1, b + 1);
    const auto header = [&](int x, int width, std::u16string_view text) {
      out.Frame(x, y, width + 1, b + 1);
      out.Text(x, y, width, b, text, DrawOp::kCentre);
    };
    header(leftId, s, u"编 号");
    header(leftName, n, u"歌曲名称");
    header(leftSinger, g, u"歌 手");
    header(rightSinger, g, u"歌 手");
    header(rightName, n, u"歌曲名称");
    header(rightId, s, u"编 号");

    // Entries alternate between halves, and y advances only when a left entry starts a new row.
    bool nextOnLeft = true;
    for (std::size_t i = begin; i < end; ++i) {
      const PrintLine& line = lines_[i];
      // Blank entries use up slots but draw nothing, so the rest of a padded page stays empty.
      if (line.kind == PrintLine::kBlank) continue;
      if (line.kind == PrintLine::kHeading) {
        y += b;
        out.Frame(x0, y, W + 1, b + 1);
        out.Text(x0, y, W + 1, b + 1, records::BufferText(line.text), DrawOp::kCentre);
        // The heading is on an even index and a page then holds 58 entries, so its partner is
        // always on the same page. Skipping the partner gives the heading a full row, and the next
        // song starts on the left.
        ++i;  // the heading's empty partner entry
        nextOnLeft = true;
        continue;
      }
      const auto id = records::BufferText(line.SongID);
      const auto title = records::BufferText(line.text);
      const auto singer = records::BufferText(line.Singer);
      if (nextOnLeft) {
        y += b;
        out.Frame(leftId, y, s + 1, b + 1);
        out.Text(leftId, y, s, b, id, DrawOp::kCentre);
        out.Frame(leftName, y, n + 1, b + 1);
        out.Text(leftName + 10, y, n - 20, b, title, DrawOp::kLeft);
        out.Frame(leftSinger, y, g + 1, b + 1);
        out.Text(leftSinger + 5, y, g - 10, b, singer, DrawOp::kCentre);
      } else {
        out.Frame(rightSinger, y, g + 1, b + 1);
        out.Text(rightSinger, y, g, b, singer, DrawOp::kCentre);
        out.Frame(rightName, y, n + 1, b + 1);
        out.Text(rightName + 10, y, n - 20, b, title, DrawOp::kLeft);
        out.Frame(rightId, y, s + 1, b + 1);
        out.Text(rightId + 5, y, s - 10, b, id, DrawOp::kCentre);
      }
      nextOnLeft = !nextOnLeft;
    }
    // After an odd number of songs, empty frames close the right half of the last row.
    if (!nextOnLeft) {
      out.Frame(rightSinger, y, g + 1, b + 1);
      out.Frame(rightName, y, n + 1, b + 1);
      out.Frame(rightId, y, s + 1, b + 1);
    }
    out.Line(x0, y + b, x0 + W, y + b);
    if (options_.pageNumbers) pageText = PageNumberText(d, songPages_);
  }

  // The footer row sits one row height above the bottom margin.
  const int f = metrics.pageHeight - out.Y(kBottomMargin) - b;
  if (!pageText.empty()) out.Text(x0, f, W, b, pageText, DrawOp::kCentre);
  if (logoWidth > 0 && logoHeight > 0) {
    // The bitmap's pixels are scaled by 0.2 units each. A 200 × 60 logo becomes 40 × 12 units,
    // which is 490 × 147 pixels at 300 dpi, placed 5 pixels above the footer row. The page number
    // is centred and the web address right-aligned in the same footer box.
    out.Logo(x0, f - 5, out.X(logoWidth * kLogoUnitsPerPixel), out.Y(logoHeight * kLogoUnitsPerPixel));
  }
  if (!webSite.empty()) out.Text(x0, f, W, b, webSite, DrawOp::kRight);
  return out.Take();
}

}  // namespace zr::admin
