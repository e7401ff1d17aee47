// Mouse clicks on the default skin's pages as a guest makes them: every end page takes the click
// on its own letter, digit, row or photo, never on the menu it was opened from; and the grey
// highlight frame follows what lies under the cursor as pages change, and leaves with the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/screen_run.h"
#include "player/selection/page_builder.h"
#include "shared/records/setup_table.h"
#include "support/skin_builder.h"
#include "tools/make-skin/skin_maker.h"

using namespace zr::player::testing;
using zr::player::CSongSelectDlg;
using zr::player::HotArea;
using zr::records::SongRecord;

namespace {

constexpr QRect kWindowPlace(100, 50, 1040, 780);  // twice the windowed canvas

// Waits nothing: the letter codes and confirmations are shown for no time.
class NoWaitClock : public zr::player::ISelectScreenClock {
 public:
  void Wait(int) override {}
};

// The screen point at the centre of `area` (canvas coordinates) in a window at kWindowPlace.
QPoint ScreenCentre(const HotArea& area) {
  return {kWindowPlace.left() + area.Left + area.Right, kWindowPlace.top() + area.Top + area.Bottom};
}

// Whether `area` (canvas coordinates) covers the screen point `p`.
bool Covers(const HotArea& area, QPoint p) {
  const int left = kWindowPlace.left() + 2 * area.Left, right = kWindowPlace.left() + 2 * area.Right;
  const int top = kWindowPlace.top() + 2 * area.Top, bottom = kWindowPlace.top() + 2 * area.Bottom;
  return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
}

// The page's own area of `key`: the page adds its areas after anything else it holds.
std::optional<HotArea> OwnArea(const CSongSelectDlg& select, std::uint8_t key) {
  const auto& areas = select.HotAreas();
  for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
    if (it->Key == key) return *it;
  }
  return std::nullopt;
}

std::uint8_t PadLetter(char letter) { return static_cast<std::uint8_t>(letter + 128); }

std::vector<std::u16string> QueuedIds(const CSongSelectDlg& select) {
  std::vector<std::u16string> ids;
  for (const SongRecord& song : select.QueueRecords()) ids.push_back(song.SongID);
  return ids;
}

class SelectScreenClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    ASSERT_EQ(MakeDefaultSkin(venue_), "");
    std::u16string sql = u"insert into Song (SongID, Name, Singer, PY, FileName, Lang, WordNum, DBCount) values ";
    for (int i = 1; i <= 8; ++i) {
      const std::string id = "20000" + std::to_string(i);
      venue_.Touch("Song/" + id + ".zrv");
      sql += zr::text::Utf8ToUtf16((i > 1 ? ", " : "") + std::string("('") + id + "', '曲" + std::to_string(i) +
                                   "', '歌手" + std::to_string(i) + "', 'Q" + std::to_string(i) + "', '" + id +
                                   ".zrv', 1, 2, " + std::to_string(100 - i) + ")");
    }
    ASSERT_TRUE(venue_.Run(sql));
    ASSERT_TRUE(venue_.Run(u"insert into Singer (Name, PY, Type, SongCount) values ('甲', 'J', 0, 1), "
                           u"('乙', 'Y', 0, 1), ('丙', 'B', 0, 1), ('丁', 'D', 0, 1)"));
    zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(venue_.Database());
    settings.Other.UseMenuBuffer = 0;
    ASSERT_TRUE(zr::records::SaveOtherSettings(venue_.Database(), settings.Other));
    venue_.CloseDatabase();
  }

  TestVenue venue_{"clicks"};
};

