/*
 * Exercises the song-selection screen and its helpers: how skins in the venue's Skin folder are
 * found, opened ahead and loaded, how menu tables, page templates and menu rows are read and
 * cached, how the request queue and random request behave, and how the row cache and pick counts
 * work. The fixture gives every test a fresh venue database and builds skin databases with
 * SkinBuilder under the venue password. Screens are wired to a CountingOwner before their settings
 * are set, and most tests call PrepareLists on the venue database before they read levels, pages,
 * templates or rows.
 */
#include <gtest/gtest.h>

#include <map>

#include "player/selection/song_select_dlg.h"
#include "shared/db/sql_text.h"
#include "shared/records/skin_name.h"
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

// Counts queue saves, so each queue step can check whether it saved.
class CountingOwner : public ISongSelectOwner {
 public:
  void SaveQueueFile() override { ++saves; }
  int saves = 0;
};

// Sets only the fourth rectangle, the one the hot areas are read from. For example, A's {X 10,
// Width 100, Y 20, Height 50} becomes the hot area left 10, top 20, right 110, bottom 70.
MenuRecord Row(std::u16string groupId, char16_t key, MenuRect rect4 = {}) {
  MenuRecord r;
  r.GroupID = std::move(groupId);
  r.Key = key;
  r.Rect[3] = rect4;
  return r;
}

class SongSelectTest : public ::testing::Test {
 protected:
  // Each test needs the venue database, so a failure here stops the test before any skin is built.
  void SetUp() override { ASSERT_TRUE(venue_.MakeDatabase()); }

  // Skins live in the venue folder's "Skin" subfolder, the folder the listing reads.
  fs::path SkinFile(std::string_view name) { return venue_.Folder() / "Skin" / std::string(name); }

  // A skin with a root (rectangles 1 and 2 set), children A and B, grandchild AB, and page
  // templates for the song list (rectangle 1 at x, y, width, height = rect1), random request and
  // both status pages, in table `table`.
  void MakeSkin(std::string_view name, std::u16string display, MenuRect rect1 = {10, 100, 20, 50},
                std::u16string_view table = u"Menu") {
    SkinBuilder skin(SkinFile(name), venue_.Password(), std::move(display));
    ASSERT_TRUE(skin.Ok());
    MenuRecord root;
    // Rectangles 0 and 1 are the corner buttons that RootButtons returns unchanged.
    root.IsFull = 1;
    root.Rect[0] = {.X = 5, .Width = 70, .Y = 6, .Height = 80};
    root.Rect[1] = {.X = 1, .Width = 2, .Y = 3, .Height = 4};
    ASSERT_TRUE(skin.Add(table, root, Qt::red));
    ASSERT_TRUE(skin.Add(table, Row(u"A", u'1', {.X = 10, .Width = 100, .Y = 20, .Height = 50}), Qt::blue));
    // B is added without a colour, yet it still appears as a hot area under the root.
    ASSERT_TRUE(skin.Add(table, Row(u"B", u'2', {.X = 200, .Width = 10, .Y = 0, .Height = 10})));
    ASSERT_TRUE(skin.Add(table, Row(u"AB", u'3', {.X = 7, .Width = 1, .Y = 8, .Height = 1})));
    ASSERT_TRUE(skin.AddTemplate(table, records::EndSongList, rect1, Qt::green));
    ASSERT_TRUE(skin.AddTemplate(table, records::EndRandom, {}, Qt::yellow));
    ASSERT_TRUE(skin.AddTemplate(table, records::EndStatus, {}, Qt::gray));
    ASSERT_TRUE(skin.AddTemplate(table, records::EndStatusControl, {}, Qt::gray));
    // A template without picture: that page kind never opens.
    ASSERT_TRUE(skin.AddTemplate(table, records::EndSingerList, {}, QColor()));
  }
  // The name may carry a skin extension, but the content is plain text, so it can never open as a
  // database.
  void MakeSkinFile(std::string_view name) { std::ofstream(SkinFile(name)) << "not a database"; }
  // Two skin databases, one keyed with another password and a skin file; the skin folder.
  fs::path MakeListingSkins() {
    MakeSkin("JD_gb.zrn", u"经典");
    MakeSkin("blue.zrn", u"蓝色");
    { SkinBuilder otherKey(SkinFile("locked.zrn"), "another password", u"锁"); }
    MakeSkinFile("ZRNstyle.zrf");
    return venue_.Folder() / "Skin";
  }

