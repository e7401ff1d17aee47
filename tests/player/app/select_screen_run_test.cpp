// The program's selection screen (its plain class, window and the main window's playback steps)
// driven by keys on a venue with the default skin: menus in both modes, a language list against
// the sqlcipher shell, page turns with their popups, queued rows, and the strip while the queue
// plays out.
#include <gtest/gtest.h>

#include "app/screen_run.h"
#include "shared/records/setup_table.h"
#include "support/sqlcipher_shell.h"

using namespace zr::player::testing;
using zr::records::SongRecord;

namespace {

// The SongIDs the sqlcipher shell prints for `statement` on the venue's database.
std::vector<std::u16string> ShellSongIds(const TestVenue& venue, const std::string& statement) {
  return zr::player_test::ShellFirstColumn(
      venue.Path() / "Tarvo.dat", zr::settings::CVenueSettings(venue.Path() / "ZR.ini").DatabasePassword(), statement);
}

class SelectScreenRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    ASSERT_EQ(MakeDefaultSkin(venue_), "");
    // Thirteen songs of language 1 with distinct play counts, two of language 0.
    std::u16string sql = u"insert into Song (SongID, Name, Singer, PY, FileName, Lang, DBCount) values ";
    for (int i = 1; i <= 15; ++i) {
      const std::string id = "1000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      venue_.Touch("Song/" + id + ".zrv");
      sql += zr::text::Utf8ToUtf16((i > 1 ? ", " : "") + std::string("('") + id + "', '歌" + std::to_string(i) +
                                   "', '歌手', 'G" + std::to_string(i) + "', '" + id + ".zrv', " +
                                   (i <= 13 ? "1" : "0") + ", " + std::to_string(100 - i) + ")");
    }
    ASSERT_TRUE(venue_.Run(sql));
    zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(venue_.Database());
    settings.Other.UseMenuBuffer = 0;  // every list page queried
    ASSERT_TRUE(zr::records::SaveOtherSettings(venue_.Database(), settings.Other));
    venue_.CloseDatabase();
  }

  TestVenue venue_{"selectrun"};
};

TEST_F(SelectScreenRun, WindowedKeysListPlayAndTheStripFollows) {
  ScreenRun run(venue_);
  ASSERT_EQ(run.dialog->StartFailure(), CZRPlayerDlg::Failure::None);
  zr::player::CSongSelectDlg& select = run.Select();
  EXPECT_FALSE(run.screen->Shown());
  run.dialog->OnKeyDown('1');  // only shows the screen
  EXPECT_TRUE(run.screen->Shown());
  EXPECT_TRUE(run.screen->Window().isVisible());
  EXPECT_EQ(select.CurrentLevel(), 0);
  run.dialog->OnKeyDown('1');  // languages
  run.dialog->OnKeyDown('2');  // language 1
  ASSERT_EQ(select.CurrentLevel(), 2);
  ASSERT_EQ(select.Level(2).EndType, zr::records::EndSongList);
  EXPECT_EQ(select.Level(2).Sql, u"Lang=1");

  // The page shows the rows the same statement gives in the shell.
  const std::vector<std::u16string> shell =
      ShellSongIds(venue_, "select SongID from song where Lang=1   order by DBCount desc");
  ASSERT_EQ(shell.size(), 13u);
  auto pageIds = [&] {
    std::vector<std::u16string> ids;
    for (const SongRecord& s : select.PageSongs()) ids.push_back(s.SongID);
    return ids;
  };
  EXPECT_EQ(pageIds(), std::vector<std::u16string>(shell.begin(), shell.begin() + 6));
  EXPECT_EQ(select.PageCounter(), u"1/3");

  // Page turns as the page keys will make them.
  select.SetPageNumber(3);
  select.Redraw();
  EXPECT_EQ(pageIds(), std::vector<std::u16string>{shell[12]});
  select.SetPageNumber(4);
  select.Redraw();
  EXPECT_EQ(select.PageNumber(), 1);
  select.SetPageNumber(0);
  select.Redraw();
  EXPECT_EQ(select.PageNumber(), 3);
  EXPECT_EQ(run.popups.texts, (std::vector<std::u16string>{u"到底啦", u"到顶啦"}));

  // Two rows queued from page 1 (as picking will) turn yellow.
  select.SetPageNumber(1);
  select.Redraw();
  const SongRecord first = select.PageSongs()[0];
  const SongRecord second = select.PageSongs()[1];
  select.QueuePush(first, 1);
  select.QueuePush(second, 1);
  select.Redraw();
  auto colourOf = [&](const std::u16string& name) {
    for (const auto& item : select.PageItems()) {
      if (item.kind == zr::player::CanvasItem::Text && item.text == name) return item.colour;
    }
    return zr::widgets::ColorRef{0x1234};
  };
  EXPECT_EQ(colourOf(first.Name), zr::player::kYellow);
  EXPECT_EQ(colourOf(second.Name), zr::player::kYellow);
  EXPECT_EQ(colourOf(select.PageSongs()[2].Name), zr::player::kWhite);

  // Stretched to twice the canvas: the window shows the canvas scaled, and a row is hit (and
  // framed in grey on the window) where it is drawn.
  run.screen->Window().PlaceAt(QRect(100, 50, 1040, 780));
  QImage shown = run.screen->Window().Grab();
  ASSERT_EQ(shown.size(), QSize(1040, 780));
  EXPECT_EQ(shown.pixel(2 * 260 + 1, 2 * 100 + 1), select.Canvas().pixel(260, 100));
  const zr::player::HotArea row = select.HotAreas()[select.HotAreas().size() - 10];  // the first song row
  ASSERT_EQ(row.Key, '1');
  EXPECT_EQ(select.HitTest({100 + 2 * row.Left + 4, 50 + 2 * row.Top + 4}), '1');
  ASSERT_TRUE(select.Highlight());
  EXPECT_EQ(*select.Highlight(), (zr::player::PageRect{2 * row.Left, 2 * row.Top, 2 * row.Right, 2 * row.Bottom}));
  shown = run.screen->Window().Grab();
  EXPECT_EQ(shown.pixel(2 * row.Left + 5, 2 * row.Top), qRgb(128, 128, 128));
  EXPECT_EQ(shown.pixel(2 * row.Left + 5, 2 * row.Bottom - 1), qRgb(192, 192, 192));

  // Timer 1 plays them one after another; the strip shows now playing and next.
  run.rig.timers.Advance(500);
  EXPECT_EQ(run.dialog->GetCurrentSong().SongID, first.SongID);
  EXPECT_EQ(run.StripTexts(), (std::vector<std::u16string>{first.Name, second.Name}));
  EXPECT_EQ(colourOf(first.Name), zr::player::kWhite);  // playing, no longer queued
  EXPECT_EQ(colourOf(second.Name), zr::player::kYellow);
  run.EndSong();
  run.rig.timers.Advance(500);
  EXPECT_EQ(run.dialog->GetCurrentSong().SongID, second.SongID);
  EXPECT_EQ(run.StripTexts(), (std::vector<std::u16string>{second.Name, u"请点播"}));
  run.EndSong();
  run.rig.timers.Advance(500);
  // The queue is empty: background music again.
  EXPECT_EQ(run.dialog->State(), StateBackground);
  EXPECT_EQ(std::filesystem::path(run.rig.engine.plays.back()).filename(), "ZRBack.zrv");
  EXPECT_EQ(run.StripTexts(), (std::vector<std::u16string>{u"背景音乐", u"请点播"}));
}

