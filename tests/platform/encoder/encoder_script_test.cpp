// Reading encoder scripts and report lines, and the ffmpeg commands made from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/encoder/encoder_report.h"
#include "platform/encoder/encoder_script.h"
#include "platform/encoder/ffmpeg_commands.h"

namespace {

using namespace zr::encoder;

// True when run appears in args as one unbroken sequence, so each flag is checked right beside its
// value.
bool Has(const std::vector<std::string>& args, const std::vector<std::string>& run) {
  return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
}

TEST(EncoderScript, ReadsPathsSizesAndRate) {
  // The block is as long as SetCompData declares and zero except bytes 4 and 5, which hold 950 low
  // byte first: 950 is 0x03B6, so byte 4 is 0xB6 and byte 5 is 0x03, and the parser reads
  // videoKbps from them.
  std::string block(3012, '\0');
  block[4] = static_cast<char>(950 & 0xFF);
  block[5] = static_cast<char>(950 >> 8);
  // As the page writes it: backslashes doubled, GBK text, "\r\n".
  const std::string script = "VirtualDub.Open(\"/src/\xb8\xe8.mpg\",0,0);\r\n"
                             "VirtualDub.RemoveInputStreams();\r\n"
                             "VirtualDub.stream[0].SetSource(0x73647561,0);\r\n"
                             "VirtualDub.stream[1].SetSource(\"/t\\\\x.wav\");\r\n"
                             "VirtualDub.video.SetCompData(3012,\"" + EncodeBase64(block) + "\");\r\n"
                             "VirtualDub.video.filters.instance[0].Config(480,360,3);\r\n"
                             "VirtualDub.SaveAVI(\"/t\\\\x.zrt\");\r\n"
                             "VirtualDub.Close();\r\n";
  std::string error;
  const auto parsed = ParseEncoderScript(script, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->source, "/src/歌.mpg");
  // The doubled backslashes in the script text come back as single separators written as "/".
  EXPECT_EQ(parsed->secondAudio, "/t/x.wav");
  EXPECT_EQ(parsed->saveAvi, "/t/x.zrt");
  EXPECT_FALSE(parsed->saveWav);
  EXPECT_EQ(parsed->resizeWidth, 480);
  EXPECT_EQ(parsed->resizeHeight, 360);
  EXPECT_EQ(parsed->videoKbps, 950);

  const auto avi = AviCommand({"ffprobe", "ffmpeg"}, *parsed, 0);
  // Every path goes to ffmpeg as a file, whatever its name looks like.
  EXPECT_TRUE(Has(avi, {"-i", "file:/src/歌.mpg", "-i", "file:/t/x.wav"}));
  // Input 0 gives the video and first audio stream, and input 1 the second audio stream.
  EXPECT_TRUE(Has(avi, {"-map", "0:v:0", "-map", "0:a:0", "-map", "1:a:0"}));
  EXPECT_TRUE(Has(avi, {"-vf", "scale=480:360"}));
  EXPECT_TRUE(Has(avi, {"-c:v", "libxvid"}));
  EXPECT_TRUE(Has(avi, {"-b:v", "950k"}));
  // The second audio stream, taken from the wav, is copied without re-encoding.
  EXPECT_TRUE(Has(avi, {"-c:a:1", "copy"}));
  EXPECT_EQ(avi.back(), "file:/t/x.zrt");
}

TEST(EncoderScript, RefusesScriptsItCannotCarryOut) {
  // Each script is paired with a phrase its error must hold: nothing opened, an unclosed quote, a
  // block that is not Base64, a width that is not a number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "opens no source"},
      {"VirtualDub.Close();\r\n", "opens no source"},
      {"VirtualDub.Open(\"/a.mpg,0,0);\r\n", "malformed Open"},
      {"VirtualDub.Open(\"/a.mpg\",0,0);\r\nVirtualDub.video.SetCompData(3012,\"%%%\");\r\n", "codec block"},
      {"VirtualDub.Open(\"/a.mpg\",0,0);\r\nVirtualDub.video.filters.instance[0].Config(x,2,3);\r\n", "resize"},
  };
  for (const auto& [script, why] : cases) {
    std::string error;
    EXPECT_FALSE(ParseEncoderScript(script, error)) << script;
    EXPECT_NE(error.find(why), std::string::npos) << error;
  }
}

