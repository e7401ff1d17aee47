// The selection screen driven without a display: keys through the menu tree, the song and
// singer lists (cached and queried), the status strip, the mouse and the photo show.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <set>

#include "app/player_fakes.h"
#include "player/selection/song_select_dlg.h"
#include "support/skin_builder.h"
#include "support/temp_venue.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::player;
using zr::player_test::SkinBuilder;
using zr::records::MenuRect;
using zr::records::MenuRecord;
using zr::records::SongRecord;

namespace {

class RecordingPopups : public ISelectScreenPopups {
 public:
  void ShowText(std::u16string_view text, int autoHide) override { texts.emplace_back(text), autoHides.push_back(autoHide); }
  void ShowMessage(std::u16string_view text) override { texts.emplace_back(text); }
  std::vector<std::u16string> texts;
  std::vector<int> autoHides;
};

class RecordingWindow : public ISelectScreenWindow {
 public:
  void ShowScreen(bool show) override { shown = show, ++showCalls; }
  void InvalidateCanvas() override { ++repaints; }
  void SetHighlight(const std::optional<PageRect>& frame) override { highlight = frame; }
  void FlashFrame(const PageRect& frame) override { flashes.push_back(frame); }
  QPoint CursorPos() const override { return cursor; }
  void SetCursorShape(CursorShape s) override { shape = s; }
  bool shown = false;
  int showCalls = 0;
  int repaints = 0;
  std::optional<PageRect> highlight;
  std::vector<PageRect> flashes;
  QPoint cursor;
  CursorShape shape = CursorShape::Default;
};

class PlayingOwner : public ISongSelectOwner {
 public:
  void SaveQueueFile() override {}
  SongRecord CurrentSong() const override { return current; }
  double PlayPosition() override { return position; }
  double PlayDuration() override { return duration; }
  void SetVideoCursorVisible(int show) override { cursorShown = show; }
  void FocusMainWindow() override { ++focused; }
  SongRecord current;
  double position = 0, duration = 0;
  int cursorShown = -1;
  int focused = 0;
};

MenuRect R(int x, int y, int w, int h) { return {.X = x, .Width = w, .Y = y, .Height = h}; }

MenuRecord Menu(std::u16string groupId, char16_t key, int isEnd = 0, int endType = 0, std::u16string sql = {}) {
  MenuRecord r;
  r.GroupID = std::move(groupId);
  r.Key = key;
  r.IsEnd = isEnd;
  r.EndType = endType;
  r.SQL = std::move(sql);
  r.Rect[3] = R(10 + 30 * (key - u'0'), 40, 20, 20);
  return r;
}

// The song list's layout on the 520x390 canvas: six rows in rectangle 1, singers in rectangle 2.
MenuRecord SongTemplate() {
  MenuRecord t;
  t.GroupID = std::u16string(records::kPageKindGroupId);
  t.IsEnd = 1;
  t.EndType = records::EndSongList;
  t.IsFull = 1;
  t.Rect[0] = R(20, 60, 300, 240);   // names: rows of 40
  t.Rect[1] = R(330, 60, 150, 240);  // singers
  t.Rect[2] = R(400, 20, 100, 30);   // counter
  t.Rect[4] = R(20, 310, 60, 30);    // page up
  t.Rect[5] = R(100, 310, 60, 30);   // page down
  t.Rect[6] = R(180, 310, 60, 30);   // word-count page
  t.Rect[7] = R(260, 310, 60, 30);   // initial page
  return t;
}

MenuRecord SingerTemplate() {
  MenuRecord t;
  t.GroupID = std::u16string(records::kPageKindGroupId);
  t.IsEnd = 1;
  t.EndType = records::EndSingerList;
  t.IsFull = 1;
  t.Rect[0] = R(10, 40, 125, 150);  // the first of 4 x 2 cells
  t.Rect[2] = R(400, 5, 100, 30);
  t.Rect[4] = R(20, 350, 40, 30);
  t.Rect[5] = R(100, 350, 40, 30);
  return t;
}

MenuRecord StripTemplate(int kind) {
  MenuRecord t;
  t.GroupID = std::u16string(records::kPageKindGroupId);
  t.IsEnd = 1;
  t.EndType = kind;
  t.Rect[0] = R(10, 5, 200, 16);   // now playing and the progress bar
  t.Rect[1] = R(260, 5, 200, 16);  // next request
  for (int i = 2; i < 10; ++i) t.Rect[static_cast<std::size_t>(i)] = R(20 + 40 * i, 20, 30, 20);
  if (kind == records::EndStatusControl) t.Rect[0] = R(0, 0, 30, 20), t.Rect[1] = R(40, 0, 30, 20);
  return t;
}

class SelectScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(venue_.MakeDatabase()); }

  // A skin (both tables) whose root (full, black) has the children 1 (song list "Lang=1"), 2 (singer list),
  // 3 (menu "C" with child 1 = menu "C1", itself with child 1 ...) and 7 (random request).
  void MakeSkin() {
    SkinBuilder skin(venue_.Folder() / "Skin" / "JD_gb.zrn", venue_.Password(), u"经典");
    ASSERT_TRUE(skin.Ok());
    for (std::u16string_view table : {u"Menu", u"MenuB"}) AddMenus(skin, table);
  }
  void AddMenus(SkinBuilder& skin, std::u16string_view table) {
    MenuRecord root;
    root.IsFull = 1;
    root.Rect[0] = R(60, 5, 50, 30);  // main menu: 60 left of the right edge
    root.Rect[1] = R(120, 5, 50, 30);  // back
    ASSERT_TRUE(skin.Add(table, root, Qt::black));
    ASSERT_TRUE(skin.Add(table, Menu(u"A", u'1', 1, records::EndSongList, u"Lang=1"), Qt::darkBlue));
    ASSERT_TRUE(skin.Add(table, Menu(u"B", u'2', 1, records::EndSingerList, u"1"), Qt::darkBlue));
    ASSERT_TRUE(skin.Add(table, Menu(u"D", u'7', 1, records::EndRandom), Qt::darkBlue));
    // A chain of menus 3 -> 1 -> 1 ... nine deep under "C".
    std::u16string group = u"C";
    ASSERT_TRUE(skin.Add(table, Menu(group, u'3'), Qt::darkGreen));
    for (int depth = 0; depth < 9; ++depth) {
      group += u'1';
      ASSERT_TRUE(skin.Add(table, Menu(group, u'1'), Qt::darkGreen));
    }
    // Under the random page's parent level: the menu "E" with key 4 and its child "E1".
    ASSERT_TRUE(skin.Add(table, Menu(u"E", u'4'), Qt::darkRed));
    ASSERT_TRUE(skin.Add(table, Menu(u"E1", u'5'), Qt::darkRed));
    // A root row whose area runs under both corner buttons' tops (x 405..505, y 10..20).
    MenuRecord under = Menu(u"F", u'6');
    under.Rect[3] = R(405, 10, 100, 10);
    ASSERT_TRUE(skin.Add(table, under, Qt::darkRed));
    ASSERT_TRUE(skin.Add(table, SongTemplate(), Qt::darkBlue));
    ASSERT_TRUE(skin.Add(table, SingerTemplate(), Qt::darkBlue));
    ASSERT_TRUE(skin.AddTemplate(table, records::EndRandom, {}, Qt::darkYellow));
    ASSERT_TRUE(skin.Add(table, StripTemplate(records::EndStatus), Qt::darkGray));
    ASSERT_TRUE(skin.Add(table, StripTemplate(records::EndStatusControl), Qt::lightGray));
  }

  // `count` songs numbered from 1: Lang = i % 3, Type = 70 + i % 20, WordNum = 1 + i % 9,
  // PY from the number, one song in seven by the singer "DEF/abc".
  void AddSongs(int count) {
    std::u16string sql = u"insert into Song (SongID, Name, Singer, PY, FileName, Lang, Type, HC, WordNum, DBCount) values ";
    for (int i = 1; i <= count; ++i) {
      const std::string n = std::to_string(i);
      static const char* kPy[] = {"ZXY", "ZAYB", "ZX", "ABC", "QQ", "Z"};
      const std::string py = std::string(kPy[i % 6]) + n;
      const std::string row = "('" + std::string(6 - std::min<std::size_t>(6, n.size()), '0') + n + "', 'song" + n +
                              "', '" + (i % 7 == 0 ? "DEF/abc" : i % 7 == 1 ? "ABCD" : "s" + n) + "', '" + py + "', 'f" + n +
                              ".zrv', " + std::to_string(i % 3) + ", " + std::to_string(70 + i % 20) + ", " +
                              std::to_string(i % 2) + ", " + std::to_string(1 + i % 9) + ", " + std::to_string(i % 50) + ")";
      sql += (i > 1 ? u", " : u"") + text::Utf8ToUtf16(row);
    }
    ASSERT_TRUE(venue_.Run(sql));
  }

  std::unique_ptr<CSongSelectDlg> Screen(records::OtherSettings other = {}, int bigMenu = 0) {
    auto screen = std::make_unique<CSongSelectDlg>();
    screen->SetOwner(&owner_);
    screen->SetPopups(&popups_);
    screen->SetWindow(&window_);
    screen->SetTimers(&timers_);
    screen->SetWindowRect(0, 0, bigMenu ? 800 : 520, bigMenu ? 600 : 390);
    screen->SetSettings({}, {}, other, bigMenu);
    return screen;
  }

  std::unique_ptr<CSongSelectDlg> Prepared(records::OtherSettings other = {}, int bigMenu = 0) {
    auto screen = Screen(other, bigMenu);
    EXPECT_EQ(screen->PrepareLists(venue_.Db()), 1);
    screen->Redraw();  // as the main window's first playback does
    return screen;
  }

  // Opens a list page at level 1 with condition `sql` (as the keys and input pages do).
  void OpenList(CSongSelectDlg& screen, int kind, std::u16string sql) {
    if (!screen.Visible()) screen.OnKey('0');  // the first key shows a windowed screen
    screen.SetCurrentLevel(0);
    screen.OnKey(kind == records::EndSongList ? '1' : '2');
    ASSERT_EQ(screen.CurrentLevel(), 1);
    screen.Level(1).Sql = std::move(sql);
    screen.SetPageNumber(1);
    screen.Redraw();
  }

  // Every song of the list, page after page, as the page keys would turn them.
  std::vector<SongRecord> WholeList(CSongSelectDlg& screen) {
    std::vector<SongRecord> all;
    for (int page = 1;; ++page) {
      screen.SetPageNumber(page);
      screen.Redraw();
      if (screen.PageNumber() != page) break;  // wrapped
      all.insert(all.end(), screen.PageSongs().begin(), screen.PageSongs().end());
      if (screen.PageSongs().empty()) break;
    }
    return all;
  }

  const CanvasItem* TextItem(const CSongSelectDlg& screen, std::u16string_view text) {
    for (const CanvasItem& item : screen.PageItems()) {
      if (item.kind == CanvasItem::Text && item.text == text) return &item;
    }
    return nullptr;
  }

  player_test::TempVenue venue_{"screen"};
  PlayingOwner owner_;
  RecordingPopups popups_;
  RecordingWindow window_;
  zr::player::testing::Log log_;
  zr::player::testing::FakeTimers timers_{log_};
};

