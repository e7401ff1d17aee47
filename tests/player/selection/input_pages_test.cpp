// The selection screen's input pages driven by keys without a display, on the default skin and a
// mixed song table: picks, spelling, number, queue, random, code, skin and filter pages, each
// with the row cache on and off, and the pads' cells as the page builder computes them.
#include <gtest/gtest.h>

#include <QImage>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>

#include "platform/db/connection.h"
#include "admin/pages/song_rows.h"
#include "player/selection/page_builder.h"
#include "player/selection/song_select_dlg.h"
#include "shared/db/sql_text.h"
#include "support/mixed_songs.h"
#include "support/skin_builder.h"
#include "support/temp_venue.h"
#include "tools/make-skin/skin_maker.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::player;
using zr::records::SongRecord;

namespace {

std::string U8(std::u16string_view text) { return text::Utf16ToUtf8(text); }

class RecordingWindow : public ISelectScreenWindow {
 public:
  void ShowScreen(bool show) override { shown = show; }
  void InvalidateCanvas() override {}
  void SetHighlight(const std::optional<PageRect>&) override {}
  void FlashFrame(const PageRect& frame) override { flashes.push_back(frame); }
  void PresentCanvas() override { ++presents; }
  QPoint CursorPos() const override { return {}; }
  void SetCursorShape(CursorShape) override {}
  bool shown = false;
  int presents = 0;
  std::vector<PageRect> flashes;
};

// A clock that only notes each wait with the texts drawn on the page at that moment.
class FakeClock : public ISelectScreenClock {
 public:
  explicit FakeClock(const CSongSelectDlg*& screen) : screen_(screen) {}
  void Wait(int ms) override {
    waits.push_back(ms);
    std::vector<std::u16string> texts;
    if (screen_) {
      for (const CanvasItem& item : screen_->PageItems()) {
        if (item.kind == CanvasItem::Text && !item.text.empty()) texts.push_back(item.text);
      }
    }
    shown.push_back(std::move(texts));
  }
  std::vector<int> waits;
  std::vector<std::vector<std::u16string>> shown;

 private:
  const CSongSelectDlg*& screen_;
};

// The main window's side: every call noted in order.
class RecordingOwner : public ISongSelectOwner {
 public:
  void SaveQueueFile() override {}
  SongRecord CurrentSong() const override { return current; }
  void ClosePlayback() override { calls.push_back("close"); }
  void PostQuitRequest() override { calls.push_back("quit"); }
  void StoreSkinFile(const std::u16string& file) override { calls.push_back("store " + U8(file)); }
  bool PowerOff() override {
    calls.push_back("poweroff");
    if (onPowerOff) onPowerOff();
    return ISongSelectOwner::PowerOff();  // the system call: ZR_POWER_OFF_COMMAND in tests
  }
  SongRecord current;
  std::vector<std::string> calls;
  std::function<void()> onPowerOff;
};

constexpr int kEnter = 13;

// The make-skin skins, drawn once per test run and copied into each test's venue.
class SkinTemplates {
 public:
  ~SkinTemplates() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  /// Copies the skin of `look` to `target`; false when it could not be made.
  bool CopyTo(tools::SkinLook look, std::u16string_view name, const std::string& password, const fs::path& target) {
    if (folder_.empty()) {
      folder_ = fs::temp_directory_path() / ("zr_player_input_skins_" + std::to_string(::getpid()));
      fs::create_directories(folder_);
    }
    const fs::path file = folder_ / (look == tools::SkinLook::Warm ? "warm.zrn" : "classic.zrn");
    std::string error;
    if (!fs::exists(file) && !tools::MakeSkin(file, password, name, error, look)) return false;
    std::error_code ec;
    return fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
  }

 private:
  fs::path folder_;
};

SkinTemplates& Templates() {
  static SkinTemplates templates;
  return templates;
}

class InputPagesTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.MakeDatabase());
    ASSERT_TRUE(Templates().CopyTo(tools::SkinLook::Classic, u"经典", venue_.Password(),
                                   venue_.Folder() / "Skin" / "JD_gb.zrn"));
    ASSERT_TRUE(player_test::AddMixedSongs(venue_));
  }

  bool Cached() const { return GetParam() != 0; }

  // A prepared windowed screen, shown, on the root.
  std::unique_ptr<CSongSelectDlg> Screen(records::OtherSettings other = {}, records::KeyMapSettings keys = {}) {
    other.UseMenuBuffer = Cached() ? 1 : 0;
    auto screen = std::make_unique<CSongSelectDlg>();
    screen->SetOwner(&owner_);
    screen->SetWindow(&window_);
    screen->SetClock(&clock_);
    screen->SetWindowRect(0, 0, 520, 390);
    screen->SetSettings({}, keys, other, 0);
    EXPECT_EQ(screen->PrepareLists(venue_.Db()), 1);
    screen->ShowScreen(true);
    screen->Redraw();
    current_ = screen.get();
    return screen;
  }

  // Opens page `kind` at level 1 with condition `sql`, as a menu row would.
  static void Open(CSongSelectDlg& screen, int kind, std::u16string sql = {}) {
    screen.SetCurrentLevel(0);
    MenuPage& page = screen.Level(1);
    page = MenuPage();
    page.IsEnd = 1;
    page.EndType = kind;
    page.Sql = std::move(sql);
    ASSERT_EQ(screen.OpenPage(page, kind), 1) << kind;
    screen.SetCurrentLevel(1);
    screen.SetPageNumber(1);
    screen.Redraw();
  }

  static void Keys(CSongSelectDlg& screen, const std::vector<int>& keys) {
    for (int key : keys) screen.OnKey(key);
  }

  static std::vector<std::u16string> Ids(const std::vector<SongRecord>& songs) {
    std::vector<std::u16string> ids;
    for (const SongRecord& s : songs) ids.push_back(s.SongID);
    return ids;
  }

  // The ids of every song of the list at the current level, page by page.
  static std::vector<std::u16string> WholeList(CSongSelectDlg& screen) {
    std::vector<std::u16string> ids;
    screen.SetPageNumber(1);
    screen.Redraw();
    const std::u16string counter = screen.PageCounter();
    const int pages = counter == u"0/0" ? 0 : std::stoi(U8(counter.substr(counter.find(u'/') + 1)));
    for (int p = 1; p <= pages; ++p) {
      screen.SetPageNumber(p);
      screen.Redraw();
      for (const SongRecord& s : screen.PageSongs()) ids.push_back(s.SongID);
    }
    return ids;
  }

  // The song ids the shell gives for `where`, in the default song order.
  std::vector<std::u16string> Shell(const std::string& where) {
    CAdoRecordset rs;
    rs.SetConnection(&venue_.Db());
    std::vector<std::u16string> ids;
    if (rs.Open(text::Utf8ToUtf16("select SongID from song where " + where + " order by DBCount desc")) != 1) return ids;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::u16string id;
      rs.GetTextAt(0, id);
      ids.push_back(id);
    }
    return ids;
  }

  player_test::TempVenue venue_{"inputs"};
  RecordingOwner owner_;
  RecordingWindow window_;
  const CSongSelectDlg* current_ = nullptr;
  FakeClock clock_{current_};
};