// A click on each kind of end page of the default skin, reached by its keys from the root.
TEST_F(SelectScreenClicks, EveryEndPageTakesTheClickOnItsOwnItem) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // after the key that shows the screen
    std::uint8_t click;
    std::function<void(ScreenRun&, const std::vector<std::u16string>& rowsBefore)> check;
  };
  auto typed = [](std::u16string text) {
    return [text](ScreenRun& run, const auto&) { EXPECT_EQ(run.Select().TypedTexts()[0], text); };
  };
  const Case cases[] = {
      {"spelling, letter A", {'2'}, PadLetter('A'), typed(u"A")},
      {"spelling, letter G", {'2'}, PadLetter('G'), typed(u"G")},
      {"spelling, wildcard", {'2'}, zr::player::kLetterPadWildcardKey, typed(u"?")},
      {"singer spelling, letter Y", {'5', '9'}, PadLetter('Y'), typed(u"Y")},
      {"song number, digit 7", {'4'}, '7', typed(u"7")},
      {"exit code, digit 5", {'9', '2'}, '5', typed(u"5")},
      {"shutdown code, digit 3", {'9', '3'}, '3', typed(u"3")},
      {"song list, row 1", {'1', '2'}, '1',
       [](ScreenRun& run, const auto& rows) {
         EXPECT_EQ(QueuedIds(run.Select()), std::vector<std::u16string>{rows.at(0)});
       }},
      {"song list, row 4", {'1', '2'}, '4',
       [](ScreenRun& run, const auto& rows) {
         EXPECT_EQ(QueuedIds(run.Select()), std::vector<std::u16string>{rows.at(3)});
       }},
      {"singer photo 2", {'5', '8'}, '2',
       [](ScreenRun& run, const auto& rows) {
         CSongSelectDlg& select = run.Select();
         ASSERT_EQ(select.CurrentLevel(), 3);
         EXPECT_EQ(select.Level(3).Sql, u"CSI:" + rows.at(1));
       }},
      {"queue delete, row 2", {'8', '1'}, '2',
       [](ScreenRun& run, const auto& rows) {
         EXPECT_EQ(QueuedIds(run.Select()), (std::vector<std::u16string>{rows.at(0), rows.at(2)}));
       }},
      {"queue to front, row 3", {'8', '2'}, '3',
       [](ScreenRun& run, const auto& rows) {
         EXPECT_EQ(QueuedIds(run.Select()), (std::vector<std::u16string>{rows.at(2), rows.at(0), rows.at(1)}));
       }},
      {"word count, 3", {'1', '2', '0'}, '3',
       [](ScreenRun& run, const auto&) {
         CSongSelectDlg& select = run.Select();
         EXPECT_EQ(select.ExtraFilterKind(), 20);
         EXPECT_EQ(select.ExtraFilterValue(), 3);
         EXPECT_EQ(select.CurrentLevel(), 2);
       }},
      {"first initial, B", {'1', '2', '9'}, PadLetter('B'),
       [](ScreenRun& run, const auto&) {
         CSongSelectDlg& select = run.Select();
         EXPECT_EQ(select.ExtraFilterKind(), 21);
         EXPECT_EQ(select.ExtraFilterValue(), 'B');
         EXPECT_EQ(select.CurrentLevel(), 2);
       }},
      {"skin list, row 2", {'9', '1'}, '2',
       [](ScreenRun& run, const auto& rows) {
         CSongSelectDlg& select = run.Select();
         ASSERT_GE(select.CurrentSkin(), 0);
         EXPECT_EQ(select.Skins()[static_cast<std::size_t>(select.CurrentSkin())].FileName, rows.at(1));
       }},
  };
  std::string error;
  const std::string password = zr::settings::CVenueSettings(venue_.Path() / "ZR.ini").DatabasePassword();
  ASSERT_TRUE(zr::tools::MakeSkin(venue_.Path() / "Skin" / "ZZ_gb.zrn", password, u"暖色", error,
                                  zr::tools::SkinLook::Warm))
      << error;
  ScreenRun run(venue_);
  ASSERT_EQ(run.dialog->StartFailure(), CZRPlayerDlg::Failure::None);
  CSongSelectDlg& select = run.Select();
  NoWaitClock clock;
  select.SetClock(&clock);
  run.dialog->OnKeyDown('1');  // shows the screen
  run.screen->Window().PlaceAt(kWindowPlace);
  const int mainMenuKey = select.KeySettings().Keys[zr::records::KeyMainMenu];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run.dialog->OnKeyDown(mainMenuKey);
    ASSERT_EQ(select.CurrentLevel(), 0);
    for (std::u16string& text : select.TypedTexts()) text.clear();
    select.QueueClear();
    const bool queuePage = c.keys.front() == '8';
    if (queuePage) {
      for (const char* id : {"200001", "200002", "200003"}) {
        SongRecord song;
        song.SongID = zr::text::Utf8ToUtf16(id);
        song.Name = u"曲";
        select.QueuePush(song, 0);
      }
    }
    std::vector<HotArea> parentAreas;
    for (int key : c.keys) {
      parentAreas = select.HotAreas();
      run.dialog->OnKeyDown(key);
    }
    ASSERT_TRUE(select.Level(select.CurrentLevel()).IsEnd);

    // Every item of the page is hit where it is drawn: none of the menu's rows below it counts.
    std::vector<HotArea> own;
    for (const HotArea& a : select.HotAreas()) {
      if (std::find(parentAreas.begin(), parentAreas.end(), a) == parentAreas.end()) own.push_back(a);
    }
    ASSERT_FALSE(own.empty());
    for (const HotArea& a : own) {
      const QPoint centre = ScreenCentre(a);
      // Where the page's own items overlap, the first one counts.
      const auto first = std::find_if(own.begin(), own.end(), [&](const HotArea& o) { return Covers(o, centre); });
      EXPECT_EQ(select.HitTest(centre), first->Key) << "item of key " << int(a.Key);
    }

    std::vector<std::u16string> rows;
    for (const SongRecord& song : select.PageSongs()) rows.push_back(song.SongID);
    if (select.Level(select.CurrentLevel()).EndType == zr::records::EndSingerList) rows = select.PageSingers();
    if (queuePage) rows = QueuedIds(select);
    if (select.Level(select.CurrentLevel()).EndType == 19) {
      rows.clear();
      for (const auto& skin : select.PageSkins()) rows.push_back(skin.FileName);
    }

    const std::optional<HotArea> area = OwnArea(select, c.click);
    ASSERT_TRUE(area);
    const QPoint at = ScreenCentre(*area);
    select.OnMouseMove(at);
    EXPECT_EQ(select.HitTest(at), c.click);
    select.OnLButtonUp();
    c.check(run, rows);
  }
  select.QueueClear();
}

