// The selection screen's command keys and right-click menu, driven without a display on a skin
// whose main menu follows the shortcut keys: every slot of both key presets, the order of the
// rows, F1, Backspace, the keypad, empty slots, the back command, the page keys' flush of the
// play counts and the menu's entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "app/player_fakes.h"
#include "player/selection/command_keys.h"
#include "player/selection/song_select_dlg.h"
#include "support/skin_builder.h"
#include "support/temp_venue.h"

namespace zr::player {
namespace {

using records::KeyMapSettings;
using records::MenuRecord;
using records::MenuRect;
using records::SongRecord;

// Virtual-key codes for two keypad keys. Under preset 1 they must act as commands, and under
// preset 0 as the plain digits 5 and 9, which open rows E and H.
constexpr int kVkNumpad5 = 0x65;
constexpr int kVkNumpad9 = 0x69;

// The main window as the command keys see it: every call is logged.
class CommandOwner : public ISongSelectOwner {
 public:
  // Queue saves are neither logged nor acted on, so they never show up in calls.
  void SaveQueueFile() override {}
  // Each command goes through Log, which returns 1. The logged string, with its argument in
  // decimal, is what the tests compare against the expected call.
  int Stop() override { return Log("Stop"); }
  int TogglePause() override { return Log("TogglePause"); }
  int Replay() override { return Log("Replay"); }
  int SwitchVocal() override { return Log("SwitchVocal"); }
  int StepVolume(int steps) override { return Log("StepVolume " + std::to_string(steps)); }
  int StepMic(int steps) override { return Log("StepMic " + std::to_string(steps)); }
  int ToggleMute(int show) override { return Log("ToggleMute " + std::to_string(show)); }
  int ToggleTvOutput(int mode) override { return Log("ToggleTvOutput " + std::to_string(mode)); }
  int Seek(long ms) override { return Log("Seek " + std::to_string(ms)); }
  void ShowTipDialog() override { Log("ShowTipDialog"); }
  void PostQuitRequest() override { Log("PostQuitRequest"); }
  // ProgramFolder hands out the venue folder set in SetUp, so the sound files the screen asks for
  // live under it.
  std::string ProgramFolder() const override { return folder; }
  void PlaySoundFile(const std::filesystem::path& file) override {
    // The path is logged relative to the program folder, so a case can expect "PlaySoundFile
    // applause.wav" instead of a full temporary path.
    Log("PlaySoundFile " + file.lexically_relative(folder).string());
  }
  // Log appends the call and returns 1, so each int-returning override can return its result
  // directly.
  int Log(std::string call) {
    calls.push_back(std::move(call));
    return 1;
  }
  std::string folder;
  std::vector<std::string> calls;
};

// Both kinds of popup land in one list and the int argument is dropped. The tests compare the
// whole list, so order and count matter.
class RecordingPopups : public ISelectScreenPopups {
 public:
  void ShowText(std::u16string_view text, int) override { texts.emplace_back(text); }
  void ShowMessage(std::u16string_view text) override { texts.emplace_back(text); }
  std::vector<std::u16string> texts;
};

class MenuWindow : public ISelectScreenWindow {
 public:
  // Records only the last requested visibility, which the windowed test reads after the first back
  // key.
  void ShowScreen(bool show) override { shown = show; }
  // Counts repaint requests so the tests can tell whether a message or a closed menu asked for a
  // redraw.
  void InvalidateCanvas() override { ++repaints; }
  void SetHighlight(const std::optional<PageRect>&) override {}
  void FlashFrame(const PageRect&) override {}
  QPoint CursorPos() const override { return cursor; }
  void SetCursorShape(CursorShape) override {}
  // The entries are copied because the span is only valid during the call. The repaint count at
  // this moment lets a test check that a repaint came after the menu returned.
  void TrackPopupMenu(std::span<const PopupMenuEntry> entries, QPoint at) override {
    menus.emplace_back(entries.begin(), entries.end());
    menuAt = at;
    repaintsBeforeMenu = repaints;
  }
  bool shown = false;
  int repaints = 0, repaintsBeforeMenu = 0;
  // The cursor is a fixed point, so the popup position can be compared with it exactly.
  QPoint cursor{33, 44}, menuAt;
  std::vector<std::vector<PopupMenuEntry>> menus;
};

// The arguments come in x, y, w, h order, but the designated initializers follow MenuRect's field
// order X, Width, Y, Height.
MenuRect R(int x, int y, int w, int h) { return {.X = x, .Width = w, .Y = y, .Height = h}; }

// A nonzero endType makes the row an end page of that kind; zero leaves it a submenu. Rect[3]
// spreads rows by key digit: '1' gives x = 10 + 40 = 50, and '9' gives x = 370.
MenuRecord Row(std::u16string groupId, char16_t key, int endType = 0, std::u16string sql = {}) {
  MenuRecord r;
  r.GroupID = std::move(groupId);
  r.Key = key;
  r.IsEnd = endType != 0;
  r.EndType = endType;
  r.SQL = std::move(sql);
  r.Rect[3] = R(10 + 40 * (key - u'0'), 40, 30, 30);
  return r;
}

// Builds the layout row for one page kind under the page-kind group, with fixed rects 0, 1, 2, 4
// and 5.
MenuRecord Template(int kind) {
  MenuRecord t;
  t.GroupID = std::u16string(records::kPageKindGroupId);
  t.IsEnd = 1;
  t.EndType = kind;
  t.IsFull = 1;
  t.Rect[0] = R(20, 60, 300, 240);
  t.Rect[1] = R(330, 60, 150, 240);
  t.Rect[2] = R(400, 20, 100, 30);
  t.Rect[4] = R(20, 310, 60, 30);
  t.Rect[5] = R(100, 310, 60, 30);
  // Only the status-control kind gets Rect[9], which the hot-area test later reads as
  // StatusBarKeys()[9].
  if (kind == records::EndStatusControl) t.Rect[9] = R(700, 10, 60, 40);  // the strip's tenth button
  return t;
}

// Where a key left the screen: the open level, its GroupID (a menu) or page kind (an end page).
std::string Place(CSongSelectDlg& screen) {
  // Reads the page at the current level. For example, after '1','1' this is level 2 with the
  // song-list end type, printed as "2 kind 1".
  MenuPage& page = screen.Level(screen.CurrentLevel());
  std::string place = std::to_string(screen.CurrentLevel()) + " ";
  if (page.IsEnd) return place + "kind " + std::to_string(page.EndType);
  // The root row added in MakeSkin leaves GroupID empty, so it prints as "root".
  return place + (page.GroupID.empty() ? "root" : text::Utf16ToUtf8(page.GroupID));
}

class CommandKeysTest : public ::testing::Test {
 protected:
  // The database must exist before the skin and songs are written. The owner's folder is set first
  // so that sound-file paths are relative to the venue.
  void SetUp() override {
    ASSERT_TRUE(venue_.MakeDatabase());
    owner_.folder = venue_.Folder().string();
    MakeSkin();
    AddSongs(40);
  }