  // The owner is set before the settings. A nonzero bigMenu makes the screen read table MenuB
  // instead of Menu.
  std::unique_ptr<CSongSelectDlg> Screen(records::OtherSettings other = {}, int bigMenu = 0) {
    auto screen = std::make_unique<CSongSelectDlg>();
    screen->SetOwner(&owner_);
    screen->SetSettings({}, {}, other, bigMenu);
    return screen;
  }

  player_test::TempVenue venue_{"select"};
  CountingOwner owner_;
};

// Left out of the listing: an empty display name, the wrong password, a non-database .zrn, an
// unknown extension, a text file and a folder.
TEST_F(SongSelectTest, SkinsAreListedByExtensionInNameOrder) {
  MakeSkin("JD_gb.zrn", u"经典");
  MakeSkin("blue.ZRN", u"蓝色");
  { SkinBuilder nameless(SkinFile("nameless.zrn"), venue_.Password(), u""); }
  { SkinBuilder otherKey(SkinFile("locked.zrn"), "another password", u"锁"); }
  MakeSkinFile("broken.zrn");
  MakeSkinFile("ZRNstyle.zrf");  // a skin file whatever its name says
  MakeSkinFile("x.zr1");         // matches the pattern, but is neither kind
  MakeSkinFile("readme.txt");
  fs::create_directories(SkinFile("folder.zrn"));

  auto screen = Screen();
  ASSERT_EQ(screen->EnumSkins(), 1);
  const std::vector<SkinEntry> expected = {
      {u"蓝色", u"blue.ZRN", SkinKindDatabase},
      {u"经典", u"JD_gb.zrn", SkinKindDatabase},
      {u"ZRNstyle", u"ZRNstyle.zrf", SkinKindFile},
  };
  // blue.ZRN comes before JD_gb.zrn, so the name order ignores case, since a case-sensitive order
  // would put "J" first. A skin file shows its stem as its display name.
  EXPECT_EQ(screen->Skins(), expected);
  // The settings name JD_gb.zrn: found, whatever the case.
  EXPECT_EQ(screen->CurrentSkin(), 1);
}

// The listing leaves the current skin's database open, so that loading it next derives its key
// no second time; any other name leaves nothing open.
TEST_F(SongSelectTest, ListingKeepsOnlyTheCurrentSkinOpen) {
  // Each case lists the same folder again with a fresh SkinDatabase. keep is matched without case,
  // and only a listed database leaves its connection open with File set.
  const fs::path folder = MakeListingSkins();
  const std::vector<std::u16string> names = SkinFileNames(folder);
  struct Case {
    std::u16string keep;
    std::u16string open;  // the display name read on the connection left open; empty: closed
    std::string file;
  };
  for (const Case& c : {Case{u"JD_gb.zrn", u"经典", "JD_gb.zrn"}, Case{u"jd_GB.ZRN", u"经典", "JD_gb.zrn"},
                        Case{u"blue.zrn", u"蓝色", "blue.zrn"}, Case{u"locked.zrn", u"", ""},
                        Case{u"ZRNstyle.zrf", u"", ""}, Case{u"gone.zrn", u"", ""}, Case{u"", u"", ""}}) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.keep));
    auto skin = std::make_unique<SkinDatabase>();
    // The listing always holds 3 entries, whatever keep names, even a missing or empty name.
    EXPECT_EQ(ListSkins(folder, names, skin, venue_.Password(), c.keep).size(), 3u);
    EXPECT_EQ(skin->Connection.IsOpen() != 0, !c.open.empty());
    EXPECT_EQ(skin->File, c.file.empty() ? fs::path() : folder / c.file);
    if (!c.open.empty()) EXPECT_EQ(records::ReadSkinName(skin->Connection).value_or(u""), c.open);
  }
}