TEST(SelectConditions, InitialsSingersAndParsedConditions) {
  struct Match {
    std::u16string_view text, pattern;
    int initials, singer;
  };
  for (const Match& m : {Match{u"ZXY", u"Z?Y", 1, 0}, Match{u"zayb", u"Z?Y", 1, 0}, Match{u"ZX", u"Z?Y", 0, 0},
                         Match{u"ZX", u"ZX?", 1, 0}, Match{u"", u"", 1, 1}, Match{u"DEF/abc", u"ABC", 0, 1},
                         Match{u"ABCD", u"ABC", 1, 0}, Match{u"abc/DEF", u"def", 0, 1}, Match{u"A//B", u"", 1, 1}}) {
    SCOPED_TRACE(text::Utf16ToUtf8(m.text) + " ~ " + text::Utf16ToUtf8(m.pattern));
    std::u16string pattern(m.pattern);
    EXPECT_EQ(CSongSelectDlg::MatchInitials(m.text, pattern), m.initials);
    EXPECT_EQ(CSongSelectDlg::MatchSinger(m.text, m.pattern), m.singer);
  }

  struct Condition {
    std::u16string_view text, word;
    std::vector<long> pass, fail;
  };
  for (const Condition& c : {
           Condition{u"TYPE>=71 AND TYPE<=79", u"TYPE", {71, 75, 79}, {70, 80, 0}},
           Condition{u"LANG=0 OR LANG=1", u"LANG", {0, 1}, {2, -1}},
           Condition{u"LANG<>2", u"LANG", {0, 1, 3}, {2}},
           Condition{u"LANG!=2", u"LANG", {0, 3}, {2}},
           Condition{u"WORDNUM==4", u"WORDNUM", {4}, {3, 5}},
           Condition{u"HC>0", u"HC", {1}, {0}},
           Condition{u"TYPE<", u"TYPE", {-1}, {0, 1}},  // no number: 0
           Condition{u"TYPE", u"TYPE", {}, {0, 1}},     // no term: nothing passes
       }) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.text));
    const auto terms = CSongSelectDlg::ParseCondition(c.text, c.word);
    for (long v : c.pass) EXPECT_EQ(CSongSelectDlg::EvalCondition(v, terms), 1) << v;
    for (long v : c.fail) EXPECT_EQ(CSongSelectDlg::EvalCondition(v, terms), 0) << v;
  }
  using T = CSongSelectDlg::ConditionTerm;
  EXPECT_EQ(CSongSelectDlg::ParseCondition(u"TYPE >= 81 AND TYPE <= 89", u"TYPE"),
            (std::vector<T>{{T::GreaterEqual, false, 81}, {T::LessEqual, true, 89}}));
}