// The encoder saves only into the folder its script lies in: a name that climbs out with "..",
// reaches a folder below or beside, or names no file is refused before anything runs.
TEST(EncoderScript, OutputsOutsideTheScriptsFolderAreFound) {
  // outside holds the output path found outside the folder, or nothing when every given output
  // stays in it.
  struct Case {
    std::string folder;
    std::optional<std::string> wav, avi;
    std::optional<std::string> outside;
  } cases[] = {
      {"/t", "/t/x.wav", "/t/x.zrt", std::nullopt},
      {"/t/", "/t//x.wav", std::nullopt, std::nullopt},
      {"/t", std::nullopt, std::nullopt, std::nullopt},
      {"/t", "/t/./x.wav", std::nullopt, std::nullopt},
      {"/t", "/t/../escaped.wav", std::nullopt, "/t/../escaped.wav"},
      {"/t", "/t/x.wav", "/t/../../etc/x.zrt", "/t/../../etc/x.zrt"},
      {"/t", "/t/sub/x.wav", std::nullopt, "/t/sub/x.wav"},
      {"/t", "/other/x.wav", std::nullopt, "/other/x.wav"},
      {"/t", "/t/", std::nullopt, "/t/"},
      {"/t", "/t/..", std::nullopt, "/t/.."},
      {"/t", "/t", std::nullopt, "/t"},
      {"/t/a", "/t/a/../a/x.wav", std::nullopt, std::nullopt},
  };
  // "/t//x.wav", "/t/./x.wav" and "/t/a/../a/x.wav" come back into the folder and pass;
  // "/t/sub/x.wav" is refused for lying below it, and "/t/", "/t/.." and "/t" for naming no file;
  // with both outputs set, the AVI that climbs out is the one returned.
  for (const Case& c : cases) {
    EncoderScript script;
    script.source = "/src/a.mpg";
    script.saveWav = c.wav;
    script.saveAvi = c.avi;
    EXPECT_EQ(OutputOutsideFolder(script, c.folder), c.outside) << c.folder << " " << c.wav.value_or("-") << " "
                                                                 << c.avi.value_or("-");
  }
  // As the page writes them, the separators and a "..\" of a name become path parts.
  std::string error;
  const auto parsed = ParseEncoderScript(
      "VirtualDub.Open(\"/src/a.mpg\",0,0);\r\nVirtualDub.stream[0].SaveWAV(\"/t\\\\..\\\\escaped.wav\");\r\n", error);
  ASSERT_TRUE(parsed) << error;
  // Parsing keeps the ".." part rather than resolving it, so the check still sees the climb.
  EXPECT_EQ(OutputOutsideFolder(*parsed, "/t"), "/t/../escaped.wav");
}

TEST(EncoderScript, Base64RoundTripsEveryLength) {
  // Lengths 0 to 7 cover every remainder of the length mod 3, so each padding form is
  // round-tripped.
  for (std::size_t n = 0; n < 8; ++n) {
    const std::string bytes(n, '\xfb');
    EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
  }
  EXPECT_EQ(EncodeBase64("Man"), "TWFu");
  // Sixteen characters with no padding decode to 16 / 4 × 3 = 12 bytes.
  EXPECT_EQ(DecodeBase64("AQAEAAAAgAEBAAAA")->size(), 12u);
}

TEST(EncoderReport, LinesReadBackAndOtherTextIsIgnored) {
  EXPECT_EQ(ParseReport(FormatReport({ReportKind::AudioStreams, 2, {}}))->value, 2);
  // A trailing "\r\n" is accepted.
  EXPECT_EQ(ParseReport("PROGRESS 45\r\n")->kind, ReportKind::Progress);
  const auto error = ParseReport(FormatReport({ReportKind::Error, 0, "two\nlines"}));
  ASSERT_TRUE(error);
  // The newline in the text becomes a space, so an error report stays one line.
  EXPECT_EQ(error->text, "two lines");
  // A line with no number, a negative one, trailing characters or an unknown word is not a report.
  for (const char* other : {"", "PROGRESS", "PROGRESS -1", "PROGRESS 4x", "AUDIO_STREAMS", "frame=12"})
    EXPECT_FALSE(ParseReport(other)) << other;
}

TEST(FfmpegCommands, ProbeOutputAndProgress) {
  // Each codec_type=audio line counts one stream, and duration is read as seconds.
  const SourceInfo info = ParseProbeOutput("codec_type=video\ncodec_type=audio\ncodec_type=audio\nduration=2.040000\n");
  EXPECT_EQ(info.audioStreams, 2);
  EXPECT_TRUE(info.hasVideo);
  EXPECT_DOUBLE_EQ(info.durationSeconds, 2.04);
  EXPECT_EQ(ProgressMicroseconds("out_time_us=1500000"), 1500000);
  EXPECT_FALSE(ProgressMicroseconds("out_time_us=N/A"));
  // A path that does not exist is not found, while a bare name is looked up, as "sh" is.
  EXPECT_FALSE(FindExecutable("/no/such/program"));
  EXPECT_FALSE(FindExecutable("zr-no-such-program-on-path"));
  EXPECT_TRUE(FindExecutable("sh"));
}

}  // namespace