// The skin databases opened ahead on the worker: each is taken once, and only with the password
// it was opened with; the listing takes them (and opens itself what was opened with another).
TEST_F(SongSelectTest, ListingTakesTheSkinsOpenedAhead) {
  const fs::path folder = MakeListingSkins();
  {
    SkinsAhead ahead(folder, venue_.Password());
    // A wrong password yields nothing and does not use up the entry: the next Take with the right
    // password still gets it.
    EXPECT_EQ(ahead.Take(folder / "blue.zrn", "another password"), nullptr);
    std::unique_ptr<SkinDatabase> blue = ahead.Take(folder / "blue.zrn", venue_.Password());
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(records::ReadSkinName(blue->Connection).value_or(u""), u"蓝色");
    EXPECT_EQ(blue->File, folder / "blue.zrn");
    // Each entry is handed out once, so a second Take for the same file finds nothing.
    EXPECT_EQ(ahead.Take(folder / "blue.zrn", venue_.Password()), nullptr);
    EXPECT_EQ(ahead.Take(folder / "locked.zrn", venue_.Password()), nullptr);
    // A skin file is no database, so nothing is ever opened ahead for it.
    EXPECT_EQ(ahead.Take(folder / "ZRNstyle.zrf", venue_.Password()), nullptr);
  }
  const std::vector<std::u16string> names = SkinFileNames(folder);
  // Opened with "another password", locked.zrn opens ahead, yet the listing must not show it.
  for (const std::string& password : {venue_.Password(), std::string("another password")}) {
    SCOPED_TRACE(password);
    SkinsAhead ahead(folder, password);
    auto skin = std::make_unique<SkinDatabase>();
    const std::vector<SkinEntry> expected = {{u"蓝色", u"blue.zrn", SkinKindDatabase},
                                             {u"经典", u"JD_gb.zrn", SkinKindDatabase},
                                             {u"ZRNstyle", u"ZRNstyle.zrf", SkinKindFile}};
    EXPECT_EQ(ListSkins(folder, names, skin, venue_.Password(), u"JD_gb.zrn", &ahead), expected);
    EXPECT_EQ(skin->File, folder / "JD_gb.zrn");
    EXPECT_EQ(records::ReadSkinName(skin->Connection).value_or(u""), u"经典");
  }
}

// blue sorts first (index 0). A setting that matches JD_gb.zrn without case selects index 1 and is
// rewritten with the file's own spelling. An unknown or empty setting falls back to the first skin
// and writes its name.
TEST_F(SongSelectTest, CurrentSkinFollowsTheSettingsWithoutCaseElseTheFirst) {
  MakeSkin("JD_gb.zrn", u"经典");
  MakeSkin("blue.zrn", u"蓝色");
  struct Case {
    std::u16string setting;
    int current;
    std::u16string written;
  };
  for (const Case& c : {Case{u"jd_GB.ZRN", 1, u"JD_gb.zrn"}, Case{u"gone.zrn", 0, u"blue.zrn"},
                        Case{u"", 0, u"blue.zrn"}}) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.setting));
    records::OtherSettings other;
    other.SkinFile = c.setting;
    auto screen = Screen(other);
    ASSERT_EQ(screen->EnumSkins(), 1);
    EXPECT_EQ(screen->CurrentSkin(), c.current);
    EXPECT_EQ(screen->Settings().SkinFile, c.written);
  }
}

TEST_F(SongSelectTest, MoreThanTwentySkinsListTheFirstTwentyByName) {
  // The files are created from s25 down to s01, so only sorting puts s01 first. The zero padding
  // makes the name order match the numbers, and the cut keeps s01 through s20.
  for (int i = 25; i >= 1; --i) MakeSkinFile("s" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".zrf");
  auto screen = Screen();
  ASSERT_EQ(screen->EnumSkins(), 1);
  ASSERT_EQ(screen->Skins().size(), 20u);
  EXPECT_EQ(screen->Skins().front().FileName, u"s01.zrf");
  EXPECT_EQ(screen->Skins().back().FileName, u"s20.zrf");
}