TEST_F(SelectScreenTest, ThirteenSongsMakeThreePagesThatWrapWithTheirPopups) {
  MakeSkin();
  AddSongs(13);
  ASSERT_TRUE(venue_.Run(u"update Song set Lang=1"));
  for (int cache : {1, 0}) {
    SCOPED_TRACE(cache);
    records::OtherSettings other;
    other.UseMenuBuffer = cache;
    auto screen = Prepared(other);
    OpenList(*screen, records::EndSongList, u"Lang=1");
    EXPECT_EQ(screen->PageCounter(), u"1/3");
    EXPECT_EQ(screen->PageSongs().size(), 6u);
    popups_.texts.clear();
    screen->SetPageNumber(4);  // page down from page 3
    screen->Redraw();
    EXPECT_EQ(screen->PageNumber(), 1);
    EXPECT_EQ(popups_.texts, std::vector<std::u16string>{u"到底啦"});
    screen->SetPageNumber(0);  // page up from page 1
    screen->Redraw();
    EXPECT_EQ(screen->PageNumber(), 3);
    EXPECT_EQ(screen->PageCounter(), u"3/3");
    EXPECT_EQ(screen->PageSongs().size(), 1u);
    EXPECT_EQ(popups_.texts.back(), u"到顶啦");
    EXPECT_EQ(popups_.autoHides.back(), 1);

    // No matching song: 0/0, no rows, no popup even when paging, only the page buttons.
    popups_.texts.clear();
    screen->Level(1).Sql = u"Lang=2";
    for (int page : {1, 2, 0}) {
      screen->SetPageNumber(page);
      screen->Redraw();
      EXPECT_EQ(screen->PageCounter(), u"0/0");
      EXPECT_TRUE(screen->PageSongs().empty());
      EXPECT_EQ(screen->PageNumber(), 1);
    }
    EXPECT_TRUE(popups_.texts.empty());
    // Only the four page buttons: the rows of the menu under the page take no clicks.
    EXPECT_EQ(screen->HotAreas().size(), 4u);
  }
}

