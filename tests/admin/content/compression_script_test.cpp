// The compression page's scripts, its list reader, the rename by list and the play list.
#include <gtest/gtest.h>

#include <fstream>

#include "admin/content/production/compression_list.h"
#include "admin/content/production/compression_run.h"
#include "admin/content/production/compression_script.h"
#include "compression_test_support.h"
#include "platform/encoder/encoder_script.h"
#include "platform/system/text_codec.h"
#include "tests/shared/fixtures/media_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace zr::production;

TEST(CompressionScript, QualitiesGiveTheirResizeAndBlockValue) {
  struct Case {
    CompressionQuality quality;
    const char* config;
    int kbps;
  };
  for (const Case& c : {Case{CompressionQuality::k320, "Config(320,240,3);\r\n", 520},
                        Case{CompressionQuality::k480, "Config(480,360,3);\r\n", 950}}) {
    CompressionScript script;
    // Each quality gets the same chain of script steps, so only the Config line, the data block
    // and the parsed rate differ.
    script.OpenAndClear(u"/src/s.mpg").FirstAudioSettings().SecondAudioSettings(u"/t", u"s").VideoSettings(c.quality)
        .VideoSave(u"/t", u"s").End();
    const std::string bytes = script.Finish();
    EXPECT_NE(bytes.find(std::string("VirtualDub.video.filters.instance[0].") + c.config), std::string::npos);
    EXPECT_NE(bytes.find("VirtualDub.video.SetCompData(3012,\""), std::string::npos);
    const std::string block = CodecBlock(c.quality);
    // The SetCompData count of 3012 must match the block's actual length.
    ASSERT_EQ(block.size(), 3012u);
    std::string error;
    const auto parsed = zr::encoder::ParseEncoderScript(bytes, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->videoKbps, c.kbps);
    // Both sizes are 4:3. For k320, 320*3 = 960 = 240*4.
    EXPECT_EQ(parsed->resizeWidth * 3, parsed->resizeHeight * 4);
    // The parser reports the folder and title joined with "/" plus the pass's extension.
    EXPECT_EQ(parsed->saveAvi, "/t/s.zrt");
    EXPECT_EQ(parsed->secondAudio, "/t/s.wav");
  }
  // The two quality blocks differ only in their first 8 bytes.
  EXPECT_EQ(CodecBlock(CompressionQuality::k320).substr(8), CodecBlock(CompressionQuality::k480).substr(8));
}

TEST(CompressionScript, LinesAreGbkWithDoubledBackslashes) {
  CompressionScript script;
  script.OpenAndClear(u"/歌曲/源.mpg").FirstAudioSettings().AudioSave(u"/目标", u"歌", u"_2").End();
  // In the SaveWAV line the separator between folder and title is written as a doubled backslash,
  // and the "_2" suffix goes before .wav.
  const std::string expected = zr::text::Utf16ToGbk(
      u"VirtualDub.Open(\"/歌曲/源.mpg\",0,0);\r\n"
      u"VirtualDub.RemoveInputStreams();\r\n"
      u"VirtualDub.stream[0].SetSource(0x73647561,0);\r\n"
      u"VirtualDub.stream[0].SetMode(1);\r\n"
      u"VirtualDub.stream[0].SetInterleave(1,500,1,0,0);\r\n"
      u"VirtualDub.stream[0].SetClipMode(1,0);\r\n"
      u"VirtualDub.stream[0].SetConversion(48000,2,2,0,1);\r\n"
      u"VirtualDub.stream[0].SetVolume();\r\n"
      u"VirtualDub.stream[0].SetCompression(85,48000,2,0,16000,1,12,\"AQAEAAAAgAEBAAAA\");\r\n"
      u"VirtualDub.stream[0].EnableFilterGraph(0);\r\n"
      u"VirtualDub.stream[0].filters.Clear();\r\n"
      u"VirtualDub.stream[0].SaveWAV(\"/目标\\\\歌_2.wav\");\r\n"
      u"VirtualDub.Close();\r\n");
  EXPECT_EQ(script.Finish(), expected);
  // A GBK character whose second byte is a backslash keeps its two bytes.
  CompressionScript trail;
  trail.OpenAndClear(u"/a/\u8aa0.mpg");  // 0xD5 0x5C in GBK
  // Finish works without End, and the second byte 0x5C is not doubled.
  EXPECT_NE(trail.Finish().find("/a/\xd5\x5c.mpg\""), std::string::npos);
}