TEST_F(SongSelectTest, NoSkinFileFailsThePreparation) {
  auto screen = Screen();
  EXPECT_EQ(screen->EnumSkins(), 0);
  // With no skin listed, preparation fails and the screen stays unprepared.
  EXPECT_EQ(screen->PrepareLists(venue_.Db()), 0);
  EXPECT_FALSE(screen->ListsPrepared());
}

TEST_F(SongSelectTest, LoadingASkinReadsTheRootItsItemsAndTheFixedPages) {
  MakeSkin("JD_gb.zrn", u"经典");
  auto screen = Screen();
  // Window at (100, 50), twice the 520x390 canvas.
  screen->SetWindowRect(100, 50, 1040, 780);
  ASSERT_EQ(screen->PrepareLists(venue_.Db()), 1);
  EXPECT_TRUE(screen->ListsPrepared());
  EXPECT_EQ(screen->MenuTable(), u"Menu");

  const MenuPage& root = screen->Level(0);
  EXPECT_TRUE(root.Picture.IsLoaded());
  EXPECT_EQ(root.Picture.GetSizePixels(), QSize(40, 30));
  EXPECT_EQ(root.IsFull, 1);
  // The corner buttons as stored: x, y, width, height.
  EXPECT_EQ(screen->RootButtons()[0], (MenuRect{.X = 5, .Width = 70, .Y = 6, .Height = 80}));
  EXPECT_EQ(screen->RootButtons()[1], (MenuRect{.X = 1, .Width = 2, .Y = 3, .Height = 4}));

  // The root's children only (AB is a grandchild), in canvas coordinates, and mapped onto
  // the screen through the window's place.
  const std::vector<HotArea> items = {{10, 20, 110, 70, '1'}, {200, 0, 210, 10, '2'}};
  EXPECT_EQ(screen->HotAreas(), items);
  EXPECT_EQ(screen->ToScreen(items[0]), (HotArea{100 + 20, 50 + 40, 100 + 220, 50 + 140, '1'}));
  EXPECT_EQ(screen->ToScreen(items[1]), (HotArea{100 + 400, 50, 100 + 420, 50 + 20, '2'}));
  // Loading A's level leaves only its child AB, key '3', as a hot area.
  screen->LoadMenuItems(u"A", 0, 0);
  ASSERT_EQ(screen->HotAreas().size(), 1u);
  EXPECT_EQ(screen->HotAreas()[0].Key, '3');

  EXPECT_EQ(screen->StatusPage().Loaded, 1);
  EXPECT_EQ(screen->StatusPage().EndType, records::EndStatus);
  EXPECT_EQ(screen->StatusControlPage().Loaded, 1);
  EXPECT_EQ(screen->StatusControlPage().EndType, records::EndStatusControl);
}

TEST_F(SongSelectTest, BigMenuModeReadsTableMenuB) {
  MakeSkin("JD_gb.zrn", u"经典", {}, u"MenuB");
  auto windowed = Screen();
  // A screen not in big-menu mode reads table Menu, which holds no root here, so preparation
  // fails.
  EXPECT_EQ(windowed->PrepareLists(venue_.Db()), 0);  // no root in Menu
  auto big = Screen({}, 1);
  ASSERT_EQ(big->PrepareLists(venue_.Db()), 1);
  EXPECT_EQ(big->MenuTable(), u"MenuB");
  // In big-menu mode the canvas is 800 wide and the list area is 535 high.
  EXPECT_EQ(big->CanvasWidth(), 800);
  EXPECT_EQ(big->ListAreaHeight(), 535);
  EXPECT_TRUE(big->Level(0).Picture.IsLoaded());
}

