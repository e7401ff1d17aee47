/*
 * Builds a venue database and a skin file named "经典" in the venue's Skin folder before each test,
 * then checks the skin through the song-select screen that reads it. One test reads the stored
 * name back and shows that a second MakeSkin on the same path fails and keeps the first name.
 * Another loads both menu trees (big-menu off and on), checks the picture, hot-area and
 * status-page sizes against the canvas, and walks every row reachable from the root, opening each
 * end page. The last pins the root rows and system-menu rows to their end types, and checks that a
 * Warm skin loads under its own name with different pixels.
 */
#include <gtest/gtest.h>

#include "../../player/support/temp_venue.h"
#include "player/selection/song_select_dlg.h"
#include "shared/records/skin_name.h"
#include "tools/make-skin/skin_maker.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::player;

namespace {

class MakeSkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT in SetUp stops the test before its body runs, so every test can rely on both the
    // database and the skin file existing; the error text from MakeSkin is streamed into the
    // failure message.
    ASSERT_TRUE(venue_.MakeDatabase());
    std::string error;
    ASSERT_TRUE(tools::MakeSkin(file_, venue_.Password(), u"经典", error)) << error;
  }
  // Declared before file_, because members are built in declaration order and file_'s initializer
  // calls venue_.Folder().
  player_test::TempVenue venue_{"make_skin"};
  fs::path file_ = venue_.Folder() / "Skin" / "JD_gb.zrn";
};

TEST_F(MakeSkinTest, IsNamedAndNeverReplaced) {
  EXPECT_EQ(records::ReadSkinName(file_, venue_.Password()), u"经典");
  std::string error;
  // A second call on an existing file must fail even with a different name, and its error must
  // contain "exists"; the read-back below shows the file still carries the first name.
  EXPECT_FALSE(tools::MakeSkin(file_, venue_.Password(), u"x", error));
  EXPECT_NE(error.find("exists"), std::string::npos);
  EXPECT_EQ(records::ReadSkinName(file_, venue_.Password()), u"经典");
}

// Every page the tree leads to opens with its picture, in both modes, inside the canvas.
TEST_F(MakeSkinTest, BothTreesLoadAndEveryPageTheyReachOpens) {
  for (const int bigMenu : {0, 1}) {
    SCOPED_TRACE(bigMenu ? "MenuB" : "Menu");
    CSongSelectDlg screen;
    // Only the fourth argument changes between the two passes: 0 builds the "Menu" tree and 1
    // builds the "MenuB" tree, matching the trace label and MenuTable() used in the walk.
    screen.SetSettings({}, {}, {}, bigMenu);
    // PrepareLists signals success with 1, so a 0 or any other code stops this pass.
    ASSERT_EQ(screen.PrepareLists(venue_.Db()), 1);
    const int width = screen.CanvasWidth(), height = screen.CanvasHeight();
    EXPECT_EQ(screen.Level(0).Picture.GetSizePixels(), QSize(width, height));
    std::u16string keys;
    // The keys are joined in the order HotAreas() returns them, so the check on "1234567890" needs
    // exactly ten areas in that order; each area must end inside the canvas width and the list
    // area's height.
    for (const HotArea& area : screen.HotAreas()) {
      keys.push_back(area.Key);
      EXPECT_LE(area.Right, width);
      EXPECT_LE(area.Bottom, screen.ListAreaHeight());
    }
    EXPECT_EQ(keys, u"1234567890");
    // The status page fills the strip under the list area. For example, a 600-pixel canvas with a
    // 500-pixel list area needs a status picture 100 pixels high.
    EXPECT_EQ(screen.StatusPage().Picture.GetSizePixels(), QSize(width, height - screen.ListAreaHeight()));
    EXPECT_EQ(screen.StatusControlPage().Loaded, 1);

    // Walk the tree: every menu row has children, every end row's page opens.
    std::vector<std::u16string> groups = {u""};
    int ends = 0;
    while (!groups.empty()) {
      const std::u16string group = groups.back();
      groups.pop_back();
      for (char16_t key : std::u16string(u"1234567890")) {
        MenuPage page;
        // LIKE with group + '_' matches group IDs exactly one character longer than the parent's,
        // which is the next level down; Key is compared as the key's code, so '1' becomes Key=49.
        const std::u16string statement = u"Select * from " + screen.MenuTable() + u" where GroupID like '" +
                                         group + u"_' AND Key=" + text::Utf8ToUtf16(std::to_string(int(key)));
        // A key with no row in this group is skipped, so sparse menus pass.
        if (!screen.LoadMenuRecord(page, statement)) continue;
        if (page.IsEnd) {
          ++ends;
          // An end page is opened with its own EndType. Its rects are checked against the full
          // canvas height, not the list area.
          ASSERT_EQ(screen.OpenPage(page, page.EndType), 1) << page.EndType;
          for (const PageRect& r : page.Rect) {
            EXPECT_LE(r.Right, width);
            EXPECT_LE(r.Bottom, height);
          }
        } else {
          EXPECT_TRUE(page.Picture.IsLoaded());
          // A menu row's own GroupID becomes the parent pattern for its children on a later pop.
          groups.push_back(page.GroupID);
        }
      }
    }
    // More than 30 end pages in each tree, so a tree that loads only a handful of rows fails.
    EXPECT_GT(ends, 30);
    // The filter pages, opened by keys rather than rows.
    for (const int kind : {20, 21}) {
      MenuPage page;
      // These kinds are opened with an empty MenuPage, because no row leads to them.
      EXPECT_EQ(screen.OpenPage(page, kind), 1) << kind;
    }
  }
}

}  // namespace