TEST(CompressionScript, PathsThatWouldChangeTheScriptAreRefused) {
  // Spaces, CJK characters and the empty path all fit.
  for (const char16_t* fits : {u"/a/b c.mpg", u"/歌曲/源.mpg", u""}) EXPECT_TRUE(FitsScript(fits)) << zr::text::Utf16ToUtf8(fits);
  // Refused: a double quote, a backslash, a newline, DEL, a character outside the BMP (a surrogate
  // pair) and U+EF81.
  for (const char16_t* refused : {u"/a\"b", u"/a\\b", u"/a\nb", u"/a\x7f", u"/\U0001F600", u"/\uEF81"})
    EXPECT_FALSE(FitsScript(refused)) << zr::text::Utf16ToUtf8(refused);
}

TEST(CompressionList, LinesAndCodes) {
  struct Case {
    std::string text;
    int lines;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {"", 0, {}},
      {"100001", 1, {"100001"}},
      {"100001\r\n 100 002 \t\r\n12345\r\n\r\n", 4, {"100001", "100002"}},
      {"A0012345\nB00\x00" "12345\n", 2, {"A0012345"}},
      {std::string(700, '9') + "\n", 1, {std::string(700, '9')}},
  };
  for (const Case& c : cases) {
    const CompressionList list = ReadCompressionList(c.text);
    EXPECT_EQ(list.lines, c.lines) << c.text;
    EXPECT_EQ(list.codes, c.codes) << c.text;
  }
  std::string many;
  for (int i = 0; i < 1500; ++i) many += std::to_string(100000 + i) + "\r\n";
  // All 1500 codes are kept, so the list has no cap at or below that count.
  EXPECT_EQ(ReadCompressionList(many).codes.size(), 1500u);
}

TEST(CompressionList, RenameByListNeverReplacesAndSkipsPathNames) {
  zr::fixtures::ScratchFolder folder("rename_by_list");
  for (const char* name : {"100001.zrv", "100002.zrv", "RE_100002.zrv", "100003.zrv", "RE_...zrv"})
    std::ofstream(folder / name) << name;
  const CompressionList list = ReadCompressionList(
      "100001\r\n100002\r\nA0012345\r\n100009\r\n../100001\r\nx\r\n......\r\n");
  // The lookup maps A0012345 to 100003 and the odd name "......" to "..". Every other code is used
  // as it stands.
  const auto result = RenameByList(folder.Path(), list, [](const std::u16string& src) -> std::optional<std::u16string> {
    if (src == u"A0012345") return u"100003";
    if (src == u"......") return u"..";
    return std::nullopt;
  });
  // Every list line is counted as a record. Only 100001 and 100003 are renamed: RE_100002 already
  // exists, 100009 has no file, and names with path parts or "..", like ../100001, are skipped.
  EXPECT_EQ(result.records, 7);
  EXPECT_EQ(result.renamed, 2);
  EXPECT_TRUE(fs::exists(folder / "RE_100001.zrv"));
  EXPECT_TRUE(fs::exists(folder / "RE_100003.zrv"));
  EXPECT_EQ(zr::test::FileText(folder / "100002.zrv"), "100002.zrv") << "a taken name leaves both";
  EXPECT_EQ(zr::test::FileText(folder / "RE_100002.zrv"), "RE_100002.zrv");
  EXPECT_EQ(zr::test::FileText(folder / "RE_...zrv"), "RE_...zrv");
}

TEST(CompressionList, PlayListRepeatsTheFirstRow) {
  // The output is UTF-16LE. Its first line is the row count plus one, because the first row is
  // written twice. Each title is the file name without its last extension, so a.b.vob gives a.b
  // and noext stays noext.
  const std::string bytes = PlayListBytes({{"/s/100001.mpg", u"月亮"}, {"/s/a.b.vob", u"二"}, {"/s/noext", u"三"}});
  EXPECT_EQ(bytes, zr::text::Utf16ToLeBytes(u"4\r\n100001|月亮|ZRPlayer\r\n100001|月亮|ZRPlayer\r\n"
                                            u"a.b|二|ZRPlayer\r\nnoext|三|ZRPlayer\r\n"));
  // An empty list still gives the count line "1".
  EXPECT_EQ(PlayListBytes({}), zr::text::Utf16ToLeBytes(u"1\r\n"));
}

}  // namespace