TEST_F(SelectScreenTest, CachedAndQueriedListsGiveTheSameRows) {
  MakeSkin();
  AddSongs(1000);
  struct Case {
    std::u16string condition, filterText;
    int filterKind, filterValue;
  };
  const std::vector<Case> cases = {
      {u"Lang=0 OR Lang=1", u"", 0, 0},
      {u"Type>=81 AND Type<=89", u"", 0, 0},
      {u"HC=1", u"", 0, 0},
      {u"", u"", 0, 0},
      {u"1", u" AND WordNum=3", CSongSelectDlg::kWordCountPageKind, 3},
      {u"Lang=2", u" AND WordNum>=9", CSongSelectDlg::kWordCountPageKind, 9},
      {u"Lang=1", u" AND left(PY,1)='Q'", CSongSelectDlg::kInitialPageKind, u'Q'},
      {u"CSO:Z?Y", u"", 0, 0},
      {u"CSO:ZX", u" AND WordNum=3", CSongSelectDlg::kWordCountPageKind, 3},
      {u"CSI:ABC", u"", 0, 0},
      {u"Lang=1 AND WordNum=2", u"", 0, 0},  // two column words: run by the database
      {u"Name like 'song1%'", u"", 0, 0},    // none: run by the database
  };
  for (int order : {0, 2, 3}) {
    records::OtherSettings cached, queried;
    cached.UseMenuBuffer = 1;
    queried.UseMenuBuffer = 0;
    cached.SongOrder = queried.SongOrder = order;
    auto a = Prepared(cached);
    auto b = Prepared(queried);
    for (const Case& c : cases) {
      SCOPED_TRACE("order " + std::to_string(order) + ": " + text::Utf16ToUtf8(c.condition + c.filterText));
      std::vector<std::vector<SongRecord>> lists;
      for (CSongSelectDlg* screen : {a.get(), b.get()}) {
        screen->SetExtraFilter(c.filterText, c.filterKind, c.filterValue);
        OpenList(*screen, records::EndSongList, c.condition);
        lists.push_back(WholeList(*screen));
      }
      ASSERT_FALSE(lists[0].empty());
      // The same songs; the order may differ only among songs of equal sort key.
      auto ids = [](const std::vector<SongRecord>& list) {
        std::multiset<std::u16string> set;
        for (const SongRecord& s : list) set.insert(s.SongID);
        return set;
      };
      EXPECT_EQ(ids(lists[0]), ids(lists[1]));
      if (order == 2) {
        // By PY, which is unique here: the very same sequence.
        EXPECT_EQ(lists[0], lists[1]);
      }
    }
  }
}