  // The main menu of the shortcut keys: '1' languages, '2' spelling, '3' types, '4' number,
  // '5' singers, '6' charts, '7' word count and '9' a menu whose '3' is the shutdown code page.
  void MakeSkin() {
    // The skin file is written into the venue's Skin folder under the venue password, where the
    // screen is expected to find it.
    player_test::SkinBuilder skin(venue_.Folder() / "Skin" / "JD_gb.zrn", venue_.Password(), u"经典");
    ASSERT_TRUE(skin.Ok());
    // Menu and MenuB get identical rows, so the expected places hold whichever of the two tables
    // the screen reads.
    for (std::u16string_view table : {u"Menu", u"MenuB"}) {
      // A default record with only IsFull set serves as the root page.
      MenuRecord root;
      root.IsFull = 1;
      ASSERT_TRUE(skin.Add(table, root, Qt::black));
      ASSERT_TRUE(skin.Add(table, Row(u"A", u'1'), Qt::darkBlue));
      // "A1" sits under "A" and is reached by '1' then '1'. It is the language-1 song list at
      // level 2 that most tests start from.
      ASSERT_TRUE(skin.Add(table, Row(u"A1", u'1', records::EndSongList, u"Lang=1"), Qt::darkBlue));
      ASSERT_TRUE(skin.Add(table, Row(u"B", u'2', records::EndSpelling, u"1"), Qt::darkBlue));
      ASSERT_TRUE(skin.Add(table, Row(u"C", u'3'), Qt::darkBlue));
      ASSERT_TRUE(skin.Add(table, Row(u"D", u'4', records::EndSongNumber), Qt::darkBlue));
      ASSERT_TRUE(skin.Add(table, Row(u"E", u'5'), Qt::darkBlue));
      ASSERT_TRUE(skin.Add(table, Row(u"E1", u'1', records::EndSingerList, u"1"), Qt::darkBlue));
      ASSERT_TRUE(skin.Add(table, Row(u"F", u'6', records::EndSongList, u"1"), Qt::darkBlue));
      ASSERT_TRUE(skin.Add(table, Row(u"G", u'7'), Qt::darkBlue));
      ASSERT_TRUE(skin.Add(table, Row(u"H", u'9'), Qt::darkGreen));
      // Key '3' under the '9' menu leads straight to the shutdown-code end page.
      ASSERT_TRUE(skin.Add(table, Row(u"H3", u'3', records::EndShutdownCode), Qt::darkGreen));
      // One template for each page kind a key can reach, including the two kinds the screen
      // defines itself.
      for (int kind : std::initializer_list<int>{records::EndSongList, records::EndSingerList, records::EndSpelling, records::EndSongNumber,
                       records::EndQueueDelete, records::EndQueueFront, records::EndShutdownCode,
                       records::EndStatus, records::EndStatusControl, CSongSelectDlg::kWordCountPageKind,
                       CSongSelectDlg::kInitialPageKind}) {
        ASSERT_TRUE(skin.Add(table, Template(kind), Qt::darkGray));
      }
    }
  }