INSTANTIATE_TEST_SUITE_P(RowCache, InputPagesTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Cached" : "Queried"; });

// ---- the page builder ----

TEST(PageBuilder, LetterPadRoundsHalfUpAndEndsWithTheWildcard) {
  // 100 x 53: columns of 16.67, rows of 10.6; add 0.5 and cut.
  const std::vector<PadCell> cells = LetterPadCells({10, 20, 110, 73});
  ASSERT_EQ(cells.size(), 27u);
  struct Case {
    std::size_t index;
    PadCell cell;
  };
  for (const Case& c : {Case{0, {{10, 20, 27, 31}, 193}}, Case{1, {{27, 20, 43, 31}, 194}},
                        Case{5, {{93, 20, 110, 31}, 198}}, Case{6, {{10, 31, 27, 41}, 199}},
                        Case{25, {{27, 62, 43, 73}, 218}}, Case{26, {{43, 62, 60, 73}, 191}}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(cells[c.index], c.cell);
  }
}

TEST(PageBuilder, KeypadPutsSevenEightNineOnTopAndZeroConfirmBackAtTheBottom) {
  const std::vector<PadCell> cells = KeypadCells({0, 0, 90, 100}, 13, 27);
  std::vector<int> keys;
  for (const PadCell& c : cells) keys.push_back(c.Key);
  EXPECT_EQ(keys, (std::vector<int>{'7', '8', '9', '4', '5', '6', '1', '2', '3', '0', 13, 27}));
  EXPECT_EQ(cells[0].Rect, (PageRect{0, 0, 30, 25}));
  EXPECT_EQ(cells[11].Rect, (PageRect{60, 75, 90, 100}));
}

TEST(PageBuilder, LetterCodesAndPageWrap) {
  EXPECT_EQ(LetterOfCode(1), u'A');
  EXPECT_EQ(LetterOfCode(26), u'Z');
  EXPECT_EQ(LetterOfCode(27), u'?');
  EXPECT_EQ(LetterOfCode(0), 0);
  EXPECT_EQ(LetterOfCode(30), 0);
  struct Case {
    int page, pages, wrapped;
    std::u16string_view popup;
  };
  for (const Case& c : {Case{1, 3, 1, u""}, Case{4, 3, 1, u"到底啦"}, Case{0, 3, 3, u"到顶啦"}, Case{5, 0, 1, u""}}) {
    std::u16string_view popup;
    EXPECT_EQ(WrapPageNumber(c.page, c.pages, popup), c.wrapped);
    EXPECT_EQ(popup, c.popup);
  }
}

// ---- song and singer lists ----

TEST_P(InputPagesTest, PickingQueuesFlashesAndCountsOnceAndIgnoresKeysPastTheRows) {
  auto screen = Screen();
  // Language 1: songs 1, 5, 9 ... 37 (10 songs): the second page holds 4.
  Open(*screen, records::EndSongList, u"Lang=1");
  EXPECT_EQ(WholeList(*screen), Shell("Lang=1"));
  screen->SetPageNumber(2);
  screen->Redraw();
  ASSERT_EQ(screen->PageSongs().size(), 4u);
  screen->OnKey('5');
  EXPECT_TRUE(screen->Queue().Empty());

  const SongRecord second = screen->PageSongs()[1];
  screen->OnKey('2');
  ASSERT_EQ(screen->Queue().Count(), 1u);
  EXPECT_EQ(screen->Queue().Entries()[0].Song.SongID, second.SongID);
  EXPECT_EQ(window_.flashes.size(), 1u);
  EXPECT_EQ(screen->PendingCounts().Count(), 1u);
  // The same song again: no flash, no second request, no count.
  screen->OnKey('2');
  EXPECT_EQ(screen->Queue().Count(), 1u);
  EXPECT_EQ(window_.flashes.size(), 1u);
  EXPECT_EQ(screen->PendingCounts().Count(), 1u);
}

TEST_P(InputPagesTest, ZeroAndNineOnASongListOpenTheFilterPages) {
  for (const auto& [key, kind] : {std::pair{'0', CSongSelectDlg::kWordCountPageKind},
                                  std::pair{'9', CSongSelectDlg::kInitialPageKind}}) {
    auto screen = Screen();
    Open(*screen, records::EndSongList, u"Lang=1");
    screen->OnKey(key);
    ASSERT_EQ(screen->CurrentLevel(), 2);
    EXPECT_EQ(screen->Level(2).EndType, kind);
    EXPECT_EQ(screen->PageNumber(), 1);
  }
}

TEST_P(InputPagesTest, ChoosingASingerListsTheSongsOfThatSingerDuetsIncluded) {
  auto screen = Screen();
  Open(*screen, records::EndSingerList, u"1");
  ASSERT_FALSE(screen->PageSingers().empty());
  const auto at = std::find(screen->PageSingers().begin(), screen->PageSingers().end(), u"张三");
  ASSERT_NE(at, screen->PageSingers().end());
  const int k = static_cast<int>(at - screen->PageSingers().begin()) + 1;
  screen->OnKey('0' + k);
  ASSERT_EQ(screen->CurrentLevel(), 2);
  EXPECT_EQ(screen->Level(2).Sql, u"CSI:张三");
  EXPECT_EQ(screen->Level(2).EndType, records::EndSongList);
  EXPECT_EQ(window_.flashes.size(), 1u);
  // Songs 3, 8, 13 ... by 张三 alone and the duets 5, 10 ... 40.
  EXPECT_EQ(WholeList(*screen), Shell("'/' || Singer || '/' like '%/张三/%'"));
  EXPECT_EQ(WholeList(*screen).size(), 16u);
  // A key past the singers shown does nothing.
  screen->SetCurrentLevel(1);
  screen->Redraw();
  EXPECT_EQ(screen->PageSingers().size(), 5u);
  screen->OnKey('6');
  EXPECT_EQ(screen->CurrentLevel(), 1);
}

// ---- spelling ----

TEST_P(InputPagesTest, SpellingTypesLettersByCodePadAndKeyboard) {
  struct Case {
    const char* name;
    int keyMapKind;
    std::vector<int> keys;
    std::u16string text1;
    std::u16string text2;
    std::vector<int> waits;
  };
  const std::vector<Case> cases = {
      {"code 01 is A", 0, {'0', '1'}, u"A", u"", {500}},
      {"code 27 is the wildcard", 0, {'2', '7'}, u"?", u"", {500}},
      {"code 30 adds nothing", 0, {'3', '0'}, u"", u"", {500}},
      {"one digit waits", 0, {'2'}, u"", u"2", {}},
      {"confirm takes one pending digit", 0, {'2', kEnter}, u"B", u"", {}},
      {"pad cells and the wildcard cell", 0, {193 + 2, 191, 193 + 25}, u"C?Z", u"", {}},
      {"a pad cell drops a pending digit", 0, {'1', 193}, u"A", u"", {}},
      {"remote control: letter keys do nothing", 0, {'B', 'E'}, u"", u"", {}},
      {"keyboard: letter keys type", 1, {'B', 'E'}, u"BE", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    records::KeyMapSettings keys;
    keys.KeyMapKind = c.keyMapKind;
    auto screen = Screen({}, keys);
    clock_.waits.clear();
    Open(*screen, records::EndSpelling);
    Keys(*screen, c.keys);
    EXPECT_EQ(screen->CurrentLevel(), 1);
    EXPECT_EQ(screen->TypedTexts()[0], c.text1);
    EXPECT_EQ(screen->TypedTexts()[1], c.text2);
    EXPECT_EQ(clock_.waits, c.waits);
  }
}

TEST_P(InputPagesTest, ATwoDigitCodeIsShownBeforeItBecomesItsLetter) {
  auto screen = Screen();
  Open(*screen, records::EndSpelling);
  const int presents = window_.presents;
  Keys(*screen, {'0', '2'});
  ASSERT_EQ(clock_.shown.size(), 1u);
  // Drawn twice while shown: blue by the pad, then white over it.
  EXPECT_EQ(std::count(clock_.shown[0].begin(), clock_.shown[0].end(), u"02"), 2);
  EXPECT_EQ(window_.presents, presents + 1);
  EXPECT_EQ(screen->TypedTexts()[0], u"B");
}

TEST_P(InputPagesTest, EighthLetterOrConfirmSearches) {
  // "G" and seven wildcards: past the end of a song's initials only '?' matches, so every song
  // whose initials start with G.
  {
    auto screen = Screen();
    Open(*screen, records::EndSpelling);
    screen->OnKey(193 + 6);
    for (int n = 0; n < 6; ++n) screen->OnKey(191);
    EXPECT_EQ(screen->CurrentLevel(), 1);
    screen->OnKey(191);
    ASSERT_EQ(screen->CurrentLevel(), 2);
    EXPECT_EQ(screen->Level(2).Sql, u"CSO:G???????");
    EXPECT_EQ(screen->TypedTexts()[0], u"G???????");
    EXPECT_EQ(WholeList(*screen), Shell("PY like 'G%'"));
    EXPECT_EQ(WholeList(*screen).size(), 4u);
  }
  {
    auto screen = Screen();
    Open(*screen, records::EndSpelling);
    Keys(*screen, {193 + 1, kEnter});  // B, confirm
    ASSERT_EQ(screen->CurrentLevel(), 2);
    EXPECT_EQ(screen->Level(2).Sql, u"CSO:B");
    EXPECT_EQ(WholeList(*screen), Shell("PY like 'B%'"));
    // A confirm with nothing typed does not search.
    screen->SetCurrentLevel(1);
    screen->TypedTexts()[0].clear();
    screen->OnKey(kEnter);
    EXPECT_EQ(screen->CurrentLevel(), 1);
  }
}

TEST_P(InputPagesTest, SingerSpellingMatchesTheStartWithTheCacheAndAnywhereWithout) {
  auto screen = Screen();
  Open(*screen, records::EndSingerSpelling);
  Keys(*screen, {193 + 12, kEnter});  // M, confirm
  ASSERT_EQ(screen->CurrentLevel(), 2);
  EXPECT_EQ(screen->Level(2).EndType, records::EndSingerList);
  std::vector<std::u16string> singers = screen->PageSingers();
  std::sort(singers.begin(), singers.end());
  if (Cached()) {
    EXPECT_EQ(screen->Level(2).Sql, u"CSO:M");
    EXPECT_EQ(singers, (std::vector<std::u16string>{u"明星"}));
  } else {
    EXPECT_EQ(screen->Level(2).Sql, u"PY like '%M%' ");
    EXPECT_EQ(singers, (std::vector<std::u16string>{u"明星", u"李明", u"王小明"}));
  }
}

TEST_P(InputPagesTest, SingerSpellingWildcardsBecomeSingleCharacterMatches) {
  auto screen = Screen();
  Open(*screen, records::EndSingerSpelling);
  Keys(*screen, {191, 193 + 12, kEnter});  // ?, M
  ASSERT_EQ(screen->CurrentLevel(), 2);
  std::vector<std::u16string> singers = screen->PageSingers();
  std::sort(singers.begin(), singers.end());
  // Cached: "?M" from the start (LM); queried: '%_M%' anywhere after one character (LM, WXM).
  const std::vector<std::u16string> expected =
      Cached() ? std::vector<std::u16string>{u"李明"} : std::vector<std::u16string>{u"李明", u"王小明"};
  EXPECT_EQ(singers, expected);
}

// ---- number page ----

TEST_P(InputPagesTest, NumberPageLooksUpCountsAtOnceAndQueuesDuplicates) {
  auto screen = Screen();
  Open(*screen, records::EndSongNumber);
  auto count = [&](std::u16string_view id) {
    return venue_.Scalar(u"select DBCount from song where SongID=" + SqlQuote(id));
  };
  Keys(*screen, {'1', '2', '3'});
  EXPECT_EQ(screen->TypedTexts()[0], u"123");
  EXPECT_TRUE(screen->Queue().Empty());
  screen->OnKey(kEnter);
  ASSERT_EQ(screen->Queue().Count(), 1u);
  EXPECT_EQ(screen->Queue().Entries()[0].Song.Name, u"编号歌");
  EXPECT_EQ(count(u"123"), u"1");
  EXPECT_EQ(screen->TypedTexts()[0], u"");
  // The confirmation: the number and the name, shown for 2 s.
  ASSERT_EQ(clock_.waits, std::vector<int>{2000});
  const std::vector<std::u16string>& shown = clock_.shown.back();
  EXPECT_NE(std::find(shown.begin(), shown.end(), u"编号歌"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), u"123"), shown.end());

  // Again: queued a second time and counted again at once.
  Keys(*screen, {'1', '2', '3', kEnter});
  EXPECT_EQ(screen->Queue().Count(), 2u);
  EXPECT_EQ(count(u"123"), u"2");

  // Six digits are looked up without confirm; a number with no song vanishes quietly.
  Keys(*screen, {'2', '0', '0', '0', '0', '7'});
  EXPECT_EQ(screen->Queue().Count(), 3u);
  EXPECT_EQ(screen->Queue().Entries()[2].Song.SongID, u"200007");
  EXPECT_EQ(count(u"200007"), u"94");
  Keys(*screen, {'9', '9', kEnter});
  EXPECT_EQ(screen->Queue().Count(), 3u);
  EXPECT_EQ(screen->TypedTexts()[0], u"");
  EXPECT_EQ(screen->PendingCounts().Count(), 0u);
}

TEST_P(InputPagesTest, NumberPadCellsSendDigitsConfirmAndBack) {
  auto screen = Screen();
  Open(*screen, records::EndSongNumber);
  const PageRect pad = screen->Level(1).Rect[2];
  const std::vector<HotArea>& areas = screen->HotAreas();
  ASSERT_GE(areas.size(), 12u);
  std::vector<int> keys;
  for (std::size_t i = areas.size() - 12; i < areas.size(); ++i) {
    const HotArea& a = areas[i];
    EXPECT_TRUE(a.Left >= pad.Left && a.Right <= pad.Right && a.Top >= pad.Top && a.Bottom <= pad.Bottom);
    keys.push_back(a.Key);
  }
  EXPECT_EQ(keys, (std::vector<int>{'7', '8', '9', '4', '5', '6', '1', '2', '3', '0', 13, 27}));
}

// ---- queue pages ----

TEST_P(InputPagesTest, QueuePagesActOnTheEntryShownAndZeroSwitchesTheKind) {
  auto screen = Screen();
  Open(*screen, records::EndSongNumber);
  for (const char* id : {"200001", "200002", "200003", "200004"}) {
    for (const char* c = id; *c; ++c) screen->OnKey(*c);
    screen->OnKey(kEnter);
  }
  ASSERT_EQ(screen->Queue().Count(), 4u);
  Open(*screen, records::EndQueueDelete);
  EXPECT_EQ(Ids(screen->PageSongs()), (std::vector<std::u16string>{u"200001", u"200002", u"200003", u"200004"}));
  EXPECT_EQ(screen->PageCounter(), u"1/1");

  // '0' turns the page into the move-to-front page and back.
  screen->OnKey('0');
  EXPECT_EQ(screen->Level(1).EndType, records::EndQueueFront);
  screen->OnKey('0');
  EXPECT_EQ(screen->Level(1).EndType, records::EndQueueDelete);

  // The head is popped to play while the page shows it: row 3 is still the song shown there.
  SongRecord playing;
  ASSERT_EQ(screen->QueuePop(playing), 1);
  const std::size_t flashes = window_.flashes.size();
  screen->OnKey('3');
  EXPECT_EQ(window_.flashes.size(), flashes + 1);
  EXPECT_EQ(Ids(screen->QueueRecords()), (std::vector<std::u16string>{u"200002", u"200004"}));
  // Row 1 showed the song that left the queue... after the redraw it shows 200002; pop it first.
  ASSERT_EQ(screen->QueuePop(playing), 1);
  screen->OnKey('1');  // the entry shown as row 1 has gone
  EXPECT_EQ(window_.flashes.size(), flashes + 1);
  EXPECT_EQ(Ids(screen->QueueRecords()), (std::vector<std::u16string>{u"200004"}));
  // A key past the rows shown.
  screen->OnKey('3');
  EXPECT_EQ(Ids(screen->QueueRecords()), (std::vector<std::u16string>{u"200004"}));

  // Move to front acts on the entry shown too.
  Open(*screen, records::EndSongNumber);
  Keys(*screen, {'1', '2', '3', kEnter});
  Open(*screen, records::EndQueueFront);
  screen->OnKey('2');
  EXPECT_EQ(Ids(screen->QueueRecords()), (std::vector<std::u16string>{u"123", u"200004"}));
}

TEST_P(InputPagesTest, RandomPageShowsWhatPlaysAndHasNoAreas) {
  owner_.current.Name = u"正在唱的歌";
  auto screen = Screen();
  Open(*screen, records::EndRandom);
  EXPECT_TRUE(screen->HotAreas().empty());
  bool drawn = false;
  for (const CanvasItem& item : screen->PageItems()) drawn = drawn || (item.kind == CanvasItem::Text && item.text == u"正在唱的歌");
  EXPECT_TRUE(drawn);
  // An empty queue is filled with a random song when it is asked for one.
  SongRecord next;
  EXPECT_EQ(screen->QueuePop(next), 1);
  EXPECT_FALSE(next.Name.empty());
}

// ---- code pages ----

TEST_P(InputPagesTest, CodePagesCompareAtConfirmOrAtTheSixthDigit) {
  struct Case {
    const char* name;
    std::u16string code;
    std::vector<int> keys;
    bool quits;
    std::u16string typed;  // left on the page
  };
  const std::vector<Case> cases = {
      {"wrong code", u"1234", {'1', '2', '3', '5', kEnter}, false, u""},
      {"right code", u"1234", {'1', '2', '3', '4', kEnter}, true, u"1234"},
      {"five digits wait for confirm", u"12345", {'1', '2', '3', '4', '5'}, false, u"12345"},
      {"a sixth digit checks six and fails", u"12345", {'1', '2', '3', '4', '5', '5'}, false, u""},
      {"five digits and confirm", u"12345", {'1', '2', '3', '4', '5', kEnter}, true, u"12345"},
      {"six digits need no confirm", u"654321", {'6', '5', '4', '3', '2', '1'}, true, u"654321"},
      {"tries have no limit", u"1", {'2', kEnter, '3', kEnter, '4', kEnter, '1', kEnter}, true, u"1"},
      {"other keys are not used", u"1", {'B', 193}, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner_.calls.clear();
    records::OtherSettings other;
    other.ExitCode = c.code;
    auto screen = Screen(other);
    Open(*screen, records::EndExitCode);
    Keys(*screen, c.keys);
    EXPECT_EQ(owner_.calls, c.quits ? std::vector<std::string>{"quit"} : std::vector<std::string>{});
    EXPECT_EQ(screen->TypedTexts()[0], c.typed);
    // One star per digit typed (a matching sixth digit is compared without a redraw).
    bool stars = c.typed.empty() || c.quits;
    for (const CanvasItem& item : screen->PageItems()) stars = stars || item.text == std::u16string(c.typed.size(), u'*');
    EXPECT_TRUE(stars);
  }
}

TEST_P(InputPagesTest, ShutdownClosesPlaybackCountsThenPowersOffAndQuits) {
  records::OtherSettings other;
  other.ShutdownCode = u"8888";
  auto screen = Screen(other);
  Open(*screen, records::EndSongList, u"Lang=1");
  const SongRecord picked = screen->PageSongs()[0];
  screen->OnKey('1');
  ASSERT_EQ(screen->PendingCounts().Count(), 1u);
  const std::u16string before = venue_.Scalar(u"select DBCount from song where SongID=" + SqlQuote(picked.SongID));
  std::u16string atPowerOff;
  owner_.onPowerOff = [&] {
    atPowerOff = venue_.Scalar(u"select DBCount from song where SongID=" + SqlQuote(picked.SongID));
  };
  // The power-off command: a script that writes a file.
  const fs::path script = venue_.Folder() / "poweroff.sh";
  const fs::path written = venue_.Folder() / "powered-off";
  std::ofstream(script) << "#!/bin/sh\necho off > '" << written.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const char* previous = std::getenv("ZR_POWER_OFF_COMMAND");
  const std::string kept = previous ? previous : "";
  ::setenv("ZR_POWER_OFF_COMMAND", script.c_str(), 1);
  Open(*screen, records::EndShutdownCode);
  clock_.waits.clear();
  Keys(*screen, {'8', '8', '8', '8', kEnter});
  if (previous) ::setenv("ZR_POWER_OFF_COMMAND", kept.c_str(), 1); else ::unsetenv("ZR_POWER_OFF_COMMAND");
  EXPECT_TRUE(fs::exists(written));
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"close", "poweroff", "quit"}));
  EXPECT_EQ(clock_.waits, std::vector<int>{1000});
  EXPECT_EQ(std::stoi(U8(atPowerOff)), std::stoi(U8(before)) + 1);
  EXPECT_EQ(screen->PendingCounts().Count(), 0u);
}