TEST_F(SelectScreenTest, SongRowsShowQueuedSongsInYellowWithTheSingerInBlue) {
  MakeSkin();
  AddSongs(6);
  auto screen = Prepared();
  OpenList(*screen, records::EndSongList, u"1");
  ASSERT_EQ(screen->PageSongs().size(), 6u);
  const SongRecord queued = screen->PageSongs()[2];
  screen->QueuePush(queued, 0);
  screen->Redraw();
  for (std::size_t k = 0; k < 6; ++k) {
    const SongRecord& song = screen->PageSongs()[k];
    SCOPED_TRACE(text::Utf16ToUtf8(song.Name));
    const CanvasItem* name = TextItem(*screen, song.Name);
    const CanvasItem* singer = TextItem(*screen, song.Singer);
    ASSERT_TRUE(name && singer);
    EXPECT_EQ(name->colour, k == 2 ? kYellow : kWhite);
    EXPECT_EQ(name->fontHeight, 30);
    EXPECT_EQ(name->format, kFormatLeft);
    const int top = 60 + 40 * static_cast<int>(k);
    EXPECT_EQ(name->rect, (PageRect{20, top, 320, top + 40}));
    EXPECT_EQ(singer->colour, kBlue);
    EXPECT_EQ(singer->fontHeight, 22);
    EXPECT_EQ(singer->rect, (PageRect{330, top, 480, top + 40}));
    EXPECT_EQ(screen->HotAreas()[screen->HotAreas().size() - 10 + k],
              (HotArea{20, top, 480, top + 40, static_cast<std::uint8_t>('1' + k)}));
  }
  // The counter in windowed mode: 18 pixels, right-aligned, yellow.
  const CanvasItem* counter = TextItem(*screen, u"1/1");
  ASSERT_TRUE(counter);
  EXPECT_EQ(counter->fontHeight, 18);
  EXPECT_EQ(counter->format, kFormatRight);
  EXPECT_EQ(counter->rect, (PageRect{400, 20, 500, 50}));
  // The page buttons after the rows: page up, page down, '0', '9'.
  const auto& areas = screen->HotAreas();
  const records::KeyMapSettings keys;
  EXPECT_EQ(areas[areas.size() - 4], (HotArea{20, 310, 80, 340, static_cast<std::uint8_t>(keys.Keys[records::KeyPageUp])}));
  EXPECT_EQ(areas[areas.size() - 2].Key, '0');
  EXPECT_EQ(areas[areas.size() - 1].Key, '9');

  // Pixel probes: the queued name is yellow and the others white where their text is drawn.
  auto hasColour = [&](const PageRect& r, QRgb colour) {
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (screen->Canvas().pixel(x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(hasColour({20, 140, 320, 180}, qRgb(255, 255, 0)));
  EXPECT_FALSE(hasColour({20, 140, 320, 180}, qRgb(255, 255, 255)));
  EXPECT_TRUE(hasColour({20, 60, 320, 100}, qRgb(255, 255, 255)));
  EXPECT_TRUE(hasColour({330, 60, 480, 100}, qRgb(0, 0, 255)));
}

TEST_F(SelectScreenTest, SingerPagesListCellsWithPhotosAndNamesOnePerLine) {
  MakeSkin();
  fs::create_directories(venue_.Folder() / "Singer");
  const std::string jpeg = player_test::JpegBytes(20, 20, Qt::green);
  for (const char* file : {"Own.jpg", "B_NULL.jpg", "G_NULL.jpg", "H_NULL.jpg"}) {
    std::ofstream(venue_.Folder() / "Singer" / file, std::ios::binary) << jpeg;
  }
  ASSERT_TRUE(venue_.Run(u"insert into Singer (Name, PY, Type, SongCount) values ('Own', 'O', 6, 9), "
                         u"('none', 'N', 6, 8), ('girl', 'G', 3, 7), ('band', 'B', 2, 6), ('..', 'D', 0, 5), "
                         u"('a/b', 'A', 1, 4), ('zero', 'Z', 0, 0)"));
  auto screen = Prepared();
  const fs::path folder = venue_.Folder() / "Singer";
  EXPECT_EQ(screen->LoadSingerPhoto(u"own", 6), folder / "Own.jpg");  // case ignored
  EXPECT_EQ(screen->LoadSingerPhoto(u"none", 6), folder / "H_NULL.jpg");
  EXPECT_EQ(screen->LoadSingerPhoto(u"none", 5), folder / "G_NULL.jpg");
  EXPECT_EQ(screen->LoadSingerPhoto(u"none", 2), folder / "B_NULL.jpg");
  EXPECT_EQ(screen->LoadSingerPhoto(u"../Singer/Own", 0), folder / "B_NULL.jpg");
  EXPECT_EQ(screen->LoadSingerPhoto(u"..", 1), folder / "G_NULL.jpg");

  for (int cache : {1, 0}) {
    SCOPED_TRACE(cache);
    records::OtherSettings other;
    other.UseMenuBuffer = cache;
    auto s = Prepared(other);
    OpenList(*s, records::EndSingerList, u"1");
    // By song count; the singer without songs never listed.
    EXPECT_EQ(s->PageSingers(), (std::vector<std::u16string>{u"Own", u"none", u"girl", u"band", u"..", u"a/b"}));
    EXPECT_EQ(s->PageCounter(), u"1/1");
    // Cell 5 (column 1, row 1): origin (10 + 125 + 5, 40 + 150 + 5); photo box 71x104.
    const HotArea cell = s->HotAreas()[s->HotAreas().size() - 3];
    EXPECT_EQ(cell, (HotArea{140 - 2, 195 - 2, 140 + 71 + 2, 195 + 104 + 2, '6'}));
    const CanvasItem* name = TextItem(*s, u"a\n/\nb\n");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->rect, (PageRect{211 + 9, 195 + 18, 211 + 34, 195 + 104}));
    EXPECT_EQ(name->fontHeight, 22);
    EXPECT_EQ(name->format, kFormatWrapped);
    EXPECT_TRUE(TextItem(*s, u"n\no\nn\ne\n"));
    // Every cell has its photo (own or default).
    const auto pictures = std::count_if(s->PageItems().begin(), s->PageItems().end(),
                                        [](const CanvasItem& i) { return i.kind == CanvasItem::Picture; });
    EXPECT_EQ(pictures, 1 + 6);  // the page and six photos

    // Singer spelling's "CSO:" condition, by the cache and by reading the table.
    s->Level(1).Sql = u"CSO:G";
    s->Redraw();
    EXPECT_EQ(s->PageSingers(), std::vector<std::u16string>{u"girl"});
    s->Level(1).Sql = u"Type=6";
    s->Redraw();
    EXPECT_EQ(s->PageSingers(), (std::vector<std::u16string>{u"Own", u"none"}));
  }
}

TEST_F(SelectScreenTest, KeysWalkTheMenusAndAWindowedScreenShowsOnTheFirstKey) {
  MakeSkin();
  auto screen = Prepared();
  EXPECT_FALSE(screen->Visible());
  screen->OnKey('3');  // only shows the screen
  EXPECT_TRUE(screen->Visible());
  EXPECT_TRUE(window_.shown);
  EXPECT_EQ(screen->CurrentLevel(), 0);
  EXPECT_TRUE(timers_.IsRunning(CSongSelectDlg::kTimerHide));
  screen->OnKey(0x63);  // keypad 3 is the digit
  EXPECT_EQ(screen->CurrentLevel(), 1);
  EXPECT_EQ(screen->KeyPath(), u"C");
  screen->OnKey('9');  // no such row: nothing changes
  EXPECT_EQ(screen->CurrentLevel(), 1);
  // Seven more levels fill the stack; a ninth is refused.
  for (int i = 0; i < 8; ++i) screen->OnKey('1');
  EXPECT_EQ(screen->CurrentLevel(), 7);
  EXPECT_EQ(screen->KeyPath(), u"C111111");

  // Eight seconds without a key hide it and give the focus back to the video.
  timers_.Advance(8000);
  EXPECT_FALSE(screen->Visible());
  EXPECT_EQ(owner_.focused, 1);
  EXPECT_FALSE(screen->IsMouseActive());

  // Big-menu mode: always shown, the first key acts.
  auto big = Screen({}, 1);
  ASSERT_EQ(big->PrepareLists(venue_.Db()), 1);
  big->OnKey('3');
  EXPECT_EQ(big->CurrentLevel(), 1);
}

TEST_F(SelectScreenTest, AnEndPageKeepsItsParentsKeyPathAcrossASiblingAndBack) {
  MakeSkin();
  auto screen = Prepared();
  screen->OnKey('0');
  screen->OnKey('7');  // the random-request page, level 1
  ASSERT_EQ(screen->CurrentLevel(), 1);
  EXPECT_EQ(screen->Level(1).EndType, records::EndRandom);
  screen->OnKey('4');  // a sibling menu, one level deeper
  ASSERT_EQ(screen->CurrentLevel(), 2);
  EXPECT_EQ(screen->KeyPath(), u"E");
  screen->SetCurrentLevel(1);  // back, as the back key does
  screen->Redraw();
  EXPECT_EQ(screen->KeyPath(), u"");
  screen->OnKey('5');  // E1 is a child of E, not of the random page's level
  EXPECT_EQ(screen->CurrentLevel(), 1);
  screen->OnKey('4');
  EXPECT_EQ(screen->CurrentLevel(), 2);
}

TEST_F(SelectScreenTest, TheStatusStripShowsNowPlayingNextAndProgress) {
  MakeSkin();
  owner_.current.Name = u"正";
  owner_.position = 30;
  owner_.duration = 120;
  struct Case {
    int progressBar;
    bool queued;
    std::u16string next;
  };
  for (const Case& c : {Case{1, false, u"请点播"}, Case{1, true, u"下一首"}, Case{0, false, u"请点播"}}) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.next));
    records::OtherSettings other;
    other.ShowProgressBar = c.progressBar;
    auto screen = Prepared(other);
    if (c.queued) {
      SongRecord next;
      next.Name = u"下一首";
      screen->QueuePush(next, 0);
    }
    screen->Redraw();
    const auto& strip = screen->StripItems();
    ASSERT_FALSE(strip.empty());
    EXPECT_EQ(strip.front().kind, CanvasItem::Picture);
    EXPECT_EQ(strip.front().rect, (PageRect{0, 348, 520, 390}));
    std::vector<std::u16string> texts;
    for (const CanvasItem& i : strip)
      if (i.kind == CanvasItem::Text) {
        texts.push_back(i.text);
        EXPECT_EQ(i.colour, kYellow);
      }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"正", c.next}));
    // A quarter of rectangle 1 (200 wide, from x 10) in magenta, right of the one-character name.
    const QRgb magenta = qRgb(255, 0, 255);
    EXPECT_EQ(screen->Canvas().pixel(50, 348 + 12) == magenta, c.progressBar == 1);
    EXPECT_NE(screen->Canvas().pixel(65, 348 + 12), magenta);
  }
  // On the random-request page the next line invites a random song.
  auto screen = Prepared();
  screen->OnKey('0');
  screen->OnKey('7');
  EXPECT_EQ(screen->StripItems().back().text, u"随机点播");
}