  void AddSongs(int count) {
    // All songs go in one multi-row insert. For i = 10 the row is ('000010', 'song10', 's10',
    // 'PY10', 'f10.zrv', 1, 2): Lang = i % 3 and WordNum = 1 + i % 9.
    std::u16string sql = u"insert into Song (SongID, Name, Singer, PY, FileName, Lang, WordNum) values ";
    for (int i = 1; i <= count; ++i) {
      const std::string n = std::to_string(i);
      sql += (i > 1 ? u", " : u"") + text::Utf8ToUtf16("('" + std::string(6 - n.size(), '0') + n + "', 'song" + n +
                                                       "', 's" + n + "', 'PY" + n + "', 'f" + n + ".zrv', " +
                                                       std::to_string(i % 3) + ", " + std::to_string(1 + i % 9) + ")");
    }
    ASSERT_TRUE(venue_.Run(sql));
  }

  // A prepared big-menu screen (always visible) with the key map of `kind`.
  std::unique_ptr<CSongSelectDlg> Screen(int kind, records::OtherSettings other = {}, int bigMenu = 1) {
    KeyMapSettings keys;
    keys.ApplyPreset(kind);
    keys.KeyMapKind = kind;
    return Screen(keys, other, bigMenu);
  }
  std::unique_ptr<CSongSelectDlg> Screen(const KeyMapSettings& keys, records::OtherSettings other = {},
                                         int bigMenu = 1) {
    // The fakes are wired in before the settings are applied and the lists are prepared against
    // the venue database.
    auto screen = std::make_unique<CSongSelectDlg>();
    screen->SetOwner(&owner_);
    screen->SetPopups(&popups_);
    screen->SetWindow(&window_);
    screen->SetTimers(&timers_);
    // The big menu uses an 800 x 600 rect and the windowed one 520 x 390.
    screen->SetWindowRect(0, 0, bigMenu ? 800 : 520, bigMenu ? 600 : 390);
    screen->SetSettings({}, keys, other, bigMenu);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failed PrepareLists still hands back the screen.
    EXPECT_EQ(screen->PrepareLists(venue_.Db()), 1);
    return screen;
  }

  // Gives the same SongID and Name that AddSongs wrote for i and leaves every other field at its
  // default.
  SongRecord Song(int i) {
    SongRecord song;
    const std::string n = std::to_string(i);
    song.SongID = text::Utf8ToUtf16(std::string(6 - n.size(), '0') + n);
    song.Name = text::Utf8ToUtf16("song" + n);
    return song;
  }