TEST_F(SongSelectTest, LoadSkinOutcomes) {
  MakeSkin("JD_gb.zrn", u"经典");
  { SkinBuilder rootless(SkinFile("rootless.zrn"), venue_.Password(), u"无根"); }
  MakeSkinFile("plain.zrf");
  auto screen = Screen();
  struct Case {
    std::u16string file;
    int result;
  };
  for (const Case& c : {Case{u"JD_gb.zrn", 1}, Case{u"jd_gb.ZRN", 1}, Case{u"plain.zrf", 1},
                        Case{u"rootless.zrn", 0}, Case{u"missing.zrn", 0}}) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.file));
    // Files are matched without case. A skin file loads, but a database without a root row or a
    // missing file returns 0.
    EXPECT_EQ(screen->LoadSkin(c.file), c.result);
  }
  // A failed load of a missing name must not leave a file behind.
  EXPECT_FALSE(fs::exists(SkinFile("missing.zrn")));
}

TEST_F(SongSelectTest, PageTemplatesGiveCornerRectanglesAndNeedAPicture) {
  // The song-list template's rectangle becomes a page rectangle of left, top, right, bottom: {X
  // 10, Width 100, Y 20, Height 50} gives (10, 20, 110, 70).
  MakeSkin("JD_gb.zrn", u"经典", {.X = 10, .Width = 100, .Y = 20, .Height = 50});
  auto screen = Screen();
  ASSERT_EQ(screen->PrepareLists(venue_.Db()), 1);

  MenuPage page;
  page.Sql = u"Lang=0";
  page.IsEnd = 1;
  ASSERT_EQ(screen->OpenPage(page, records::EndSongList), 1);
  EXPECT_EQ(page.Loaded, 1);
  EXPECT_EQ(page.Rect[0], (PageRect{10, 20, 110, 70}));
  EXPECT_EQ(page.Sql, u"Lang=0");  // the caller's, not the template's
  // The song-list template was built green, so this pixel shows the template's own picture was
  // loaded.
  EXPECT_EQ(page.Picture.Image().pixelColor(20, 15).green(), 255);

  MenuPage unopened;
  EXPECT_EQ(screen->OpenPage(unopened, records::EndSingerList), 0);  // template without picture
  EXPECT_EQ(screen->OpenPage(unopened, records::EndSpelling), 0);    // no template
  // A failed open leaves the page unloaded and without a picture.
  EXPECT_EQ(unopened.Loaded, 0);
  EXPECT_FALSE(unopened.Picture.IsLoaded());
}

TEST_F(SongSelectTest, TemplateIsReadOnceWithTheCacheAndAgainAfterASkinChange) {
  // blue's template rectangle {2, 2, 2, 2} gives the page rectangle (2, 2, 4, 4), which tells
  // blue's template from the other skin's (1, 1, 2, 2).
  MakeSkin("blue.zrn", u"蓝色", {.X = 2, .Width = 2, .Y = 2, .Height = 2});
  for (const int cache : {1, 0}) {
    SCOPED_TRACE(cache ? "cache on" : "cache off");
    // A separate file per pass, so the rows deleted while the cache is on do not affect the pass
    // with the cache off.
    const std::string name = cache ? "cached.zrn" : "uncached.zrn";
    MakeSkin(name, u"经典", {.X = 1, .Width = 1, .Y = 1, .Height = 1});
    records::OtherSettings other;
    other.UseMenuBuffer = cache;
    other.SkinFile = text::Utf8ToUtf16(name);
    auto screen = Screen(other);
    ASSERT_EQ(screen->PrepareLists(venue_.Db()), 1);
    MenuPage page;
    ASSERT_EQ(screen->OpenPage(page, records::EndSongList), 1);

    // The template goes away under the running screen.
    {
      CAdoConnection skin;
      ASSERT_EQ(skin.OpenAccess(SkinFile(name).u16string(), venue_.Password()), 1);
      CAdoRecordset rs;
      rs.SetConnection(&skin);
      ASSERT_EQ(rs.Open(u"delete from Menu where GroupID='SELTYPE' and EndType=1"), 1);
    }
    MenuPage again;
    // With the cache on, the first read still answers with the old rectangle and picture. With it
    // off, the template is read again, is gone, and the open returns 0.
    EXPECT_EQ(screen->OpenPage(again, records::EndSongList), cache);
    if (cache) {
      EXPECT_EQ(again.Rect[0], (PageRect{1, 1, 2, 2}));
      EXPECT_TRUE(again.Picture.IsLoaded());
    }

    // Another skin: its own template.
    ASSERT_EQ(screen->LoadSkin(u"blue.zrn"), 1);
    MenuPage blue;
    ASSERT_EQ(screen->OpenPage(blue, records::EndSongList), 1);
    EXPECT_EQ(blue.Rect[0], (PageRect{2, 2, 4, 4}));
  }
}