namespace {

// The root follows the shortcut keys of the command table; the system menu's '3' is the
// shutdown page. The second look names itself and draws other pictures.
TEST_F(MakeSkinTest, RootFollowsTheShortcutKeysAndTheSecondLookDiffers) {
  CSongSelectDlg screen;
  screen.SetSettings({}, {}, {}, 0);
  ASSERT_EQ(screen.PrepareLists(venue_.Db()), 1);
  // Always queries the "Menu" table, which matches screen's big-menu setting of 0. A missing row
  // fails the expectation and prints the statement in UTF-8; the helper still returns the empty
  // page.
  auto row = [&](std::u16string_view group, char16_t key) {
    MenuPage page;
    const std::u16string statement = u"Select * from Menu where GroupID like '" + std::u16string(group) +
                                     u"_' AND Key=" + text::Utf8ToUtf16(std::to_string(int(key)));
    EXPECT_EQ(screen.LoadMenuRecord(page, statement), 1) << text::Utf16ToUtf8(statement);
    return page;
  };
  struct Case {
    char16_t key;
    int isEnd;
    int endType;
  };
  // Keys '8' and '0' are not checked here. EndType is compared only for end rows, because a menu
  // row's EndType has no checked value.
  for (const Case& c : {Case{u'1', 0, 0}, Case{u'2', 1, records::EndSpelling}, Case{u'3', 0, 0},
                        Case{u'4', 1, records::EndSongNumber}, Case{u'5', 0, 0}, Case{u'6', 1, records::EndSongList},
                        Case{u'7', 0, 0}, Case{u'9', 0, 0}}) {
    SCOPED_TRACE(static_cast<char>(c.key));
    const MenuPage page = row(u"", c.key);
    EXPECT_EQ(page.IsEnd, c.isEnd);
    if (c.isEnd) EXPECT_EQ(page.EndType, c.endType);
  }
  // The root's '9' row is the system menu; its GroupID is the parent pattern for the three rows
  // checked below.
  const MenuPage system = row(u"", u'9');
  EXPECT_EQ(row(system.GroupID, u'3').EndType, records::EndShutdownCode);
  EXPECT_EQ(row(system.GroupID, u'2').EndType, records::EndExitCode);
  EXPECT_EQ(row(system.GroupID, u'1').EndType, CSongSelectDlg::kSkinPageKind);

  const fs::path second = venue_.Folder() / "Skin" / "warm.zrn";
  std::string error;
  // Written into the same Skin folder as the default skin, with the Warm look and its own name.
  ASSERT_TRUE(tools::MakeSkin(second, venue_.Password(), u"暖色", error, tools::SkinLook::Warm)) << error;
  EXPECT_EQ(records::ReadSkinName(second, venue_.Password()), u"暖色");
  records::OtherSettings other;
  other.SkinFile = u"warm.zrn";
  CSongSelectDlg warm;
  // Differs from screen only in the third settings argument, whose SkinFile names the warm file.
  warm.SetSettings({}, {}, other, 0);
  ASSERT_EQ(warm.PrepareLists(venue_.Db()), 1);
  const QImage a = screen.Level(0).Picture.Image(), b = warm.Level(0).Picture.Image();
  // Sizes must match before pixels are compared. One sample at (3, 80) must differ between the two
  // looks.
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a.pixel(3, 80), b.pixel(3, 80));
}

}  // namespace