  // Members are built in declaration order. log_ must come before timers_, which keeps a reference
  // to it.
  player_test::TempVenue venue_{"keys"};
  CommandOwner owner_;
  RecordingPopups popups_;
  MenuWindow window_;
  testing::Log log_;
  testing::FakeTimers timers_{log_};
};

// What one slot's key does, from the song list of language 1 (level 2, page 2 of 3) with one request queued.
struct SlotCase {
  std::size_t slot;
  // The expected owner call, compared against the full call list.
  std::string call;   // the main-window call, "" for none
  std::string place;  // where the screen is afterwards
  // When negative, ExecuteCommandKey must return 0. Otherwise it must return 1 and report this
  // visibility.
  int visibility;     // -1: the key is no command
  // The page number expected afterwards. The default 2 is the page set before the key, so keys
  // that leave the page alone expect 2.
  int page = 2;
};

// Cases are indexed by the records slot constants. The static vector is built once and reused for
// both presets.
const std::vector<SlotCase>& SlotCases() {
  static const std::vector<SlotCase> cases = {
      {records::KeyMainMenu, "", "0 root", 0},
      {records::KeyBack, "", "1 A", 0, 1},
      {records::KeyConfirm, "", "2 kind 1", -1},
      {records::KeyQuit, "PostQuitRequest", "2 kind 1", 1},
      {records::KeyClearQueue, "", "2 kind 1", 1},
      {records::KeyPageUp, "", "2 kind 1", 0, 1},
      {records::KeyPageDown, "", "2 kind 1", 0, 3},
      // The queue page keeps page 2, which its drawing wraps to 1 (one request queued).
      {records::KeyDeleteSong, "", "1 kind 5", 0, 1},
      {records::KeyPrioritize, "", "1 kind 6", 0, 1},
      {records::KeyQueued, "", "1 kind 6", 0, 1},
      {records::KeyReplay, "Replay", "2 kind 1", 1},
      {records::KeyVocal, "SwitchVocal", "2 kind 1", 1},
      {records::KeyStop, "Stop", "2 kind 1", 1},
      {records::KeyPause, "TogglePause", "2 kind 1", 1},
      {records::KeyMute, "ToggleMute 1", "2 kind 1", 1},
      {records::KeyVolumeUp, "StepVolume 1", "2 kind 1", 1},
      {records::KeyVolumeDown, "StepVolume -1", "2 kind 1", 1},
      {records::KeyMicUp, "StepMic 1", "2 kind 1", 1},
      {records::KeyMicDown, "StepMic -1", "2 kind 1", 1},
      {records::KeyTv, "ToggleTvOutput 0", "2 kind 1", 1},
      {records::KeyForward, "Seek 8000", "2 kind 1", 1},
      {records::KeyRewind, "Seek -8000", "2 kind 1", 1},
      {records::KeyPinyin, "", "1 kind 3", 1, 1},
      {records::KeySinger, "", "1 E", 1},
      {records::KeyWordCount, "", "1 G", 1},
      {records::KeyLanguage, "", "1 A", 1},
      {records::KeySongType, "", "1 C", 1},
      {records::KeySongNumber, "", "1 kind 4", 1, 1},
      {records::KeyApplause, "PlaySoundFile applause.wav", "2 kind 1", 1},
      {records::KeyRecord, "", "2 kind 1", -1},  // recording is off
      {records::KeyShutdown, "", "2 kind 14", 1, 1},
      {records::KeyBoo, "PlaySoundFile boo.wav", "2 kind 1", 1},
      {records::KeyCharts, "", "1 kind 1", 1, 1},
  };
  return cases;
}

TEST_F(CommandKeysTest, EverySlotOfBothPresets) {
  // Both presets must give the same results when each slot's own code is pressed, whatever codes
  // the presets put there.
  for (int kind : {0, 1}) {
    for (const SlotCase& c : SlotCases()) {
      SCOPED_TRACE("preset " + std::to_string(kind) + " slot " + std::to_string(c.slot));
      // A fresh screen for every case, so no state carries over from one slot to the next.
      auto screen = Screen(kind);
      // '1' then '1' opens row A, then the song list A1, at level 2.
      screen->OnKey('1');
      screen->OnKey('1');
      ASSERT_EQ(Place(*screen), "2 kind 1");
      // Page 2 and one queued request give the page keys and the queue pages something to move
      // from.
      screen->SetPageNumber(2);
      screen->QueuePush(Song(1), 0);
      // The logs are cleared after setup, so only the key's own effects are compared.
      owner_.calls.clear();
      popups_.texts.clear();

      // The code comes from the screen's own settings, so each preset's code for the slot is what
      // gets tested.
      const int key = screen->KeySettings().Keys[c.slot];
      int visibility = -1;
      // The same code is passed as both arguments. visibility starts at -1 and is checked only
      // when a command ran.
      const int command = screen->ExecuteCommandKey(key, key, visibility);
      EXPECT_EQ(command, c.visibility >= 0 ? 1 : 0);
      if (command) EXPECT_EQ(visibility, c.visibility);
      EXPECT_EQ(owner_.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
      EXPECT_EQ(Place(*screen), c.place);
      EXPECT_EQ(screen->PageNumber(), c.page);
      // Only the clear-queue slot empties the queue and shows its success text. Opening a queue
      // page (kind 5 or 6) shows the other message instead.
      const bool cleared = c.slot == records::KeyClearQueue;
      const bool queuePage = c.place == "1 kind 5" || c.place == "1 kind 6";
      EXPECT_EQ(screen->Queue().Count(), cleared ? 0u : 1u);
      EXPECT_EQ(popups_.texts, cleared     ? std::vector<std::u16string>{u"成功清除点播列表!"}
                               : queuePage ? std::vector<std::u16string>{u"到底啦"}
                                           : std::vector<std::u16string>{});
    }
  }
}

TEST_F(CommandKeysTest, ACodeInTwoSlotsActsAsTheEarlierRow) {
  const struct {
    std::size_t first, second;  // both get the code 'W'
    std::string call, place;
  } cases[] = {
      {records::KeyStop, records::KeyBack, "Stop", "2 kind 1"},  // never goes back
      {records::KeyQuit, records::KeyMainMenu, "PostQuitRequest", "2 kind 1"},
      {records::KeyDeleteSong, records::KeyPrioritize, "", "1 kind 5"},
      {records::KeyShutdown, records::KeyApplause, "", "2 kind 14"},
      {records::KeyRewind, records::KeyForward, "Seek -8000", "2 kind 1"},
  };
  // Each case gives two slots the same code 'W' and expects the behaviour of the slot listed first
  // in the pair.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call + " " + c.place);
    // Starts from default settings rather than a preset; only the two slots are overwritten.
    KeyMapSettings keys;
    keys.Keys[c.first] = keys.Keys[c.second] = 'W';
    auto screen = Screen(keys);
    screen->OnKey('1');
    screen->OnKey('1');
    owner_.calls.clear();
    // After '1','1' the screen is on the song list, so pressing W to go back or to the main menu
    // would change Place.
    screen->OnKey('W');
    EXPECT_EQ(owner_.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    EXPECT_EQ(Place(*screen), c.place);
  }
}

TEST_F(CommandKeysTest, F1IsTheTipOnlyUnderTheRemoteControlsMap) {
  const struct {
    int kind;
    bool f1InStopSlot;
    std::vector<std::string> calls;
    int command;
  } cases[] = {
      {0, false, {"ShowTipDialog"}, 1},
      {0, true, {"ShowTipDialog"}, 1},  // the tip row comes first
      {1, false, {}, 0},                // tested against the slots like any key
      {1, true, {"Stop"}, 1},           // the keyboard preset's stop key
  };
  for (const auto& c : cases) {
    // The F1 result depends on both the preset kind and on whether the stop slot also holds F1.
    KeyMapSettings keys;
    keys.ApplyPreset(c.kind);
    keys.KeyMapKind = c.kind;
    // Either F1 or the unrelated code 'S', so F1 is in at most one slot.
    keys.Keys[records::KeyStop] = c.f1InStopSlot ? kKeyF1 : 'S';
    auto screen = Screen(keys);
    owner_.calls.clear();
    int visibility = -1;
    EXPECT_EQ(screen->ExecuteCommandKey(kKeyF1, kKeyF1, visibility), c.command) << c.kind << c.f1InStopSlot;
    EXPECT_EQ(owner_.calls, c.calls) << c.kind << c.f1InStopSlot;
  }
}

TEST_F(CommandKeysTest, BackspaceIsTheBackKeyWhateverSlotOneHolds) {
  // The back slot holds 0x1B, 'B' or 0. In every case Backspace still climbs one level per press,
  // from level 2 to 1 to the root.
  for (std::uint16_t back : {std::uint16_t{0x1B}, std::uint16_t{'B'}, std::uint16_t{0}}) {
    KeyMapSettings keys;
    keys.Keys[records::KeyBack] = back;
    auto screen = Screen(keys);
    screen->OnKey('1');
    screen->OnKey('1');
    screen->OnKey(kKeyBackspace);
    EXPECT_EQ(Place(*screen), "1 A") << back;
    screen->OnKey(kKeyBackspace);
    EXPECT_EQ(Place(*screen), "0 root") << back;
  }
}

TEST_F(CommandKeysTest, KeypadKeysAreCommandsBeforeTheyAreDigits) {
  // The keyboard preset puts TV, applause, record and boo on keypad keys; the remote one none.
  const struct {
    int kind;
    int key;
    std::string call, place;
  } cases[] = {
      {1, kVkNumpad5, "ToggleTvOutput 0", "0 root"},
      {1, kVkNumpad9, "PlaySoundFile boo.wav", "0 root"},
      {1, 0x68, "PlaySoundFile applause.wav", "0 root"},
      {1, 0x61, "", "1 A"},  // no command: the digit '1'
      {0, kVkNumpad5, "", "1 E"},
      {0, kVkNumpad9, "", "1 H"},
  };
  for (const auto& c : cases) {
    // Each case starts at the root, so a keypad digit that is not a command opens the root row
    // with that digit.
    auto screen = Screen(c.kind);
    owner_.calls.clear();
    screen->OnKey(c.key);
    EXPECT_EQ(owner_.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call}) << c.key;
    EXPECT_EQ(Place(*screen), c.place) << c.key;
  }
}

TEST_F(CommandKeysTest, AnEmptySlotIsNoKey) {
  KeyMapSettings keys;
  // Both the quit and the delete slots hold 0, so a lookup that matched code 0 against empty slots
  // would land on quit.
  keys.Keys[records::KeyQuit] = 0;
  keys.Keys[records::KeyDeleteSong] = 0;
  auto screen = Screen(keys);
  screen->OnKey('1');
  int visibility = -1;
  // Code 0 is pressed directly and must not count as a command, even though two slots hold it.
  EXPECT_EQ(screen->ExecuteCommandKey(0, 0, visibility), 0);
  // The menu's delete entry has no key to send: nothing happens, above all no quit.
  screen->OnMenuCommand(1229);
  EXPECT_TRUE(owner_.calls.empty());
  EXPECT_EQ(Place(*screen), "1 A");

  // A shortcut without a main-menu key sends nothing: its digit would act on the open page.
  keys = KeyMapSettings();
  // With no main-menu code the pinyin shortcut still counts as a command (returns 1), but the
  // screen must not move.
  keys.Keys[records::KeyMainMenu] = 0;
  screen = Screen(keys);
  screen->OnKey('1');
  const int pinyin = keys.Keys[records::KeyPinyin];
  EXPECT_EQ(screen->ExecuteCommandKey(pinyin, pinyin, visibility), 1);
  EXPECT_EQ(Place(*screen), "1 A");
}

TEST_F(CommandKeysTest, TheBackKeyDeletesTypedTextFirst) {
  // Preset 0's pinyin key opens the spelling page at level 1, where the typed texts are filled by
  // hand.
  auto screen = Screen(0);
  const int back = screen->KeySettings().Keys[records::KeyBack];
  screen->OnKey(screen->KeySettings().Keys[records::KeyPinyin]);
  ASSERT_EQ(Place(*screen), "1 kind 3");
  // With text 0 = "AB" and text 1 = "2", the presses give text 1 emptied first, then "A", then "",
  // all without leaving the page.
  screen->TypedTexts()[0] = u"AB";
  screen->TypedTexts()[1] = u"2";
  const std::vector<std::pair<std::u16string, std::u16string>> afterEachPress = {
      {u"AB", u""}, {u"A", u""}, {u"", u""}};
  for (const auto& [one, two] : afterEachPress) {
    screen->OnKey(back);
    EXPECT_EQ(screen->TypedTexts()[0], one);
    EXPECT_EQ(screen->TypedTexts()[1], two);
    EXPECT_EQ(Place(*screen), "1 kind 3");
  }
  // The fourth press finds both texts empty and leaves to the root.
  screen->OnKey(back);
  EXPECT_EQ(Place(*screen), "0 root");

  // The initial page deletes from texts 4 and 3 in the same way.
  screen->OnKey('6');
  ASSERT_EQ(Place(*screen), "1 kind 1");
  screen->SetCurrentLevel(2);
  screen->Level(2) = MenuPage();
  ASSERT_EQ(screen->OpenPage(screen->Level(2), CSongSelectDlg::kInitialPageKind), 1);
  screen->Level(2).IsEnd = 1;
  screen->TypedTexts()[2] = u"Q";
  screen->TypedTexts()[3] = u"1";
  // Index 3 is emptied first, then index 2, while the screen stays on the page.
  screen->OnKey(back);
  EXPECT_EQ(screen->TypedTexts()[3], u"");
  screen->OnKey(back);
  EXPECT_EQ(screen->TypedTexts()[2], u"");
  EXPECT_EQ(Place(*screen), "2 kind 21");
}

TEST_F(CommandKeysTest, LeavingAFilterPageKeepsItsFilterAndLeavingTheListDropsIt) {
  // The same checks run for both filter page kinds.
  for (int filterKind : {CSongSelectDlg::kWordCountPageKind, CSongSelectDlg::kInitialPageKind}) {
    auto screen = Screen(0);
    const int back = screen->KeySettings().Keys[records::KeyBack];
    screen->OnKey('6');
    screen->SetCurrentLevel(2);
    screen->Level(2) = MenuPage();
    ASSERT_EQ(screen->OpenPage(screen->Level(2), filterKind), 1);
    screen->Level(2).IsEnd = 1;
    // The word-count filter is set as if chosen on the filter page at level 2.
    screen->SetExtraFilter(u" AND WordNum=2", CSongSelectDlg::kWordCountPageKind, 2);
    // Going back to the list at level 1 must keep the filter, so the redrawn page shows only
    // two-word songs.
    screen->OnKey(back);
    ASSERT_EQ(Place(*screen), "1 kind 1");
    screen->Redraw();
    const std::vector<SongRecord> filtered = screen->PageSongs();
    // WordNum = 1 + i % 9: the two-word songs are 1, 10, 19, 28 and 37.
    std::vector<std::u16string> names;
    for (const SongRecord& song : filtered) names.push_back(song.Name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"song1", u"song10", u"song19", u"song28", u"song37"})) << filterKind;
    // Back to the root and '6' again: the list is opened anew and now shows more songs than the
    // filtered five.
    screen->OnKey(back);
    screen->OnKey('6');
    EXPECT_GT(screen->PageSongs().size(), filtered.size()) << filterKind;
  }
}