TEST_F(SelectScreenTest, MouseModeFollowsMovesOfMoreThanTwoPixels) {
  MakeSkin();
  auto screen = Prepared();
  screen->OnKey('0');
  timers_.Advance(8000);  // leaves mouse mode
  ASSERT_FALSE(screen->IsMouseActive());
  screen->SetMouseActive(1, {100, 100});  // the first position is recorded
  EXPECT_TRUE(screen->IsMouseActive());
  EXPECT_TRUE(screen->Visible());
  EXPECT_EQ(owner_.cursorShown, 1);
  timers_.Advance(6000);
  EXPECT_FALSE(screen->IsMouseActive());
  EXPECT_FALSE(screen->Visible());
  EXPECT_EQ(owner_.cursorShown, 0);
  struct Move {
    QPoint to;
    bool active;
  };
  for (const Move& m : {Move{{102, 98}, false}, Move{{98, 102}, false}, Move{{103, 100}, true}, Move{{100, 97}, true}}) {
    SCOPED_TRACE(std::to_string(m.to.x()) + "," + std::to_string(m.to.y()));
    timers_.Advance(6000);
    ASSERT_FALSE(screen->IsMouseActive());
    screen->SetMouseActive(1, {100, 100});  // back at the start (ignored or recorded)
    timers_.Advance(6000);
    screen->SetMouseActive(1, m.to);
    EXPECT_EQ(screen->IsMouseActive(), m.active);
    EXPECT_EQ(screen->Visible(), m.active);
  }
}