TEST_P(InputPagesTest, CentredPagesMoveTheirAreasWithThePicture) {
  // A skin whose code, word-count and initial pages are 40 x 30 pictures not filling the canvas.
  const fs::path file = venue_.Folder() / "Skin" / "small.zrn";
  {
    player_test::SkinBuilder skin(file, venue_.Password(), u"小");
    ASSERT_TRUE(skin.Ok());
    records::MenuRecord root;
    root.IsFull = 1;
    ASSERT_TRUE(skin.Add(u"Menu", root, Qt::black));
    for (int kind : {int{records::EndExitCode}, int{records::EndShutdownCode}, CSongSelectDlg::kWordCountPageKind,
                     CSongSelectDlg::kInitialPageKind}) {
      records::MenuRecord t;
      t.GroupID = std::u16string(records::kPageKindGroupId);
      t.IsEnd = 1;
      t.EndType = kind;
      for (int n = 0; n < 10; ++n) t.Rect[static_cast<std::size_t>(n)] = {.X = 2 * n, .Width = 3, .Y = 1, .Height = 4};
      t.Rect[0] = {.X = 0, .Width = 30, .Y = 0, .Height = 20};
      t.Rect[2] = {.X = 0, .Width = 30, .Y = 0, .Height = 20};
      ASSERT_TRUE(skin.Add(u"Menu", t, Qt::darkGreen));
    }
  }
  records::OtherSettings other;
  other.SkinFile = u"small.zrn";
  auto screen = Screen(other);
  const int dx = (520 - 40) / 2, dy = (390 - 30) / 2;
  for (int kind : {int{records::EndExitCode}, int{records::EndShutdownCode}, CSongSelectDlg::kWordCountPageKind,
                   CSongSelectDlg::kInitialPageKind}) {
    SCOPED_TRACE(kind);
    Open(*screen, kind);
    ASSERT_FALSE(screen->HotAreas().empty());
    for (const HotArea& a : screen->HotAreas()) {
      EXPECT_GE(a.Left, dx);
      EXPECT_GE(a.Top, dy);
      EXPECT_LE(a.Right, dx + 40);
      EXPECT_LE(a.Bottom, dy + 30);
    }
  }
  // The word-count pad: rectangle 10 sends '0', rectangles 1 to 9 '1' to '9'.
  Open(*screen, CSongSelectDlg::kWordCountPageKind);
  std::u16string keys;
  for (const HotArea& a : screen->HotAreas()) keys.push_back(a.Key);
  EXPECT_EQ(keys, u"1234567890");
  EXPECT_EQ(screen->HotAreas()[9].Left, dx + 18);
}