TEST_F(CommandKeysTest, TheBackKeyAtTheRootHidesTheWindowedScreen) {
  // bigMenu 0 builds the windowed screen, which starts hidden.
  auto screen = Screen(0, {}, 0);
  const int back = screen->KeySettings().Keys[records::KeyBack];
  screen->OnKey(back);  // shows the hidden screen
  ASSERT_TRUE(window_.shown);
  int visibility = -1;
  // At the root the back key is a command that reports kCommandHides as its visibility.
  EXPECT_EQ(screen->ExecuteCommandKey(back, back, visibility), 1);
  EXPECT_EQ(visibility, CSongSelectDlg::kCommandHides);
  // Only the timer calls made by the next back press are compared.
  log_.clear();
  screen->OnKey(back);
  EXPECT_EQ(log_, std::vector<std::string>{"timer.Start 1 100"});
}

TEST_F(CommandKeysTest, APageKeyRunsThePendingCountsOnlyAboveFour) {
  // Four picks stay pending across a page key. A fifth makes the page key write all five to
  // DBCount and empty the pending list. The page advances to 2 either way.
  for (int picks : {4, 5}) {
    auto screen = Screen(0);
    screen->OnKey('6');
    for (int i = 1; i <= picks; ++i) screen->CountPick(Song(i));
    screen->OnKey(screen->KeySettings().Keys[records::KeyPageDown]);
    EXPECT_EQ(screen->PendingCounts().Count(), picks == 5 ? 0u : 4u);
    EXPECT_EQ(venue_.Scalar(u"select count(*) from Song where DBCount > 0"), picks == 5 ? u"5" : u"0");
    EXPECT_EQ(screen->PageNumber(), 2);
    // The venue database is shared by both iterations, so the screen is destroyed and the counts
    // are reset before the next one.
    screen->OnDestroy();
    ASSERT_TRUE(venue_.Run(u"update Song set DBCount=0, DTDB=0"));
  }
}