// The frame on the window is the frame of what lies under the cursor now, or none.
TEST_F(SelectScreenClicks, TheHighlightFollowsThePagesAndLeavesWithTheMouse) {
  ScreenRun run(venue_);
  CSongSelectDlg& select = run.Select();
  run.dialog->OnKeyDown('1');
  run.screen->Window().PlaceAt(kWindowPlace);
  auto greyAt = [&](const zr::player::PageRect& frame) {
    return run.screen->Window().Grab().pixel(frame.Left + 5, frame.Top) == qRgb(128, 128, 128);
  };

  // Over the root's row 2; the key '2' opens the spelling page, whose letters lie elsewhere.
  const std::optional<HotArea> row = OwnArea(select, '2');
  ASSERT_TRUE(row);
  const QPoint at = ScreenCentre(*row);
  select.OnMouseMove(at);
  ASSERT_EQ(select.HitTest(at), '2');
  const zr::player::PageRect rowFrame = *select.Highlight();
  ASSERT_TRUE(greyAt(rowFrame));
  run.dialog->OnKeyDown('2');
  ASSERT_EQ(select.Level(select.CurrentLevel()).EndType, zr::records::EndSpelling);
  const std::optional<zr::player::PageRect> shown = select.Highlight();
  const int key = select.HitTest(at);  // what a hit test finds there now
  EXPECT_EQ(shown, select.Highlight());
  EXPECT_NE(shown, std::optional(rowFrame));
  if (key == 0) {
    EXPECT_FALSE(greyAt(rowFrame));
  }

  // Clicking a letter keeps the frame on it: the letter is still under the cursor.
  const std::optional<HotArea> letter = OwnArea(select, PadLetter('K'));
  ASSERT_TRUE(letter);
  select.OnMouseMove(ScreenCentre(*letter));
  select.HitTest(ScreenCentre(*letter));
  const zr::player::PageRect letterFrame = *select.Highlight();
  select.OnLButtonUp();
  select.OnLButtonUp();
  EXPECT_EQ(select.TypedTexts()[0], u"KK");
  EXPECT_EQ(select.Highlight(), std::optional(letterFrame));

  // The mouse mode ends (the quiet spell's timer, a real one here, runs out): no frame is left.
  select.OnTimer(CSongSelectDlg::kTimerHide);
  ASSERT_FALSE(select.IsMouseActive());
  EXPECT_FALSE(select.Highlight());
  EXPECT_FALSE(greyAt(letterFrame));
}

TEST_F(SelectScreenClicks, ThePhotoShowStartsWithoutAFrame) {
  const std::string photo = zr::player_test::JpegBytes(40, 30, Qt::red);
  std::filesystem::create_directories(venue_.Path() / "Photo");
  std::ofstream(venue_.Path() / "Photo" / "a.jpg", std::ios::binary) << photo;
  {
    zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(venue_.Database());
    settings.Other.ShowScreensaverPictures = 1;
    ASSERT_TRUE(zr::records::SaveOtherSettings(venue_.Database(), settings.Other));
    venue_.CloseDatabase();
  }
  ScreenRun run(venue_, {.monitors = {{{0, 0, 800, 600}, true}, {{800, 0, 1824, 768}, false}}});
  CSongSelectDlg& select = run.Select();
  ASSERT_TRUE(run.dialog->BigMenu());
  const std::optional<HotArea> row = OwnArea(select, '3');
  ASSERT_TRUE(row);
  const QPoint at{(row->Left + row->Right) / 2, (row->Top + row->Bottom) / 2};
  select.OnMouseMove(at);
  ASSERT_EQ(select.HitTest(at), '3');
  const zr::player::PageRect frame = *select.Highlight();
  select.OnTimer(CSongSelectDlg::kTimerHide);  // mouse mode ends, then 120 s to the show
  select.OnTimer(CSongSelectDlg::kTimerPhotoStart);
  ASSERT_TRUE(select.IsIdleShow());
  EXPECT_FALSE(select.Highlight());
  EXPECT_NE(run.screen->Window().Grab().pixel(frame.Left + 5, frame.Top), qRgb(128, 128, 128));
}

}  // namespace