// A venue as make-venue leaves it has no background music: nothing else draws the menu before
// the first key shows the screen.
TEST_F(SelectScreenRun, WithoutBackgroundMusicTheFirstKeyShowsTheMenu) {
  ScreenRun run(venue_, {.missingFilesFail = true});
  ASSERT_EQ(run.dialog->StartFailure(), CZRPlayerDlg::Failure::None);
  ASSERT_EQ(run.dialog->State(), StateIdle);
  run.dialog->OnKeyDown('1');
  ASSERT_TRUE(run.screen->Shown());
  zr::player::CSongSelectDlg& select = run.Select();
  EXPECT_FALSE(select.PageItems().empty());
  EXPECT_EQ(select.HotAreas().size(), 10u);  // the root's rows
  // The page area shows the root's picture, not the black of an undrawn canvas.
  const QImage shown = run.screen->Window().Grab();
  int black = 0;
  for (int y = 0; y < select.ListAreaHeight(); y += 10) {
    for (int x = 0; x < select.CanvasWidth(); x += 10) black += shown.pixel(x, y) == qRgb(0, 0, 0);
  }
  EXPECT_LT(black, 10);
}

TEST_F(SelectScreenRun, BigMenuKeysActAtOnce) {
  ScreenRun run(venue_, {.monitors = {{{0, 0, 800, 600}, true}, {{800, 0, 1824, 768}, false}}});
  ASSERT_TRUE(run.dialog->BigMenu());
  zr::player::CSongSelectDlg& select = run.Select();
  EXPECT_TRUE(run.screen->Shown());
  EXPECT_EQ(run.screen->Window().geometry(), QRect(0, 0, 800, 600));
  run.dialog->OnKeyDown('1');
  run.dialog->OnKeyDown('1');
  ASSERT_EQ(select.CurrentLevel(), 2);
  EXPECT_EQ(select.Level(2).Sql, u"Lang=0");
  EXPECT_EQ(select.PageSongs().size(), 2u);
  // The counter in big-menu mode: the small font (30 pixels) with its shadow.
  bool counter = false;
  for (const auto& item : select.PageItems()) {
    if (item.kind == zr::player::CanvasItem::Text && item.text == u"1/1") counter = item.fontHeight == 30;
  }
  EXPECT_TRUE(counter);
  // The window shows the canvas one to one.
  const QImage shown = run.screen->Window().Grab();
  EXPECT_EQ(shown.size(), QSize(800, 600));
  EXPECT_EQ(shown.pixel(400, 300), select.Canvas().pixel(400, 300));
}

}  // namespace