// ---- skin choice ----

class SkinChoiceTest : public InputPagesTest {
 protected:
  void SetUp() override {
    InputPagesTest::SetUp();
    ASSERT_TRUE(
        Templates().CopyTo(tools::SkinLook::Warm, u"暖色", venue_.Password(), venue_.Folder() / "Skin" / "warm.zrn"));
    // A skin file of the other kind: listed by the skins, never offered on the page.
    std::ofstream(venue_.Folder() / "Skin" / "plain.zrf") << "pictures";
  }
  // The key of the row showing `name`, 0 when none.
  static int RowKey(CSongSelectDlg& screen, std::u16string_view name) {
    for (std::size_t k = 0; k < screen.PageSkins().size(); ++k) {
      if (screen.PageSkins()[k].DisplayName == name) return static_cast<int>('1' + k);
    }
    return 0;
  }
  static QRgb RootProbe(CSongSelectDlg& screen) { return screen.Level(0).Picture.Image().pixel(3, 80); }
  // The warm look's background is red over blue, the classic one's blue over red.
  static bool Warm(QRgb pixel) { return qRed(pixel) > qBlue(pixel); }
};

INSTANTIATE_TEST_SUITE_P(RowCache, SkinChoiceTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Cached" : "Queried"; });

TEST_P(SkinChoiceTest, AnotherSkinReloadsEveryLevel) {
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    owner_.calls.clear();
    records::OtherSettings other;
    other.SkinChangeMode = option;
    auto screen = Screen(other);
    // Through the menus: '9' system, '1' skin page.
    Keys(*screen, {'9', '1'});
    ASSERT_EQ(screen->CurrentLevel(), 2);
    ASSERT_EQ(screen->Level(2).EndType, CSongSelectDlg::kSkinPageKind);
    ASSERT_EQ(screen->PageSkins().size(), 2u);  // the two databases, not the .zrf file
    EXPECT_EQ(screen->PageCounter(), u"1/1");
    const QRgb oldRoot = RootProbe(*screen);
    const QRgb oldMenu = screen->Level(1).Picture.Image().pixel(3, 80);
    const QRgb oldPage = screen->Level(2).Picture.Image().pixel(3, 80);

    // The skin in use: nothing.
    std::size_t flashes = window_.flashes.size();
    screen->OnKey(RowKey(*screen, u"经典"));
    EXPECT_EQ(screen->Settings().SkinFile, u"JD_gb.zrn");
    EXPECT_EQ(window_.flashes.size(), flashes);

    screen->OnKey(RowKey(*screen, u"暖色"));
    EXPECT_EQ(screen->Settings().SkinFile, u"warm.zrn");
    EXPECT_EQ(window_.flashes.size(), flashes + 1);
    EXPECT_NE(RootProbe(*screen), oldRoot);
    EXPECT_NE(screen->Level(1).Picture.Image().pixel(3, 80), oldMenu);
    EXPECT_NE(screen->Level(2).Picture.Image().pixel(3, 80), oldPage);
    EXPECT_EQ(screen->CurrentLevel(), 2);
    // The canvas shows the new skin's page.
    EXPECT_EQ(screen->Canvas().pixel(3, 80), screen->Level(2).Picture.Image().pixel(3, 80));
    EXPECT_EQ(owner_.calls, option == 0 ? std::vector<std::string>{"store warm.zrn"} : std::vector<std::string>{});

    // A page opened afterwards comes from the new skin: red, where the old one is blue.
    EXPECT_TRUE(Warm(oldPage) == false);
    Open(*screen, records::EndSpelling);
    EXPECT_TRUE(Warm(screen->Level(1).Picture.Image().pixel(3, 80)));
  }
}