TEST_F(SelectScreenTest, HitTestOrderAndAStretchedWindow) {
  MakeSkin();
  auto screen = Prepared();
  screen->OnKey('0');
  const records::KeyMapSettings keys;
  const auto mainKey = static_cast<std::uint8_t>(keys.Keys[records::KeyMainMenu]);
  const auto backKey = static_cast<std::uint8_t>(keys.Keys[records::KeyBack]);
  // Corner buttons measured from the right edge: main menu at x 460..510, back at 400..450.
  EXPECT_EQ(screen->CornerButtons()[0], (HotArea{460, 5, 510, 35, mainKey}));
  EXPECT_EQ(screen->CornerButtons()[1], (HotArea{400, 5, 450, 35, backKey}));
  // The window at (100, 50), stretched to twice the canvas after the lists were prepared.
  screen->SetWindowRect(100, 50, 1040, 780);
  struct Probe {
    QPoint cursor;
    int key;
  };
  for (const Probe& p : {Probe{{100 + 2 * 470, 50 + 2 * 30}, mainKey}, Probe{{100 + 2 * 420, 50 + 2 * 30}, backKey},
                         Probe{{100 + 2 * 45, 50 + 2 * 45}, '1'},  // the first menu row (40..60 x 40..60)
                         Probe{{100 + 2 * 39, 50 + 2 * 45}, 0}, Probe{{100 + 2 * 60, 50 + 2 * 45}, 0},
                         Probe{{100 + 2 * 59, 50 + 2 * 59}, '1'},
                         Probe{{100 + 2 * 15, 50 + 2 * 355}, keys.Keys[records::KeyStop] & 0xFF},  // strip button 1
                         Probe{{100 + 2 * 500, 50 + 2 * 370}, 0}}) {
    SCOPED_TRACE(std::to_string(p.cursor.x()) + "," + std::to_string(p.cursor.y()));
    EXPECT_EQ(screen->HitTest(p.cursor), p.key);
    EXPECT_EQ(window_.highlight.has_value(), p.key != 0);
  }
  // A page area overrides the corner button under it; below it the button counts.
  EXPECT_EQ(screen->HitTest({100 + 2 * 470, 50 + 2 * 15}), '6');
  EXPECT_EQ(screen->HitTest({100 + 2 * 470, 50 + 2 * 25}), mainKey);
  EXPECT_EQ(screen->HitTest({100 + 2 * 420, 50 + 2 * 15}), '6');
  EXPECT_EQ(screen->HitTest({100 + 2 * 420, 50 + 2 * 25}), backKey);
  // The highlight is drawn in window coordinates.
  EXPECT_EQ(screen->HitTest({100 + 2 * 45, 50 + 2 * 45}), '1');
  EXPECT_EQ(window_.highlight, (PageRect{80, 80, 120, 120}));
  // Over the strip with no button: the pointer-over-strip flag draws the control page.
  EXPECT_EQ(screen->GetHover(), 1);
  EXPECT_EQ(screen->StripItems().size(), 1u);
  EXPECT_EQ(screen->OnSetCursor({100 + 2 * 45, 50 + 2 * 45}), CursorShape::Hand);
  EXPECT_EQ(screen->OnSetCursor({100 + 2 * 300, 50 + 2 * 200}), CursorShape::Default);
  // A click acts as the key: '1' opens the song list.
  screen->HitTest({100 + 2 * 45, 50 + 2 * 45});
  screen->OnLButtonUp();
  EXPECT_EQ(screen->CurrentLevel(), 1);
}