TEST_F(SongSelectTest, MenuRowsAreCachedByTheirWholeStatement) {
  MakeSkin("JD_gb.zrn", u"经典");
  // Keys 52 and 5 under the root: one statement begins with the other.
  {
    CAdoConnection skin;
    ASSERT_EQ(skin.OpenAccess(SkinFile("JD_gb.zrn").u16string(), venue_.Password()), 1);
    CAdoRecordset rs;
    rs.SetConnection(&skin);
    ASSERT_EQ(rs.Open(u"insert into Menu (GroupID, Key, IsEnd, EndType, SQL) values "
                      u"('C', 52, 1, 1, 'Lang=1'), ('D', 5, 1, 7, NULL)"),
              1);
  }
  auto screen = Screen();
  ASSERT_EQ(screen->PrepareLists(venue_.Db()), 1);
  // The statement for key 5 is a prefix of the one for 52. Loading 52 first means a cache that
  // matched on prefixes would hand back row C for key 5.
  const std::u16string base = u"Select * from Menu where GroupID like '_' AND Key=";
  MenuPage first;
  ASSERT_EQ(screen->LoadMenuRecord(first, base + u"52"), 1);
  EXPECT_EQ(first.GroupID, u"C");
  EXPECT_EQ(first.Sql, u"Lang=1");
  EXPECT_FALSE(first.Picture.IsLoaded());  // a row without picture still loads
  MenuPage second;
  ASSERT_EQ(screen->LoadMenuRecord(second, base + u"5"), 1);
  EXPECT_EQ(second.GroupID, u"D");
  EXPECT_EQ(second.EndType, 7);
  // The cache entry is found under the exact key-5 statement and holds row D.
  EXPECT_EQ(screen->PageCacheContents().FindByStatement(base + u"5")->Page.GroupID, u"D");
  MenuPage none;
  // No row has key 6, so the load returns 0.
  EXPECT_EQ(screen->LoadMenuRecord(none, base + u"6"), 0);
}