TEST_F(CommandKeysTest, TheMenuHoldsItsEntriesInOrderAndRedrawsWhenClosed) {
  auto screen = Screen(0);
  screen->ShowPopupMenu();
  ASSERT_EQ(window_.menus.size(), 1u);
  std::ostringstream shown;
  // Entries with id 0 print as "-", and every other entry as id[text], so both order and
  // separators are checked.
  for (const PopupMenuEntry& entry : window_.menus[0]) {
    shown << (entry.id ? std::to_string(entry.id) + "[" + text::Utf16ToUtf8(entry.text) + "]" : "-") << " ";
  }
  EXPECT_EQ(shown.str(),
            "1224[ 主菜单 ] - 1229[ 删  歌 ] 1230[ 优  先 ] 1231[ 清点播列表 ] - 1232[ 重  唱 ] "
            "1233[ 原唱/伴唱 ] 1234[ 停  唱 ] 1235[ 暂停/播放 ] - 1240[ 快  进 ] 1241[ 快  退 ] - "
            "1242[ 喝  彩 ] 1243[ 倒  彩 ] - 1244[ 录  音 ] - 1236[ 静  音 ] 1237[ 增大音量 ] "
            "1238[ 减小音量 ] - 1239[ 退  出 ] ");
  // The menu opens at the window's cursor position.
  EXPECT_EQ(window_.menuAt, window_.cursor);
  // A repaint is requested after TrackPopupMenu returns.
  EXPECT_GT(window_.repaints, window_.repaintsBeforeMenu);

  // window_ is shared, so with RightClickMenu off the count must stay at the one menu from before.
  records::OtherSettings off;
  off.RightClickMenu = 0;
  screen = Screen(0, off);
  screen->ShowPopupMenu();
  EXPECT_EQ(window_.menus.size(), 1u);
}