TEST_F(SelectScreenTest, TheTenthStripButtonFollowsTheRightClickOption) {
  MakeSkin();
  for (int option : {1, 0}) {
    records::OtherSettings other;
    other.RightClickMenu = option;
    auto screen = Prepared(other);
    const records::KeyMapSettings keys;
    EXPECT_EQ(screen->StatusBarKeys()[9].Key, option ? 1 : (keys.Keys[records::KeyMainMenu] & 0xFF));
    EXPECT_EQ(screen->StatusBarKeys()[0], (HotArea{0, 348, 30, 368, static_cast<std::uint8_t>(keys.Keys[records::KeyStop])}));
  }
}

TEST_F(SelectScreenTest, PhotoShowStartsAfterTheQuietSpellAndAKeyEndsIt) {
  MakeSkin();
  fs::create_directories(venue_.Folder() / "Photo" / "folder");
  for (const char* name : {"a.jpg", "b.JPG"}) {
    std::ofstream(venue_.Folder() / "Photo" / name, std::ios::binary) << player_test::JpegBytes(40, 30, Qt::red);
  }
  records::OtherSettings other;
  other.ShowScreensaverPictures = 1;
  auto screen = Prepared(other, 1);
  EXPECT_EQ(screen->Photos().size(), 2u);  // the folder left out
  screen->OnKey('3');
  ASSERT_EQ(screen->CurrentLevel(), 1);
  timers_.Advance(8000);  // timer 1, then 120 s to the show
  EXPECT_FALSE(screen->IsIdleShow());
  timers_.Advance(120000);
  EXPECT_TRUE(screen->IsIdleShow());
  // The photo stretched over the canvas down to the strip.
  EXPECT_EQ(screen->PageItems().size(), 1u);
  EXPECT_EQ(screen->PageItems()[0].rect, (PageRect{0, 0, 800, 535}));
  EXPECT_EQ(QColor(screen->Canvas().pixel(400, 300)).red() > 200, true);
  EXPECT_TRUE(timers_.IsRunning(CSongSelectDlg::kTimerPhotoNext));
  screen->OnKey('X');  // any key brings back the page that was open
  EXPECT_FALSE(screen->IsIdleShow());
  EXPECT_EQ(screen->CurrentLevel(), 1);
  EXPECT_GT(screen->PageItems().size(), 1u);
  EXPECT_FALSE(timers_.IsRunning(CSongSelectDlg::kTimerPhotoNext));
}

TEST(SelectFlash, FourColourPairsInTurn) {
  EXPECT_EQ(FlashColours(0), std::make_pair(kYellow, kRed));
  EXPECT_EQ(FlashColours(1), std::make_pair(kBlue, kYellow));
  EXPECT_EQ(FlashColours(2), std::make_pair(kMagenta, kBlue));
  EXPECT_EQ(FlashColours(7), std::make_pair(kGreen, kCyan));
}

}  // namespace
