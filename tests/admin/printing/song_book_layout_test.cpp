/*
 * Checks the song-book layout with no printer involved: how songs fall into groups, pages and
 * contents entries under each set of options. It also checks the group text and query each sort
 * key yields, the rounding of units to pixels, and the draw operations a page yields at 600 dpi.
 * Most tests build songs in memory and feed them through Begin, AddSong and Finish in that order.
 * The last test instead prepares from a venue database through the sort query. Group turns compact
 * case tables into songs, and Page sorts a page's operations by kind for lookup.
 */
#include "admin/printing/song_book_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/song_list_record.h"

namespace zr::admin {
namespace {

using records::SongListRecord;

template <std::size_t N>
void Put(std::array<char16_t, N>& buffer, std::u16string_view text) {
  // Zero-fills the whole buffer, then copies at most N - 1 characters, so the last slot stays a
  // terminator and longer text is cut.
  std::fill(buffer.begin(), buffer.end(), u'\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), buffer.begin());
}

SongListRecord Song(int number, int lang, int words, std::u16string_view singer = u"歌手",
                    std::u16string_view py = u"A") {
  // ID is 100000 + number and the name is "歌" followed by the number; every song built here has
  // type 1.
  SongListRecord song;
  Put(song.SongID, text::Utf8ToUtf16(std::to_string(100000 + number)));
  Put(song.Name, u"歌" + text::Utf8ToUtf16(std::to_string(number)));
  Put(song.Singer, singer);
  Put(song.PY, py);
  song.Lang = lang;
  song.WordNum = words;
  song.Type = 1;
  return song;
}

// A group: `count` songs of one language and word count.
struct Group {
  int lang;
  int words;
  int count;
};

std::vector<SongListRecord> Songs(const std::vector<Group>& groups) {
  std::vector<SongListRecord> songs;
  for (const Group& g : groups) {
    // Songs are numbered by their running position over all groups, so IDs and names rise in
    // order; e.g. groups {0,2,2} and {0,3,1} give 歌0, 歌1, then 歌2.
    for (int i = 0; i < g.count; ++i) songs.push_back(Song(static_cast<int>(songs.size()), g.lang, g.words));
  }
  return songs;
}

CSongBookLayout Layout(const PrintOptions& options, const std::vector<SongListRecord>& songs) {
  CSongBookLayout layout;
  // Begin with the options, each song in order, then Finish, which is the sequence every in-memory
  // test relies on.
  layout.Begin(options);
  for (const auto& song : songs) layout.AddSong(song);
  layout.Finish();
  return layout;
}

std::string Utf8(std::u16string_view text) { return text::Utf16ToUtf8(text); }

std::vector<std::string> ContentsTexts(const CSongBookLayout& layout) {
  std::vector<std::string> texts;
  for (const auto& entry : layout.Contents()) texts.push_back(Utf8(records::BufferText(entry.text)));
  return texts;
}
std::vector<int> ContentsPages(const CSongBookLayout& layout) {
  std::vector<int> pages;
  for (const auto& entry : layout.Contents()) pages.push_back(entry.page);
  return pages;
}
std::vector<int> Kinds(const CSongBookLayout& layout) {
  std::vector<int> kinds;
  for (const auto& line : layout.Lines()) kinds.push_back(line.kind);
  return kinds;
}

std::vector<std::string> PageTexts(const std::vector<DrawOp>& ops) {
  std::vector<std::string> texts;
  for (const auto& op : ops) {
    // Only text operations count, kept in drawing order.
    if (op.kind == DrawOp::kText) texts.push_back(Utf8(op.text));
  }
  return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

PrintOptions Options(bool contents, bool headings, bool everyPage, bool perPage,
                     std::array<int, 3> keys = {kSortLanguage, kSortWordCount, kSortNone}) {
  PrintOptions options;
  options.venueName = u"测试歌厅";
  options.contents = contents;
  options.headings = headings;
  options.headingEveryPage = everyPage;
  options.groupPerPage = perPage;
  options.keys = keys;
  return options;
}

// An A4 page at 600 dpi; the footer test below measures its footer up from the third value, 6814.
constexpr DeviceMetrics kA4At600{600, 600, 6814};

TEST(SongBookLayoutTest, PagesGroupsAndContentsFollowTheOptions) {
  struct Case {
    const char* name;
    PrintOptions options;
    std::vector<Group> groups;
    int entriesPerPage;
    int songPages;
    int contentsPages;
    std::vector<std::string> contents;
    std::vector<int> contentsPage;
  };
  // With the default options, 57 entries fit a page when a heading row tops each page, and 58
  // otherwise. For example, 58 songs at 57 a page need 2 song pages. Groups of 3, 60 and 1 songs
  // start on song pages 1, 2 and 4, since the 60 take pages 2 and 3. Contents page numbers count
  // song pages only.
  const std::vector<Case> cases = {
      {"defaults: one full page", PrintOptions{}, {{0, 2, 57}}, 57, 1, 1, {"国语-2字歌"}, {1}},
      {"defaults: one song more takes a page", PrintOptions{}, {{0, 2, 58}}, 57, 2, 1, {"国语-2字歌"}, {1}},
      {"defaults: each group on its own pages",
       PrintOptions{}, {{0, 2, 3}, {0, 4, 60}, {1, 9, 1}}, 57, 4, 1,
       {"国语-2字歌", "国语-4字歌", "粤语-9字以上"}, {1, 2, 4}},
      {"headings off: a group starting a page lists that page",
       Options(true, false, false, false), {{0, 2, 58}, {3, 2, 1}}, 58, 2, 1,
       {"国语-2字歌", "英语-2字歌"}, {1, 2}},
      {"headings off: a group in mid-page",
       Options(true, false, false, false), {{0, 2, 57}, {3, 2, 2}}, 58, 2, 1,
       {"国语-2字歌", "英语-2字歌"}, {1, 1}},
      // 2 heading lines + 55 songs + 1 alignment entry fill page 1; the next heading opens page 2.
      {"inline headings: the heading's page",
       Options(true, true, false, false), {{0, 2, 55}, {0, 3, 1}}, 58, 2, 1,
       {"国语-2字歌", "国语-3字歌"}, {1, 2}},
      {"no contents option", Options(false, true, true, true), {{0, 2, 3}, {0, 3, 3}}, 57, 2, 0,
       {"国语-2字歌", "国语-3字歌"}, {1, 2}},
      {"song number first: no groups",
       Options(true, true, true, true, {kSortSongId, kSortWordCount, kSortNone}),
       {{0, 2, 3}, {1, 3, 3}}, 58, 1, 0, {}, {}},
      {"requests first: no groups",
       Options(true, true, false, true, {kSortRequests, kSortLanguage, kSortNone}),
       {{0, 2, 3}, {1, 3, 3}}, 58, 1, 0, {}, {}},
      {"second key without group text", Options(true, true, false, false, {kSortLanguage, kSortName, kSortNone}),
       {{0, 2, 2}, {0, 3, 2}, {2, 3, 1}}, 58, 1, 1, {"国语-", "台语-"}, {1, 1}},
      {"third key", Options(true, true, false, false, {kSortLanguage, kSortType, kSortWordCount}),
       {{0, 2, 1}, {0, 3, 1}}, 58, 1, 1, {"国语-流行-2字歌", "国语-流行-3字歌"}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CSongBookLayout layout = Layout(c.options, Songs(c.groups));
    EXPECT_EQ(layout.EntriesPerPage(), c.entriesPerPage);
    EXPECT_EQ(layout.SongPages(), c.songPages);
    EXPECT_EQ(layout.ContentsPages(), c.contentsPages);
    // The job's last page is always the song pages plus the contents pages.
    EXPECT_EQ(layout.LastPage(), c.songPages + c.contentsPages);
    EXPECT_EQ(ContentsTexts(layout), c.contents);
    EXPECT_EQ(ContentsPages(layout), c.contentsPage);
  }
}

TEST(SongBookLayoutTest, SongNumberFirstMakesNoHeadingsWhateverTheOptions) {
  const CSongBookLayout layout =
      Layout(Options(true, true, true, true, {kSortSongId, kSortLanguage, kSortWordCount}),
             Songs({{0, 2, 3}, {1, 3, 3}}));
  EXPECT_FALSE(layout.HeadingsOn());
  EXPECT_EQ(Kinds(layout), std::vector<int>(6, PrintLine::kSong));
  for (const auto& line : layout.Lines()) EXPECT_EQ(line.group, -1);
  // The only page is a song page: no contents table, no per-page heading row.
  const auto texts = PageTexts(layout.PageOps(1, kA4At600, {}, 0, 0));
  EXPECT_FALSE(Has(texts, "歌单目录"));
  // The column caption is the second text drawn, so no heading text comes before the columns.
  EXPECT_EQ(texts[1], "编 号");
}

TEST(SongBookLayoutTest, InlineHeadingsStartOnAFullRow) {
  // Three songs leave the row half full: one empty cell, then the heading and its partner.
  const CSongBookLayout layout =
      Layout(Options(true, true, false, false), Songs({{0, 2, 3}, {0, 3, 1}}));
  const int H = PrintLine::kHeading, S = PrintLine::kSong;
  // Reading the kinds: heading and partner at 0 and 1, three songs at 2 to 4, the empty alignment
  // entry at 5, then the second heading and partner at 6 and 7, with its song at 8.
  EXPECT_EQ(Kinds(layout), (std::vector<int>{H, S, S, S, S, S, H, S, S}));
  EXPECT_EQ(Utf8(records::BufferText(layout.Lines()[6].text)), "国语-3字歌");
  EXPECT_EQ(layout.Lines()[5].SongID[0], u'\0');  // the alignment entry is empty
  EXPECT_EQ(layout.Lines()[8].group, 1);
}

TEST(SongBookLayoutTest, GroupsOnNewPagesArePaddedWithBlanks) {
  const CSongBookLayout layout = Layout(PrintOptions{}, Songs({{0, 2, 3}, {0, 3, 2}}));
  // Default options give 57 entries a page: 3 songs, blanks at 3 to 56, then the second group's 2
  // songs start page 2 at index 57.
  ASSERT_EQ(layout.Lines().size(), 57u + 2u);
  EXPECT_EQ(layout.Lines()[3].kind, PrintLine::kBlank);
  EXPECT_EQ(layout.Lines()[56].kind, PrintLine::kBlank);
  EXPECT_EQ(layout.Lines()[57].kind, PrintLine::kSong);
  EXPECT_EQ(layout.Lines()[57].group, 1);
}

TEST(SongBookLayoutTest, TheFirstSongOpensAGroupWhateverItsText) {
  // A singer called "abcde" under the singer key twice: its texts equal any start value.
  auto songs = std::vector<SongListRecord>{Song(1, 0, 2, u"abcde"), Song(2, 0, 2, u"abcde")};
  const CSongBookLayout layout =
      Layout(Options(true, true, false, false, {kSortSinger, kSortSinger, kSortNone}), songs);
  // The two keys' texts are joined with "-", and both songs land in one group since they share
  // that singer.
  EXPECT_EQ(ContentsTexts(layout), std::vector<std::string>{"abcde-abcde"});
  EXPECT_EQ(layout.Lines()[0].kind, PrintLine::kHeading);
}

TEST(SongBookLayoutTest, ManySmallGroupsOnNewPagesOverrunNoTable) {
  // 2,000 one-song groups, each on its own page: 114,000 lines from 2,000 songs.
  std::vector<SongListRecord> songs;
  for (int i = 0; i < 2000; ++i) {
    songs.push_back(Song(i, 0, 2, text::Utf8ToUtf16("歌手" + std::to_string(i))));
  }
  const CSongBookLayout layout = Layout(Options(true, true, true, true, {kSortSinger, kSortName, kSortNone}), songs);
  EXPECT_EQ(layout.GroupCount(), 2000);
  EXPECT_EQ(layout.SongPages(), 2000);
  // 29 contents entries fit a page, so 2,000 entries need 68.97 pages, rounded up to 69.
  EXPECT_EQ(layout.ContentsPages(), 69);  // 2000 / 29, rounded up
  EXPECT_EQ(layout.Contents().back().page, 2000);
}

TEST(SongBookLayoutTest, GroupTexts) {
  struct Case {
    int kind;
    SongListRecord song;
    std::string text;
  };
  auto with = [](auto change) {
    // Every case starts from the same base song, with singer 刘德华 and pinyin "WQ", and changes one
    // field.
    SongListRecord song = Song(1, 0, 2, u"刘德华", u"WQ");
    change(song);
    return song;
  };
  // Word counts of 9 and up share one text. The pinyin key uses the first letter of PY, and an
  // empty PY gives an empty text. The ID, name and request keys give no text, matching the cases
  // above where such a first key forms no groups.
  const std::vector<Case> cases = {
      {kSortSinger, with([](auto&) {}), "刘德华"},
      {kSortLanguage, with([](auto& s) { s.Lang = 1; }), "粤语"},
      {kSortLanguage, with([](auto& s) { s.Lang = 9; }), "其它"},
      {kSortType, with([](auto& s) { s.Type = 83; }), "舞曲-恰恰"},
      {kSortType, with([](auto& s) { s.Type = 3; }), "其它歌曲"},
      {kSortWordCount, with([](auto& s) { s.WordNum = 0; }), "0字歌"},
      {kSortWordCount, with([](auto& s) { s.WordNum = 8; }), "8字歌"},
      {kSortWordCount, with([](auto& s) { s.WordNum = 9; }), "9字以上"},
      {kSortWordCount, with([](auto& s) { s.WordNum = 12; }), "9字以上"},
      {kSortPinyin, with([](auto&) {}), "W字头"},
      {kSortPinyin, with([](auto& s) { Put(s.PY, u""); }), ""},
      {kSortSongId, with([](auto&) {}), ""},
      {kSortName, with([](auto&) {}), ""},
      {kSortRequests, with([](auto&) {}), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(CSongBookLayout::GroupText(c.kind, c.song)), c.text) << "kind " << c.kind;
  }
}

TEST(SongBookLayoutTest, QueryOfTheSortKeys) {
  struct Case {
    std::array<int, 3> keys;
    std::string sql;
  };
  // Keys set to none are skipped, and all none falls back to ordering by SongID. Requests sort
  // descending, while singer and name use the PINYIN collation.
  const std::vector<Case> cases = {
      {{kSortLanguage, kSortWordCount, kSortNone}, "select * from Song  order by Lang,WordNum"},
      {{kSortNone, kSortNone, kSortNone}, "select * from Song  order by SongID"},
      {{kSortRequests, kSortPinyin, kSortType}, "select * from Song  order by DBCount DESC,PY,Type"},
      {{kSortSinger, kSortRequests, kSortName}, "select * from Song  order by Singer collate PINYIN,DBCount DESC,Name collate PINYIN"},
      {{kSortName, kSortNone, kSortSongId}, "select * from Song  order by Name collate PINYIN,SongID"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(CSongBookLayout::BuildQuery(c.keys)), c.sql);
}

TEST(SongBookLayoutTest, UnitsRoundToTheNearestPixel) {
  struct Case {
    double units;
    int dpi;
    int pixels;
  };
  // Pixels are units × dpi / 24.5, rounded to the nearest; e.g. 8 × 600 / 24.5 = 195.92 gives 196.
  const std::vector<Case> cases = {
      {8, 600, 196},       // 195.92
      {5, 300, 61},        // 61.22
      {186, 1200, 9110},   // 9110.20
      {15, 96, 59},        // 58.78
      {0.2 * 120, 600, 588},
      {1, 72, 3},          // 2.94
      {24.5, 1200, 1200},  // one inch at 24.5 units
      {0.5, 49, 1},        // exactly 1
      {0, 600, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnitsToPixels(c.units, c.dpi), c.pixels) << c.units << " units at " << c.dpi;
  }
}

// The draw operations of a page, by kind.
struct Page {
  std::vector<DrawOp> frames, texts, lines, logos;
  // Any operation that is not a frame, a text or a line is filed as a logo.
  explicit Page(const std::vector<DrawOp>& ops) {
    for (const auto& op : ops) {
      (op.kind == DrawOp::kFrame ? frames : op.kind == DrawOp::kText ? texts
                                           : op.kind == DrawOp::kLine ? lines : logos)
          .push_back(op);
    }
  }
  // First text operation with exactly this text, or null.
  const DrawOp* Text(const std::string& text) const {
    for (const auto& op : texts) {
      if (Utf8(op.text) == text) return &op;
    }
    return nullptr;
  }
};

TEST(SongBookLayoutTest, FiveSongsWithoutHeadingsFillThreeRows) {
  const CSongBookLayout layout =
      Layout(Options(false, false, false, false, {kSortSongId, kSortName, kSortNone}), Songs({{0, 2, 5}}));
  // A 120 × 40 pixel logo at 0.2 units per pixel is 24 × 8 units, so it comes to 588 × 196 pixels
  // at 600 dpi.
  const Page page(layout.PageOps(1, kA4At600, u"www.example.com", 120, 40));
  const int b = 196;  // 8 units at 600 dpi
  // Two 5-unit gaps of 122 pixels each plus one 8-unit row: 2 × 122 + 196 = 440 pixels from the
  // top.
  const int columnRow = 2 * 122 + b;
  // Column row: outer frame and six cells; then 3 rows of 3 left and 3 right cells, the last
  // row's right cells empty.
  EXPECT_EQ(page.frames.size(), 1u + 6u + 6u * 3u);
  std::vector<int> rowTops;
  for (const auto& f : page.frames) {
    // Collects the distinct frame tops in order: 440, 636, 832 and 1028 are the column row and
    // three song rows.
    if (rowTops.empty() || rowTops.back() != f.rect.y) rowTops.push_back(f.rect.y);
  }
  EXPECT_EQ(rowTops, (std::vector<int>{columnRow, columnRow + b, columnRow + 2 * b, columnRow + 3 * b}));
  // The fifth song stands on the left of row three; the frames after it are empty.
  const DrawOp* fifth = page.Text("歌4");
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->rect.y, columnRow + 3 * b);
  // 196 is the 8-unit left edge and 367 pixels are 15 units; the text starts 10 pixels into its
  // cell, at 573.
  EXPECT_EQ(fifth->rect.x, 196 + 367 + 10);  // x0 + s + 10 px
  EXPECT_EQ(fifth->align, DrawOp::kLeft);
  const DrawOp* fourth = page.Text("歌3");
  ASSERT_NE(fourth, nullptr);
  // 4555 pixels are the 186-unit table width, 686 are 28 units and 1200 are 49 units, giving 2875.
  EXPECT_EQ(fourth->rect.x, 196 + 4555 - 686 - 1200 + 10);  // x0 + W - g - n + 10 px
  EXPECT_EQ(fourth->rect.y, columnRow + 2 * b);
  // The closing line under the last row spans the table.
  ASSERT_EQ(page.lines.size(), 1u);
  // The closing line starts at the table's left edge at 440 + 4 × 196 = 1224 pixels and has zero
  // height.
  EXPECT_EQ(page.lines[0].rect, (PixelRect{196, columnRow + 4 * b, 4555, 0}));
  // Footer: the page number centred, the logo at 0.2 units per pixel, the address on the right.
  const int f = 6814 - 24 - b;
  const DrawOp* number = page.Text("第1/1页");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->rect, (PixelRect{196, f, 4555, b}));
  ASSERT_EQ(page.logos.size(), 1u);
  EXPECT_EQ(page.logos[0].rect, (PixelRect{196, f - 5, 588, 196}));
  const DrawOp* site = page.Text("www.example.com");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->align, DrawOp::kRight);
}

TEST(SongBookLayoutTest, PagesDrawTheirPartOfTheTables) {
  // 30 groups of 2 songs: two contents pages (29 + 1 entries) and 30 song pages.
  std::vector<SongListRecord> songs;
  for (int i = 0; i < 60; ++i) {
    // Songs 2k and 2k + 1 share the singer 歌手(k + 10), giving 30 singers from 歌手10 to 歌手39.
    songs.push_back(Song(i, 0, 2, text::Utf8ToUtf16("歌手" + std::to_string(i / 2 + 10))));
  }
  PrintOptions options;
  options.keys = {kSortSinger, kSortName, kSortNone};
  const CSongBookLayout layout = Layout(options, songs);
  ASSERT_EQ(layout.ContentsPages(), 2);
  ASSERT_EQ(layout.SongPages(), 30);
  ASSERT_EQ(layout.LastPage(), 32);

  // Page 1 lists groups 1 to 29, 歌手10- to 歌手38-. The trailing "-" joins the name key's empty text,
  // and the entries' page numbers are drawn as text with a leading space.
  const Page first(layout.PageOps(1, kA4At600, {}, 0, 0));
  EXPECT_NE(first.Text("歌单目录"), nullptr);
  EXPECT_NE(first.Text("歌手10-"), nullptr);
  EXPECT_NE(first.Text("歌手38-"), nullptr);
  EXPECT_EQ(first.Text("歌手39-"), nullptr);
  EXPECT_NE(first.Text(" 29"), nullptr);
  EXPECT_NE(first.Text("第1/2页"), nullptr);
  const Page second(layout.PageOps(2, kA4At600, {}, 0, 0));
  EXPECT_NE(second.Text("歌手39-"), nullptr);
  EXPECT_NE(second.Text(" 30"), nullptr);
  EXPECT_NE(second.Text("第2/2页"), nullptr);

  // Song page 3 of the job is the third group's page, headed by its text.
  const Page third(layout.PageOps(5, kA4At600, {}, 0, 0));
  const DrawOp* heading = third.Text("歌手12-");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->rect.y, 2 * 122 + 196);
  EXPECT_NE(third.Text("歌4"), nullptr);
  EXPECT_NE(third.Text("歌5"), nullptr);
  EXPECT_EQ(third.Text("歌6"), nullptr);
  EXPECT_NE(third.Text("第3/30页"), nullptr);
  EXPECT_EQ(third.Text("歌单目录"), nullptr);
}

TEST(SongBookLayoutTest, PreparesFromTheQueryAndRefusesAnEmptyTable) {
  testing::AdminVenue venue("print_layout");
  ASSERT_TRUE(venue.Made());
  ASSERT_TRUE(venue.Run(u"delete from Song"));
  CAdoRecordset recordset;
  recordset.SetConnection(&venue.Database());
  CSongBookLayout layout;
  {
    // Scoped so that the later Prepare starts with no recorded requests.
    system::RecordingMessageBoxes boxes;
    // An empty table makes Prepare fail with a warning box and leaves the layout with no pages.
    EXPECT_FALSE(layout.Prepare(recordset, PrintOptions{}));
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(Utf8(boxes.Requests()[0].text), "对不起，没有歌曲资料，不能打印！");
    EXPECT_EQ(Utf8(boxes.Requests()[0].caption), "错误");
    EXPECT_EQ(boxes.Requests()[0].style, system::kMbIconWarning);
    EXPECT_EQ(layout.LastPage(), 0);
  }
  // Rows inserted out of order come back by language, then word count.
  ASSERT_TRUE(venue.Run(u"insert into Song (SongID, Name, Singer, Lang, Type, WordNum, PY) values "
                        u"('000003', '三', 'C', 1, 1, 2, 'S'), ('000001', '一', 'A', 0, 1, 3, 'Y'), "
                        u"('000002', '二', 'B', 0, 1, 2, 'E')"));
  system::RecordingMessageBoxes boxes;
  // The default keys order rows by Lang then WordNum, so they come back as 000002, 000001, 000003.
  // Each of the three groups takes its own song page, plus one contents page, for a last page of
  // 4.
  ASSERT_TRUE(layout.Prepare(recordset, PrintOptions{}));
  EXPECT_TRUE(boxes.Requests().empty());
  EXPECT_EQ(ContentsTexts(layout), (std::vector<std::string>{"国语-2字歌", "国语-3字歌", "粤语-2字歌"}));
  EXPECT_EQ(ContentsPages(layout), (std::vector<int>{1, 2, 3}));
  std::vector<std::string> songs;
  for (const auto& line : layout.Lines()) {
    if (line.kind == PrintLine::kSong) {
      songs.push_back(Utf8(records::BufferText(line.SongID)) + Utf8(records::BufferText(line.text)) +
                      Utf8(records::BufferText(line.Singer)));
    }
  }
  EXPECT_EQ(songs, (std::vector<std::string>{"000002二B", "000001一A", "000003三C"}));
  EXPECT_EQ(layout.LastPage(), 4);
}

}  // namespace
}  // namespace zr::admin