// In each step, saves is the running total of owner saves. QueuePush saves only when its second
// argument is nonzero. An index equal to the count or -1 changes nothing and saves nothing. Clear
// saves even though it returns 0.
TEST_F(SongSelectTest, QueueOperationsSaveAfterEveryChange) {
  auto screen = Screen();
  SongRecord a, b;
  a.SongID = u"1";
  a.Name = u"A";
  b.SongID = u"2";
  b.Name = u"B";
  struct Step {
    const char* what;
    std::function<int()> op;
    int result;
    int saves;  // saves so far
    std::size_t count;
  };
  const Step steps[] = {
      {"push without saving", [&] { return screen->QueuePush(a, 0); }, 1, 0, 1},
      {"push saving", [&] { return screen->QueuePush(b, 1); }, 1, 1, 2},
      {"push in front", [&] { return screen->QueuePushFront(b); }, 1, 2, 3},
      {"move index = count", [&] { return screen->QueueMoveToFront(3); }, 0, 2, 3},
      {"move the last", [&] { return screen->QueueMoveToFront(2); }, 1, 3, 3},
      {"remove index = count", [&] { return screen->QueueRemoveAt(3); }, 0, 3, 3},
      {"remove -1", [&] { return screen->QueueRemoveAt(-1); }, 0, 3, 3},
      {"remove the head", [&] { return screen->QueueRemoveAt(0); }, 1, 4, 2},
      {"clear", [&] { return screen->QueueClear(); }, 0, 5, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.op(), s.result);
    EXPECT_EQ(owner_.saves, s.saves);
    EXPECT_EQ(screen->Queue().Count(), s.count);
  }
  // A page acting on an entry it showed finds it wherever it went, or not at all.
  screen->QueuePush(a, 1);
  screen->QueuePush(b, 1);
  // A serial names an entry wherever it moves. After the pop, b moves from index 1 to index 0, and
  // the serial still finds it.
  const std::uint64_t serialB = screen->Queue().At(1).Serial;
  SongRecord popped;
  ASSERT_EQ(screen->QueuePop(popped), 1);
  EXPECT_EQ(popped, a);
  EXPECT_EQ(screen->QueueMoveEntryToFront(serialB), 1);
  EXPECT_EQ(screen->QueueRemoveEntry(serialB), 1);
  // The entry is gone after the first removal, so a second removal returns 0.
  EXPECT_EQ(screen->QueueRemoveEntry(serialB), 0);
  // Empty, on a page that is no random-request page: nothing, the record untouched.
  const int saves = owner_.saves;
  // QueuePop fills the record only on success, so it still holds a from the earlier pop.
  EXPECT_EQ(screen->QueuePop(popped), 0);
  EXPECT_EQ(popped, a);
  EXPECT_EQ(owner_.saves, saves);
}

TEST_F(SongSelectTest, RandomRequestDrawsEverySongAndOnlyOnItsPage) {
  MakeSkin("JD_gb.zrn", u"经典");
  auto screen = Screen();
  ASSERT_EQ(screen->PrepareLists(venue_.Db()), 1);
  SongRecord song;
  // No songs.
  screen->Level(1).IsEnd = 1;
  ASSERT_EQ(screen->OpenPage(screen->Level(1), records::EndRandom), 1);
  screen->SetCurrentLevel(1);
  // An empty song table gives nothing to draw.
  EXPECT_EQ(screen->QueueRandomSong(), 0);

  ASSERT_TRUE(venue_.Run(u"insert into Song (SongID, Name, Singer, FileName, WavCount, WavType, "
                         u"WavSpeed, WavValue) values ('000001', 'one', 's1', 'f1', 1, 2, 3, 4), "
                         u"('000002', 'two', 's2', 'f2', 0, 0, 0, 0), "
                         u"('000003', 'three', 's3', 'f3', 0, 0, 0, 0), ('000004', NULL, '', '', 0, 0, 0, 0)"));
  std::map<std::u16string, int> drawn;
  int empty = 0;
  const int draws = 2000;
  for (int i = 0; i < draws; ++i) {
    if (screen->QueuePop(song) == 1) {
      ++drawn[song.SongID];
      if (song.SongID == u"000001") {
        EXPECT_EQ(song.Name, u"one");
        EXPECT_EQ(song.Singer, u"s1");
        EXPECT_EQ(song.FileName, u"f1");
        // The four wave fields 1, 2, 3 and 4 are packed into one number so a single check covers
        // them all.
        EXPECT_EQ(song.WavCount * 1000 + song.WavType * 100 + song.WavSpeed * 10 + song.WavValue, 1234);
      }
    } else {
      ++empty;  // the song without a name is drawn but not queued
    }
  }
  // Uniform over all four rows: about 500 each (a deviation of 150 is over 7 standard deviations).
  for (const char16_t* id : {u"000001", u"000002", u"000003"}) EXPECT_NEAR(drawn[id], draws / 4, 150);
  EXPECT_NEAR(empty, draws / 4, 150);

  // Any other page: no random song.
  screen->SetCurrentLevel(0);
  EXPECT_EQ(screen->QueuePop(song), 0);
}