TEST_F(CommandKeysTest, EachMenuCommandDrivesItsSlot) {
  const struct {
    int id;
    std::string call, place;
  } cases[] = {
      {1224, "", "0 root"},
      {1229, "", "1 kind 5"},
      {1230, "", "1 kind 6"},
      {1231, "", "2 kind 1"},
      {1232, "Replay", "2 kind 1"},
      {1233, "SwitchVocal", "2 kind 1"},
      {1234, "Stop", "2 kind 1"},
      {1235, "TogglePause", "2 kind 1"},
      {1236, "ToggleMute 1", "2 kind 1"},
      {1237, "StepVolume 1", "2 kind 1"},
      {1238, "StepVolume -1", "2 kind 1"},
      {1239, "PostQuitRequest", "2 kind 1"},
      {1240, "Seek 8000", "2 kind 1"},
      {1241, "Seek -8000", "2 kind 1"},
      {1242, "PlaySoundFile applause.wav", "2 kind 1"},
      {1243, "PlaySoundFile boo.wav", "2 kind 1"},
      {1244, "", "2 kind 1"},  // recording is off: the record key goes to the page
      {1225, "", "2 kind 1"},  // no entry
  };
  // Every entry id must act the same under both presets, since it drives a slot rather than a
  // fixed code.
  for (int kind : {0, 1}) {
    for (const auto& c : cases) {
      auto screen = Screen(kind);
      // Each case starts on the song list with one request queued, as in the slot test.
      screen->OnKey('1');
      screen->OnKey('1');
      screen->QueuePush(Song(1), 0);
      owner_.calls.clear();
      screen->OnMenuCommand(c.id);
      EXPECT_EQ(owner_.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
          << kind << " " << c.id;
      EXPECT_EQ(Place(*screen), c.place) << kind << " " << c.id;
      // With recording off the record key is no command: under kind 1 it is keypad 6, which
      // then picks row 6 of the list.
      const std::size_t queued = c.id == 1231 ? 0u : c.id == 1244 && kind == 1 ? 2u : 1u;
      EXPECT_EQ(screen->Queue().Count(), queued) << kind << " " << c.id;
    }
  }
}

TEST_F(CommandKeysTest, TheKeyOneHotAreaOpensTheMenuAndTheRedrawMessageRedraws) {
  auto screen = Screen(0);
  // The hot areas are built by Redraw before they are looked up.
  screen->Redraw();
  // The strip's tenth button is key 1 while the menu option is on.
  const HotArea strip = screen->ToScreen(screen->StatusBarKeys()[9]);
  ASSERT_EQ(strip.Key, 1);
  // The centre of the area: the midpoints of Left/Right and Top/Bottom.
  const QPoint inside((strip.Left + strip.Right) / 2, (strip.Top + strip.Bottom) / 2);
  // The mouse is moved over the area first, so the button-up has a hovered area to act on.
  screen->OnMouseMove(inside);
  ASSERT_EQ(screen->HitTest(inside), 1);
  // Releasing over key 1 opens the popup menu and makes no owner call.
  screen->OnLButtonUp();
  EXPECT_EQ(window_.menus.size(), 1u);
  EXPECT_TRUE(owner_.calls.empty());

  const int before = window_.repaints;
  // This message must request a repaint, while the next one must leave the count unchanged.
  screen->OnMessage(0x0400 + 250);
  const int after = window_.repaints;
  EXPECT_GT(after, before);
  screen->OnMessage(0x0400 + 251);
  EXPECT_EQ(window_.repaints, after);
}

}  // namespace
}  // namespace zr::player
