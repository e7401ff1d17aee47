/*
 * Tests the fixed byte layouts of MenuWindowSettings, KeyMapSettings and OtherSettings as produced
 * by ToBytes and parsed by FromBytes, along with the record_bytes helpers that read and write
 * integers and UTF-16 text at byte offsets. The checks cover default values at their offsets,
 * round trips of every field, text cut on whole characters, short or over-long input laid over the
 * defaults, key presets, and the default recording folder derived from the ZR_PROGRAM_FOLDER
 * environment variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "shared/records/record_bytes.h"
#include "platform/system/text_codec.h"
#include "shared/records/settings_records.h"
#include "shared/records/setup_table.h"

using namespace zr::records;
namespace text = zr::text;

namespace {

// Copies the first n bytes. n must not exceed bytes.size().
std::vector<std::uint8_t> Prefix(std::span<const std::uint8_t> bytes, std::size_t n) {
  return {bytes.begin(), bytes.begin() + n};
}

}  // namespace

TEST(SettingsRecords, DefaultsSitAtTheirOffsets) {
  const auto win = MenuWindowSettings().ToBytes();
  EXPECT_EQ(GetInt32(win, 0), 1);
  EXPECT_EQ(GetInt32(win, 12), 1);
  EXPECT_EQ(GetInt32(win, 20), 0);

  const auto key = KeyMapSettings().ToBytes();
  const std::pair<std::size_t, std::uint16_t> keys[] = {
      {0, 77}, {2, 27}, {6, 81}, {30, 190}, {34, 187}, {44, 113}, {54, 118}, {56, 0}, {58, 65}, {66, 120}};
  for (const auto& [offset, code] : keys) EXPECT_EQ(GetUInt16(key, offset), code) << offset;
  EXPECT_EQ(GetInt32(key, 68), 0);

  const OtherSettings defaults;
  const auto other = defaults.ToBytes();
  const std::pair<std::size_t, std::int32_t> ints[] = {
      {0, 1},  {4, 1},  {8, 0},  {16, 1},  {36, 1},  {40, 1},   {44, 0},   {56, 0},
      {92, 1}, {96, 1}, {100, 1}, {104, 0}, {236, 0}, {248, 0}, {1276, 1}, {1288, 0}};
  for (const auto& [offset, value] : ints) EXPECT_EQ(GetInt32(other, offset), value) << offset;
  // Text sizes are given in UTF-16 units of 2 bytes each. For example, ExitCode at 60 with 8 units
  // ends at 76, where ShutdownCode starts. Likewise, 252 plus 512 units ends at 1276, the next
  // integer checked.
  EXPECT_EQ(GetText(other, 60, 8), defaults.ExitCode);
  EXPECT_EQ(defaults.ExitCode.size(), 5u);
  EXPECT_EQ(GetText(other, 76, 8), defaults.ShutdownCode);
  EXPECT_EQ(GetText(other, 108, 64), u"JD_gb.zrn");
  EXPECT_EQ(GetText(other, 252, 512), u"");
  EXPECT_EQ(GetText(other, 1292, 128), defaults.RecordingFolder);
}

TEST(SettingsRecords, RoundTripEveryField) {
  OtherSettings other;
  other.DefaultTrack = 0;
  other.DecoderChoice = 2;
  other.ExitCode = u"654321";
  other.ShutdownCode = u"1";
  other.SkinChangeMode = 2;
  other.SkinFile = u"皮肤.zrn";
  other.SubtitleFrequency = 6;
  // 511 units plus the terminator fill the 512-unit buffer exactly, so the round trip also shows
  // that the terminator does not spill into ThirdGenCardCompat.
  other.SubtitleText = std::u16string(511, u'字');  // the longest text keeps what follows it
  other.ThirdGenCardCompat = 0;
  other.Reserved = {1, 2, 3, 4, 5, 6, 7, 8};
  other.RecordingEnabled = 1;
  other.RecordingFolder = u"/srv/录音";
  EXPECT_EQ(OtherSettings::FromBytes(other.ToBytes()), other);

  KeyMapSettings key;
  key.ApplyPreset(1);
  key.Keys[KeySpare] = 9;
  key.KeyMapKind = 1;
  EXPECT_EQ(KeyMapSettings::FromBytes(key.ToBytes()), key);

  MenuWindowSettings win{0, -5, 1000, 0, 640, 480};
  EXPECT_EQ(MenuWindowSettings::FromBytes(win.ToBytes()), win);
}

TEST(SettingsRecords, ATextCutToItsBufferEndsOnAWholeCharacter) {
  // 510 units, then a character outside the BMP whose pair would straddle the 511-unit limit.
  OtherSettings other;
  // Unit 511 is reserved for the terminator, so the pair at units 510 and 511 cannot fit and is
  // dropped whole, together with the !. RecordingFolder loses its pair at 126..127 the same way.
  other.SubtitleText = std::u16string(510, u'字') + u"\U0001F3A4" + u"!";
  other.RecordingFolder = std::u16string(126, u'a') + u"\U0001F3A4";
  const OtherSettings read = OtherSettings::FromBytes(other.ToBytes());
  EXPECT_EQ(read.SubtitleText, std::u16string(510, u'字'));
  EXPECT_EQ(read.RecordingFolder, std::u16string(126, u'a'));
}

TEST(SettingsRecords, StoredValuesAreLaidOverTheDefaults) {
  OtherSettings changed;
  changed.DefaultTrack = 0;
  changed.ExitCode = u"777";
  changed.RecordingEnabled = 1;
  const auto bytes = changed.ToBytes();

  // A value cut after ExitCode keeps the stored head and the default tail.
  const OtherSettings short_value = OtherSettings::FromBytes(Prefix(bytes, 76));
  EXPECT_EQ(short_value.DefaultTrack, 0);
  EXPECT_EQ(short_value.ExitCode, u"777");
  EXPECT_EQ(short_value.ShutdownCode, OtherSettings().ShutdownCode);
  EXPECT_EQ(short_value.RecordingEnabled, 0);

  // Nothing stored: the defaults. Too much stored: the excess is ignored.
  EXPECT_EQ(OtherSettings::FromBytes({}), OtherSettings());
  std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
  // 0xFF padding past the record's size is ignored rather than parsed.
  longer.resize(2000, 0xFF);
  EXPECT_EQ(OtherSettings::FromBytes(longer), changed);

  // A key map cut in the middle of a slot keeps the default high byte.
  KeyMapSettings stored;
  stored.Keys.fill(0x1234);
  // Three bytes hold slot 0 whole and only the low byte of slot 1. That byte, 0x34, replaces the
  // low byte of Esc's 0x001B, and the default high byte 0x00 stays, giving 0x0034.
  const KeyMapSettings half = KeyMapSettings::FromBytes(Prefix(stored.ToBytes(), 3));
  EXPECT_EQ(half.Keys[KeyMainMenu], 0x1234);
  EXPECT_EQ(half.Keys[KeyBack], 0x0034);  // stored low byte over Esc (0x001B)
  EXPECT_EQ(half.Keys[KeyConfirm], 13);
}

TEST(SettingsRecords, KeyPresets) {
  KeyMapSettings key;
  const KeyMapSettings defaults;
  key.Keys[KeySpare] = 5;
  key.ApplyPreset(1);
  EXPECT_EQ(key.Keys[KeyMainMenu], 118);
  EXPECT_EQ(key.Keys[KeyQuit], 186);
  EXPECT_EQ(key.Keys[KeyMute], 106);
  EXPECT_EQ(key.Keys[KeySongType], 19);
  EXPECT_EQ(key.Keys[KeyCharts], 122);
  // ApplyPreset rewrites only the keys that a preset defines, so KeySpare keeps the 5 set earlier.
  EXPECT_EQ(key.Keys[KeySpare], 5);  // no edit holds it: a preset leaves it
  // Preset 0 restores every default key except KeySpare, which is why the test clears KeySpare
  // before comparing.
  key.ApplyPreset(0);
  key.Keys[KeySpare] = 0;
  EXPECT_EQ(key.Keys, defaults.Keys);
  key.ApplyPreset(7);  // any other kind: the remote column
  EXPECT_EQ(key.Keys, defaults.Keys);
}

TEST(SettingsRecords, RecordingFolderDefaultsToTheVenueFolderWhereThatFitsThePage) {
  // The Other page takes 60 characters: venue + "Record" up to there, the short "d:\" beyond.
  const std::string fits = "/srv/" + std::string(48, 'v') + "/";  // + "Record" = 60
  const std::string over = "/srv/" + std::string(49, 'v') + "/";
  // 60 UTF-16 units with "Record", 64 bytes: characters are counted as the page counts them.
  const std::string chinese = "/srv/" + std::string(43, 'v') + "/卡拉OK/";
  const struct {
    std::string program_folder;
    std::u16string folder;
  } cases[] = {
      {"/srv/venue", u"/srv/venue/Record"},
      {"/srv/venue/", u"/srv/venue/Record"},
      {fits, text::Utf8ToUtf16(fits) + u"Record"},
      {over, u"d:\\"},
      {chinese, text::Utf8ToUtf16(chinese) + u"Record"},
      {"/srv/" + std::string(200, 'v') + "/", u"d:\\"},
  };
  for (const auto& c : cases) {
    ::setenv("ZR_PROGRAM_FOLDER", c.program_folder.c_str(), 1);
    EXPECT_EQ(OtherSettings().RecordingFolder, c.folder) << c.program_folder;
    EXPECT_EQ(RestoreDefaults(PlayerSettings{}).Other.RecordingFolder, c.folder) << c.program_folder;
    EXPECT_LE(OtherSettings().RecordingFolder.size(), 60u);
  }
  ::unsetenv("ZR_PROGRAM_FOLDER");
}

TEST(RecordBytes, TextBuffersAreTerminatedAndPadded) {
  std::vector<std::uint8_t> record(12, 0xEE);
  // A 4-unit buffer keeps 3 characters and a zero terminator unit. The bytes outside offsets 2..9
  // stay 0xEE.
  PutText(record, 2, 4, u"abcdef");
  EXPECT_EQ(record, (std::vector<std::uint8_t>{0xEE, 0xEE, 'a', 0, 'b', 0, 'c', 0, 0, 0, 0xEE, 0xEE}));
  EXPECT_EQ(GetText(record, 2, 4), u"abc");
  PutText(record, 2, 4, u"");
  EXPECT_EQ(GetText(record, 2, 4), u"");
  // An Int32 at offset 10 would need bytes 10..13 of a 12-byte record, so it throws instead of
  // writing.
  EXPECT_THROW(PutInt32(record, 10, 1), std::out_of_range);
}