TEST_F(SongSelectTest, RowCacheHoldsBothTablesInTheConfiguredOrders) {
  MakeSkin("JD_gb.zrn", u"经典");
  ASSERT_TRUE(venue_.Run(u"insert into Song (SongID, Name, PY, FileName, WordNum, Lang) values "
                         u"('000001', 'b', 'B', 'B', 3, 1), ('000002', 'a', 'A', 'a.zrv', 2, 0), "
                         u"('12345678', 'c', 'C', 'c.zrv', 1, 2)"));
  // A self-added song's own file, its path longer than any text the cache cuts.
  const std::u16string longPath = u"/mnt/d/自添歌曲/" + std::u16string(300, u'长') + u".mp3";
  ASSERT_TRUE(venue_.Run(u"insert into Song (SongID, Name, PY, FileName, WordNum, Lang) values ('900001', 'd', 'D', '" +
                         longPath + u"', 4, 0)"));
  ASSERT_TRUE(venue_.Run(u"insert into Singer (Name, PY, Type, SongCount) values "
                         u"('x', 'X', 6, 0), ('y', 'Y', 1, 5), ('z', 'Z', 2, 9)"));
  records::OtherSettings other;
  // Ordered by WordNum, the rows become 12345678 (1), 000002 (2), 000001 (3) and 900001 (4), the
  // order the checks below expect.
  other.SongOrder = 3;  // by WordNum
  other.SingerOrder = 1;
  auto screen = Screen(other);
  ASSERT_EQ(screen->PrepareLists(venue_.Db()), 1);
  const RowCache& rows = screen->Rows();
  ASSERT_EQ(rows.SongCount(), 4u);
  EXPECT_EQ(rows.Song(0).SongID, u"1234567");  // cut to its width
  EXPECT_EQ(rows.Song(1).FileName, u"a.zrv");
  EXPECT_EQ(rows.Song(2).SongID, u"000001");
  // 000001's FileName "B" equals its PY "B", so the cache keeps it empty, while a.zrv differs from
  // its PY and is kept.
  EXPECT_EQ(rows.Song(2).FileName, u"");  // equal to its PY
  EXPECT_EQ(rows.Song(2).Lang, 1);
  EXPECT_EQ(rows.Song(3).FileName, longPath);  // whole: cut, it would name another file
  EXPECT_EQ(rows.Song(3).PY, u"D");
  // Singers with songs only, by PY.
  ASSERT_EQ(screen->Rows().Singers().size(), 2u);
  EXPECT_EQ(screen->Rows().Singers()[0].Name, u"y");
  EXPECT_EQ(screen->Rows().Singers()[1].Type, 2);

  other.UseMenuBuffer = 0;
  auto uncached = Screen(other);
  ASSERT_EQ(uncached->PrepareLists(venue_.Db()), 1);
  // With the menu buffer off, preparation caches no song rows.
  EXPECT_EQ(uncached->Rows().SongCount(), 0u);
}

TEST_F(SongSelectTest, PicksCountedThroughTheScreenRunAtItsEnd) {
  MakeSkin("JD_gb.zrn", u"经典");
  ASSERT_TRUE(venue_.Run(u"insert into Song (SongID, Name, DBCount) values ('000001', 'a', 0)"));
  auto screen = Screen();
  SongRecord song;
  song.SongID = u"000001";
  screen->CountPick(song);
  // Before PrepareLists there is no database to write to, so the pick stays pending.
  screen->FlushPlayCounts();  // not prepared: kept for later
  EXPECT_EQ(screen->PendingCounts().Count(), 1u);
  ASSERT_EQ(screen->PrepareLists(venue_.Db()), 1);
  screen->CountPick(song);
  // OnDestroy writes both pending picks, so DBCount goes from 0 to 2 and nothing stays pending.
  screen->OnDestroy();
  EXPECT_EQ(screen->PendingCounts().Count(), 0u);
  EXPECT_EQ(venue_.Scalar(u"select DBCount from Song"), u"2");
}

}  // namespace
