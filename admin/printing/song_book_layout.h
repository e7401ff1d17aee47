// The song book's layout: the query for the chosen sort keys, the line table (songs, group
// headings, blank and empty cells) and the contents table, the page counts, and for each page the
// list of frames, texts and lines to draw, in device pixels. No printer or window is involved, so
// tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr {
class CAdoRecordset;
}

namespace zr::records {
struct SongListRecord;
}

namespace zr::admin {

/// The sort keys of the three rows of the dialog, in the order of its radio buttons.
enum BookSortKey : int {
  kSortNone = 0,
  kSortSongId = 1,
  kSortName = 2,
  kSortSinger = 3,
  kSortLanguage = 4,
  kSortType = 5,
  kSortWordCount = 6,
  kSortPinyin = 7,
  kSortRequests = 8,
};

/// What the song-book dialog asks for.
struct PrintOptions {
  std::u16string venueName;
  bool contents = true;          // contents pages before the songs
  bool headings = true;          // group headings
  bool headingEveryPage = true;  // the group's heading at the top of every page
  bool groupPerPage = true;      // each group starts on a new page
  bool pageNumbers = true;
  /// The kinds of rows one to three; kSortNone where nothing is chosen.
  std::array<int, 3> keys{kSortLanguage, kSortWordCount, kSortNone};
};

/// One entry of the line table. An all-zero entry draws as an empty song cell; a heading is
/// followed by one all-zero entry that it uses up when drawn.
struct PrintLine {
  enum Kind : std::int32_t { kBlank = -1, kSong = 0, kHeading = 1 };
  std::int32_t kind = kSong;
  std::int32_t group = 0;  // index into the contents table; -1 before the first group
  std::array<char16_t, 16> SongID{};
  std::array<char16_t, 64> text{};  // the title, or the heading's text
  std::array<char16_t, 32> Singer{};
};

/// One entry of the contents table: a group's text and the song page its first line is on.
struct PrintContentsEntry {
  std::array<char16_t, 64> text{};
  std::int32_t page = 0;
};

/// The resolution and printable height of the device a page is drawn for.
struct DeviceMetrics {
  int dpiX = 0;
  int dpiY = 0;
  int pageHeight = 0;  // printable area, device pixels
};

/// A rectangle in device pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

/// One drawing step of a page.
struct DrawOp {
  enum Kind { kFrame, kText, kLine, kLogo };
  enum Align { kLeft, kCentre, kRight };
  enum Font { kBody, kTitle };
  Kind kind = kFrame;
  /// Frame and text: the box. Line: from (x, y) to (x + width, y + height). Logo: the target box.
  PixelRect rect;
  std::u16string text;
  Align align = kCentre;
  Font font = kBody;
};

class CSongBookLayout {
 public:
  /// Entries on a contents page.
  static constexpr int kContentsPerPage = 29;
  /// Entries on a song page: 58, or 57 when every page carries its group's heading.
  static constexpr int kEntriesPerPage = 58;
  static constexpr int kEntriesPerPageWithHeading = 57;
  /// The footer's logo is drawn at this many layout units per bitmap pixel.
  static constexpr double kLogoUnitsPerPixel = 0.2;

  /// The query of the sort keys: "select * from Song " with the ORDER BY of each chosen row.
  static std::u16string BuildQuery(const std::array<int, 3>& keys);
  /// The group text a song gives for a sort kind (empty for kinds without groups).
  static std::u16string GroupText(int kind, const records::SongListRecord& song);

  /// Runs the query on `recordset` and lays out its rows. With a failed query or no rows shows
  /// the "no songs" message and leaves the tables empty; false then.
  bool Prepare(CAdoRecordset& recordset, const PrintOptions& options);

  /// Starts a new layout; the songs follow through AddSong, in the query's order.
  void Begin(const PrintOptions& options);
  /// Lays out the next song.
  void AddSong(const records::SongListRecord& song);
  /// Works out the page counts once the last song is added.
  void Finish();

  /// Empties the tables and counts.
  void Clear();

  const std::vector<PrintLine>& Lines() const { return lines_; }
  const std::vector<PrintContentsEntry>& Contents() const { return contents_; }
  const PrintOptions& Options() const { return options_; }
  /// The options as this layout applies them (headings off when the first key makes no groups).
  bool HeadingsOn() const { return headings_; }
  /// Entries on one song page for this layout.
  int EntriesPerPage() const { return entriesPerPage_; }
  int SongPages() const { return songPages_; }
  int ContentsPages() const { return contentsPages_; }
  int GroupCount() const { return static_cast<int>(contents_.size()); }
  /// The job's last page (contents pages, then song pages); 0 when nothing is laid out.
  int LastPage() const { return contentsPages_ + songPages_; }

  /// What page `page` (1-based, contents pages first) draws on a device of `metrics`, with the
  /// footer's web address and a logo of the given bitmap size.
  std::vector<DrawOp> PageOps(int page, const DeviceMetrics& metrics, std::u16string_view webSite,
                              int logoWidth, int logoHeight) const;

 private:
  void AddGroupLines(const std::u16string& headingText);

  PrintOptions options_;
  bool headings_ = false;
  int entriesPerPage_ = kEntriesPerPage;
  std::vector<PrintLine> lines_;
  std::vector<PrintContentsEntry> contents_;
  std::array<std::u16string, 3> previous_;
  bool first_ = true;
  int songPages_ = 0;
  int contentsPages_ = 0;
};

/// Device pixels of a length in layout units (1/24.5 inch) at `dpi`, to the nearest pixel.
int UnitsToPixels(double units, int dpi);

}  // namespace zr::admin