TEST_P(SkinChoiceTest, OptionTwoOffersNothing) {
  records::OtherSettings other;
  other.SkinChangeMode = 2;
  auto screen = Screen(other);
  Open(*screen, CSongSelectDlg::kSkinPageKind);
  EXPECT_EQ(screen->PageCounter(), u"0/0");
  EXPECT_TRUE(screen->PageSkins().empty());
  const QRgb root = RootProbe(*screen);
  Keys(*screen, {'1', '2'});
  EXPECT_EQ(screen->Settings().SkinFile, u"JD_gb.zrn");
  EXPECT_EQ(RootProbe(*screen), root);
  EXPECT_TRUE(owner_.calls.empty());
}

TEST_P(SkinChoiceTest, ADamagedSkinLeavesTheOldOneWorking) {
  auto screen = Screen();
  Open(*screen, CSongSelectDlg::kSkinPageKind);
  const int key = RowKey(*screen, u"暖色");
  ASSERT_NE(key, 0);
  const QRgb root = RootProbe(*screen);
  // Damaged after it was listed.
  {
    std::ofstream out(venue_.Folder() / "Skin" / "warm.zrn", std::ios::binary | std::ios::trunc);
    out << std::string(4096, 'x');
  }
  screen->OnKey(key);
  EXPECT_EQ(screen->Settings().SkinFile, u"JD_gb.zrn");
  EXPECT_EQ(RootProbe(*screen), root);
  EXPECT_TRUE(owner_.calls.empty());
  EXPECT_EQ(screen->CurrentLevel(), 1);
  // The menus still work: back on the root, '2' opens the spelling page.
  screen->SetCurrentLevel(0);
  screen->OnKey('2');
  ASSERT_EQ(screen->CurrentLevel(), 1);
  EXPECT_EQ(screen->Level(1).EndType, records::EndSpelling);
}

