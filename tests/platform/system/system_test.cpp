#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/system/message_box.h"
#include "platform/system/profile_ini.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

fs::path FreshFolder(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("zr_system_test_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(TextCodec, RoundTripsBetweenUtf16GbkAndUtf8) {
  const std::u16string song = u"月亮代表我的心 (Live) Ａ";
  const std::string gbk = text::Utf16ToGbk(song);
  // 月 is D4C2 in GBK; ASCII stays one byte.
  EXPECT_EQ(static_cast<unsigned char>(gbk[0]), 0xD4);
  EXPECT_EQ(static_cast<unsigned char>(gbk[1]), 0xC2);
  EXPECT_EQ(text::GbkToUtf16(gbk), song);
  EXPECT_EQ(text::Utf8ToUtf16(text::Utf16ToUtf8(song)), song);
  EXPECT_EQ(text::GbkToUtf8(text::Utf8ToGbk("歌手 A")), "歌手 A");
}

TEST(TextCodec, ReplacesWhatCannotBeConverted) {
  // U+1F600 is outside GBK; a lone lead byte 0x81 at the end is a truncated GBK sequence.
  EXPECT_EQ(text::Utf16ToGbk(u"a\U0001F600b"), "a??b");
  EXPECT_EQ(text::GbkToUtf16(std::string("ab\x81", 3)), u"ab?");
  // UTF-16LE bytes: an odd last byte is no unit.
  EXPECT_EQ(text::LeBytesToUtf16(std::vector<std::uint8_t>{'A', 0, 0x2D, 0x4E, 7}), u"A中");
  EXPECT_EQ(text::Utf16ToLeBytes(u"A中"), std::string("A\0\x2D\x4E", 4));
  const char16_t buffer[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(text::BoundedLength(buffer, 4), 4u);
  EXPECT_EQ(text::BoundedLength(u"ab\0cd", 5), 2u);
}

// File names are bytes; their text leads back to the same bytes, whatever they are.
TEST(TextCodec, FileNamesKeepTheirBytes) {
  struct Case {
    std::string name;
    std::u16string display;  // as people read it
    std::string gbk;         // in a GBK field
  };
  const Case cases[] = {
      {"Love Song.mpg", u"Love Song.mpg", "Love Song.mpg"},
      {"月亮.mpg", u"月亮.mpg", "\xD4\xC2\xC1\xC1.mpg"},
      {"a\\b\t'\"c.mpg", u"a\\b\t'\"c.mpg", "a\\b\t'\"c.mpg"},
      {"\xF0\x9F\x8E\xA4 mic.avi", u"\U0001F3A4 mic.avi", "?? mic.avi"},         // no emoji in GBK
      {"\xD4\xC2\xC1\xC1.mpg", u"月亮.mpg", "\xD4\xC2\xC1\xC1.mpg"},             // GBK bytes on disk
      {"/歌手/\xD4\xC2.mpg", u"/歌手/月.mpg", "/\xB8\xE8\xCA\xD6/\xD4\xC2.mpg"},  // mixed, by component
      {"caf\xE9.mpg", u"caf\uEFE9.mpg", "caf\xE9.mpg"},                            // neither UTF-8 nor GBK
      {"\xEE\xBE\x80.mpg", u"\uEF80.mpg", "?.mpg"},  // a real U+EF80 reads like an escaped byte
      {std::string("\xC0\x80\xED\xA0\x80\xFF", 6), u"\uEFC0\uEF80\uEFED\uEFA0\uEF80\uEFFF",
       std::string("\xC0\x80\xED\xA0\x80\xFF", 6)},  // overlong, surrogate, stray byte
  };
  text::GbkEncoder encoder;  // one converter for every case: a replaced character leaves no state behind
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::Utf16ToFileName(text::FileNameToUtf16(c.name)), c.name);
    EXPECT_EQ(text::FileNameToDisplayText(c.name), c.display);
    EXPECT_EQ(text::FileNameToGbk(c.name), c.gbk);
    EXPECT_EQ(encoder.FromFileName(c.name), c.gbk);
  }
  EXPECT_FALSE(text::IsValidUtf8("\xEE\xBE"));
  EXPECT_TRUE(text::IsValidUtf8("\xEE\xBE\x80"));

  // Every byte string of up to three bytes from an alphabet of the awkward bytes survives.
  const unsigned char alphabet[] = {0x00, 0x2F, 0x41, 0x5C, 0x7F, 0x80, 0xA3, 0xBF, 0xC2, 0xD4,
                                    0xE0, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xFF};
  for (unsigned char a : alphabet) {
    for (unsigned char b : alphabet) {
      for (unsigned char c : alphabet) {
        const std::string name{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        ASSERT_EQ(text::Utf16ToFileName(text::FileNameToUtf16(name)), name) << int(a) << ' ' << int(b) << ' ' << int(c);
      }
    }
  }
  // Text that came from elsewhere (not from a file name) is written as UTF-8.
  EXPECT_EQ(text::Utf16ToFileName(u"月\U0001F3A4"), "月\xF0\x9F\x8E\xA4");
  EXPECT_EQ(text::Utf16ToFileName(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(ProfileIni, UpdatesInPlaceKeepsOtherLinesAndWritesCrlf) {
  const fs::path dir = FreshFolder("ini");
  const fs::path file = dir / "a.ini";
  std::ofstream(file, std::ios::binary) << "; comment\n[One]\nA = 1\nb=\"quoted\"\n\n[Two]\nC=3\n";
  system::CProfileIni ini(file);
  EXPECT_EQ(ini.GetString("one", "a"), "1");
  EXPECT_EQ(ini.GetString("ONE", "B"), "quoted");
  EXPECT_EQ(ini.GetString("One", "missing", "dflt"), "dflt");
  EXPECT_EQ(ini.GetInt("Two", "C", -1), 3);
  EXPECT_EQ(ini.GetInt("Two", "none", -1), -1);

  ASSERT_TRUE(ini.WriteString("one", "a", "10"));
  ASSERT_TRUE(ini.WriteString("One", "New", "x"));
  ASSERT_TRUE(ini.WriteString("Three", "D", "\xB8\xE8"));  // 8-bit text passes unchanged
  EXPECT_EQ(ReadAll(file),
            "; comment\r\n[One]\r\na=10\r\nb=\"quoted\"\r\nNew=x\r\n\r\n[Two]\r\nC=3\r\n[Three]\r\nD=\xB8\xE8\r\n");
  EXPECT_EQ(ini.Keys("one"), (std::vector<std::string>{"a", "b", "New"}));

  ASSERT_TRUE(ini.DeleteKey("One", "b"));
  ASSERT_TRUE(ini.DeleteSection("two"));
  EXPECT_FALSE(ini.Find("One", "b"));
  EXPECT_FALSE(ini.Find("Two", "C"));
  EXPECT_EQ(ini.GetString("Three", "D"), "\xB8\xE8");
  fs::remove_all(dir);
}

TEST(ProfileIni, ManyValuesAtOnceLeaveTheFileAsOneWriteEach) {
  // Existing keys in any case, a key named twice, a new key in an existing section before its
  // blank separator, new sections, and a section named again after another.
  const std::string start = "; comment\n[One]\nA = 1\nb=2\n\n[Two]\nC=3\n";
  const system::ProfileValue values[] = {
      {"one", "a", "10"}, {"Three", "x", "1"}, {"ONE", "New", "n"}, {"Two", "c", "30"},
      {"one", "new", "n2"}, {"Three", "y", "2"}, {"Four", "z", ""}, {"one", "B", "20"},
  };
  const fs::path dir = FreshFolder("ini-batch");
  std::ofstream(dir / "one.ini", std::ios::binary) << start;
  std::ofstream(dir / "all.ini", std::ios::binary) << start;
  system::CProfileIni one_by_one(dir / "one.ini");
  for (const auto& v : values) ASSERT_TRUE(one_by_one.WriteString(v.section, v.key, v.value));
  system::CProfileIni all(dir / "all.ini");
  ASSERT_TRUE(all.WriteStrings(values));
  EXPECT_EQ(ReadAll(dir / "all.ini"), ReadAll(dir / "one.ini"));
  EXPECT_EQ(all.GetString("One", "new"), "n2");
  fs::remove_all(dir);
}

TEST(ProgramFolder, FollowsTheEnvironmentWithATrailingSlash) {
  ::setenv("ZR_PROGRAM_FOLDER", "/srv/venue", 1);
  EXPECT_EQ(system::ProgramFolder(), "/srv/venue/");
  ::unsetenv("ZR_PROGRAM_FOLDER");
  const std::string own = system::ProgramFolder();
  EXPECT_EQ(own.back(), '/');
  EXPECT_TRUE(fs::exists(own));
}

TEST(ProgramFolder, MapsStoredWindowsPaths) {
  ::setenv("ZR_DRIVE_D", "/data/songs-d", 1);
  EXPECT_EQ(system::MapStoredPath("D:\\Songs\\a.zrv"), "/data/songs-d/Songs/a.zrv");
  EXPECT_EQ(system::MapStoredPath("d:\\"), "/data/songs-d/");
  ::unsetenv("ZR_DRIVE_D");
  EXPECT_EQ(system::MapStoredPath("E:\\x"), "/mnt/e/x");
  EXPECT_EQ(system::MapStoredPath("Song\\0001.zrd"), "Song/0001.zrd");
  EXPECT_EQ(system::MapStoredPath("/already/local"), "/already/local");
  // In a local path a backslash is part of a name.
  EXPECT_EQ(system::MapStoredPath("/songs/AC\\DC/Back\\In Black.mpg"), "/songs/AC\\DC/Back\\In Black.mpg");
  for (const char* windows : {"D:\\x", "d:/x", "\\\\server\\share"}) EXPECT_TRUE(system::IsWindowsStoredPath(windows));
  for (const char* local : {"/x", "Song\\x", "", "1:"}) EXPECT_FALSE(system::IsWindowsStoredPath(local));
}

TEST(ProgramFolder, FindsFilesIgnoringCase) {
  const fs::path dir = FreshFolder("case");
  fs::create_directories(dir / "Song");
  std::ofstream(dir / "Song" / "900001.ZRV") << "x";
  EXPECT_EQ(system::FindIgnoringCase(dir / "song" / "900001.zrv"), dir / "Song" / "900001.ZRV");
  EXPECT_EQ(system::FindIgnoringCase(dir / "Song" / "900001.ZRV"), dir / "Song" / "900001.ZRV");
  EXPECT_TRUE(system::FindIgnoringCase(dir / "song" / "900002.zrv").empty());
  fs::remove_all(dir);
}

TEST(MessageBox, RecordsRequestsWhileARecorderIsInstalled) {
  {
    system::RecordingMessageBoxes boxes(system::kIdNo);
    EXPECT_EQ(system::ShowMessageBox(u"删除?", u"提示", system::kMbYesNo), system::kIdNo);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, u"删除?");
    EXPECT_EQ(boxes.Requests()[0].style, system::kMbYesNo);
  }
  // The default sink answers with the box's default button.
  EXPECT_EQ(system::ShowMessageBox(u"x", u"", system::kMbYesNo), system::kIdYes);
}