// ---- filters ----

TEST_P(InputPagesTest, WordCountKeysSwapAListsOwnConditionOrNarrowIt) {
  struct Case {
    const char* name;
    std::u16string listSql;
    int key;
    std::u16string sqlAfter;
    std::u16string filter;
    std::string shell;  // the list it leaves
  };
  const std::vector<Case> cases = {
      {"by word count: swapped", u"WordNum=4", '2', u"WordNum=2", u"", "WordNum=2"},
      {"by language: narrowed", u"Lang=1", '2', u"Lang=1", u" AND WordNum=2", "Lang=1 AND WordNum=2"},
      {"nine or more", u"Lang=1", '9', u"Lang=1", u" AND WordNum>=9", "Lang=1 AND WordNum>=9"},
      {"zero removes the filter", u"Lang=1", '0', u"Lang=1", u"", "Lang=1"},
      {"zero on a word-count list lists all", u"WordNum=4", '0', u"1", u"", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = Screen();
    Open(*screen, records::EndSongList, c.listSql);
    screen->OnKey('0');
    ASSERT_EQ(screen->CurrentLevel(), 2);
    screen->OnKey(c.key);
    ASSERT_EQ(screen->CurrentLevel(), 1);
    EXPECT_EQ(screen->Level(1).Sql, c.sqlAfter);
    EXPECT_EQ(screen->ExtraFilterText(), c.filter);
    EXPECT_EQ(screen->PageNumber(), 1);
    EXPECT_EQ(WholeList(*screen), Shell(c.shell));
  }
}

TEST_P(InputPagesTest, InitialKeysFilterByTheFirstInitialAndTheWildcardRemovesIt) {
  struct Case {
    const char* name;
    std::u16string listSql;
    std::vector<int> keys;
    std::u16string sqlAfter;
    int filterKind;
    std::string shell;
    std::vector<int> waits;
  };
  const std::vector<Case> cases = {
      {"pad letter narrows", u"Lang=1", {193 + 1}, u"Lang=1", 21, "Lang=1 AND PY like 'B%'", {500}},
      {"code 03 narrows", u"Lang=2", {'0', '3'}, u"Lang=2", 21, "Lang=2 AND PY like 'C%'", {300, 500}},
      {"code 27 removes", u"Lang=1", {'2', '7'}, u"Lang=1", 0, "Lang=1", {300, 500}},
      {"a spelled list is swapped", u"CSO:B", {193 + 3}, u"CSO:D", 0, "PY like 'D%'", {500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = Screen();
    Open(*screen, records::EndSongList, c.listSql);
    screen->OnKey('9');
    ASSERT_EQ(screen->CurrentLevel(), 2);
    clock_.waits.clear();
    Keys(*screen, c.keys);
    ASSERT_EQ(screen->CurrentLevel(), 1);
    EXPECT_EQ(screen->Level(1).Sql, c.sqlAfter);
    EXPECT_EQ(screen->ExtraFilterKind(), c.filterKind);
    EXPECT_EQ(clock_.waits, c.waits);
    EXPECT_TRUE(screen->TypedTexts()[2].empty());
    EXPECT_EQ(WholeList(*screen), Shell(c.shell));
  }
}

}  // namespace

namespace {

// Timers that fire only when the test says so.
class HeldTimers : public ITimerHost {
 public:
  void StartTimer(int id, int) override { running_.insert(id); }
  void StopTimer(int id) override { running_.erase(id); }
  bool IsRunning(int id) const override { return running_.count(id) != 0; }
  void SetHandler(std::function<void(int)> handler) override { handler_ = std::move(handler); }
  void Fire(int id) {
    if (IsRunning(id) && handler_) handler_(id);
  }

 private:
  std::set<int> running_;
  std::function<void(int)> handler_;
};

}  // namespace

// Another program holds the database (an import, or the shell in "begin exclusive") longer than
// the player's busy timeout. A request by number and a flush of the list's picks return at once
// instead of standing the screen still for the timeout; their counts are not lost: they survive
// a quit of the screen and arrive once the lock is released.
TEST_P(InputPagesTest, CountsMeetingAHeldDatabaseNeitherFreezeTheScreenNorGetLost) {
  const fs::path countsFile = venue_.Folder() / "Setup" / "room.cnt";
  auto count = [&](std::u16string_view id) {
    return std::stoi(U8(venue_.Scalar(u"select DBCount from song where SongID=" + SqlQuote(id))));
  };
  HeldTimers timers;
  auto screen = Screen();
  screen->SetTimers(&timers);
  screen->KeepPlayCountsIn(countsFile);
  Open(*screen, records::EndSongList, u"Lang=1");
  const std::u16string picked = screen->PageSongs()[0].SongID;
  const int pickedBefore = count(picked);
  const int numberBefore = count(u"123");
  ASSERT_EQ(venue_.Db().Object()->BusyTimeout(), db::Connection::kBusyTimeoutMs);

  CAdoConnection other;
  ASSERT_EQ(other.OpenAccess((venue_.Folder() / "Tarvo.dat").u16string(), venue_.Password()), 1);
  CAdoRecordset lock;
  lock.SetConnection(&other);
  ASSERT_EQ(lock.Open(u"begin exclusive"), 1);

  // Far below the busy timeout (5 s) on any machine: a screen that waited for the lock fails.
  constexpr auto kNoWait = std::chrono::milliseconds(db::Connection::kBusyTimeoutMs / 5);
  screen->OnKey('1');  // a pick from the list: counted at the next flush
  ASSERT_EQ(screen->PendingCounts().Count(), 1u);
  Open(*screen, records::EndSongNumber);
  auto start = std::chrono::steady_clock::now();
  Keys(*screen, {'1', '2', '3', kEnter});
  EXPECT_LT(std::chrono::steady_clock::now() - start, kNoWait);
  ASSERT_EQ(screen->Queue().Count(), 2u);
  start = std::chrono::steady_clock::now();
  screen->FlushPlayCounts();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kNoWait);
  EXPECT_EQ(screen->PendingCounts().Count(), 2u);
  EXPECT_TRUE(timers.IsRunning(CSongSelectDlg::kTimerPlayCounts));
  timers.Fire(CSongSelectDlg::kTimerPlayCounts);  // still held: they keep waiting
  EXPECT_EQ(screen->PendingCounts().Count(), 2u);
  EXPECT_EQ(count(u"123"), numberBefore);

  // The screen goes (the player quits) while the lock is still held: the counts stay in the file.
  screen->OnDestroy();
  screen.reset();
  EXPECT_TRUE(fs::exists(countsFile));
  ASSERT_EQ(lock.Open(u"commit"), 1);
  EXPECT_EQ(count(u"123"), numberBefore);

  // The next run takes them up and stores them once the database is free.
  auto next = Screen();
  next->SetTimers(&timers);
  next->KeepPlayCountsIn(countsFile);
  EXPECT_EQ(count(picked), pickedBefore + 1);
  EXPECT_EQ(count(u"123"), numberBefore + 1);
  EXPECT_EQ(next->PendingCounts().Count(), 0u);
  EXPECT_FALSE(fs::exists(countsFile));
  EXPECT_FALSE(timers.IsRunning(CSongSelectDlg::kTimerPlayCounts));

  // Within one run: held, then released before the retry.
  ASSERT_EQ(lock.Open(u"begin exclusive"), 1);
  Open(*next, records::EndSongNumber);
  Keys(*next, {'1', '2', '3', kEnter});
  EXPECT_EQ(next->PendingCounts().Count(), 1u);
  ASSERT_EQ(lock.Open(u"commit"), 1);
  timers.Fire(CSongSelectDlg::kTimerPlayCounts);
  EXPECT_EQ(count(u"123"), numberBefore + 2);
  EXPECT_EQ(next->PendingCounts().Count(), 0u);
  EXPECT_FALSE(timers.IsRunning(CSongSelectDlg::kTimerPlayCounts));
  EXPECT_FALSE(fs::exists(countsFile));
}

// A list in singer order comes out as ZRSetup's Song page sorts by singer: Chinese in pinyin
// order (本店歌手 "ben" before 儿童合唱团 "er", the reverse of their code points), Latin letters
// without regard to case, from the row cache and from the database alike.
TEST_P(InputPagesTest, SingerOrderIsZRSetupsPinyinOrder) {
  ASSERT_TRUE(venue_.Run(u"insert into Song (SongID, Name, Singer, PY, Lang, DBCount) values "
                         u"('800001', '小燕子', '儿童合唱团', 'XYZ', 9, 5), "
                         u"('800002', '夜来香', '本店歌手', 'YLX', 9, 4), "
                         u"('800003', '吻别', '张学友', 'WB', 9, 3), "
                         u"('800004', '离别', '阿杜', 'LB', 9, 2), "
                         u"('800005', '海阔天空', 'beyond', 'HKTK', 9, 1), "
                         u"('800006', '光辉岁月', 'Beyond', 'GHSY', 9, 0), "
                         u"('800007', '月亮代表我的心', '邓丽君', 'YLDBWDX', 9, 6)"));
  records::OtherSettings other;
  other.SongOrder = 6;  // by singer
  auto screen = Screen(other);
  Open(*screen, records::EndSongList, u"Lang=9");
  const std::vector<std::u16string> player = WholeList(*screen);

  const std::optional<std::vector<records::SongRow>> rows =
      admin::ListSongs(venue_.Db(), 3 /* 歌星 */, admin::SongFindCriteria{});
  ASSERT_TRUE(rows);
  std::vector<std::u16string> setup;
  for (const records::SongRow& row : *rows) {
    if (row.Lang == 9) setup.push_back(row.SongID);
  }
  ASSERT_EQ(setup.size(), 7u);
  EXPECT_EQ(player, setup);
  // 阿杜 ā, 本店歌手 běn, (beyond, Beyond), 邓丽君 dèng, 儿童合唱团 ér, 张学友 zhāng.
  const auto at = [&](const char16_t* id) { return std::find(player.begin(), player.end(), id) - player.begin(); };
  EXPECT_LT(at(u"800004"), at(u"800002"));
  EXPECT_LT(at(u"800002"), at(u"800007"));
  EXPECT_LT(at(u"800007"), at(u"800001"));
  EXPECT_LT(at(u"800001"), at(u"800003"));
}
