// The compression page's run through the real encoder program and ffmpeg on 2-second sources, and
// through stand-in encoder scripts for the ways a run can go wrong.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "admin/content/production/compression_run.h"
#include "admin/content/production/compression_script.h"
#include "compression_test_support.h"
#include "platform/encoder/encoder_script.h"
#include "platform/system/text_codec.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"

namespace {

namespace fs = std::filesystem;
using zr::production::CompressionQuality;
using zr::production::CompressionRun;
using zr::production::CompressionRunSettings;
using zr::test::TestRows;

// The job files are in the system code page.
std::string Gbk(std::u16string_view text) { return zr::text::Utf16ToGbk(text); }

// Runs an encoder command line through the shell: its exit status (-1 when it cannot start) and
// its report lines in `output`.
int RunEncoder(const std::string& command, std::string& output) {
  // popen runs the command through /bin/sh and the pipe carries only the child's standard output,
  // so report lines written to stderr are not captured.
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  // The loop stops when fread returns 0, at end of output or on a read error. append(buffer, n)
  // keeps any zero bytes in the report.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // pclose gives the shell's wait status, not a plain exit code, so callers only compare it with 0
  // and -1.
  return ::pclose(pipe);
}

// Each test gets its own scratch folder with empty source and target subfolders. running_ stays
// true until a test clears it to stop a run.
class CompressionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = scratch_.Path() / "source";
    target_ = scratch_.Path() / "target";
    fs::create_directories(source_);
    fs::create_directories(target_);
  }

  fs::path AddSource(const fs::path& media, const std::string& name) {
    // copy_file with no options fails when the name already exists, so each source name can be
    // added once per test.
    fs::copy_file(media, source_ / name);
    return source_ / name;
  }

  // Only the target folder and encoder are set, so the quality, list and mp3 mode keep their
  // defaults. Tests pass a script path here to replace the built encoder.
  CompressionRunSettings Settings(fs::path encoder = ZR_ENCODER_PROGRAM) {
    CompressionRunSettings settings;
    settings.targetFolder = target_;
    settings.encoder = std::move(encoder);
    return settings;
  }

  std::function<bool()> Running() {
    // The lambda reads running_ each time it is called, so a later `running_ = false` from another
    // thread is seen by a run already under way; the atomic makes that cross-thread read defined.
    return [this] { return running_.load(); };
  }

  zr::fixtures::ScratchFolder scratch_{"compression_run"};
  fs::path source_, target_;
  std::atomic<bool> running_{true};
};

TEST_F(CompressionRunTest, ListedSourcesBecomeContainersWithTheirTracks) {
  const auto& media = zr::test::CompressionMedia();
  if (!media.ok) GTEST_SKIP() << "ffmpeg cannot make the sources";
  // Only the first two rows are named by the list below, so the third shows what happens to a row
  // the list leaves out.
  TestRows rows({AddSource(media.twoTracks, "A0012345.mpg"), AddSource(media.oneTrack, "B0012345.mpg"),
                 AddSource(media.oneTrack, "C0012345.mpg")},
                target_);
  // The SongID line stands for its SrcCode; the blanks around the second code are dropped.
  rows.srcCodes[u"100001"] = u"A0012345";
  auto settings = Settings();
  settings.listPath = scratch_.Path() / "list.txt";
  // "123" matches no row and no SongID, so it names nothing.
  std::ofstream(settings.listPath) << "100001\r\n  B0012345 \r\n123\r\n";

  CompressionRun run(settings, rows.Hooks(), Running());
  // Run(0) gives 3 here, matching both the three rows and the three list lines.
  EXPECT_EQ(run.Run(0), 3);
  EXPECT_TRUE(run.FullRun());

  EXPECT_EQ(rows.status[0], u"压歌成功");
  EXPECT_EQ(rows.status[1], u"压歌成功");
  EXPECT_EQ(rows.status[2], u"") << "not on the list";
  EXPECT_EQ(rows.done, (std::vector<bool>{true, true, false}));
  // A finished row's source is renamed with the AQ_ prefix. The unlisted C source keeps its name.
  EXPECT_TRUE(fs::exists(source_ / "AQ_A0012345.mpg"));
  EXPECT_TRUE(fs::exists(source_ / "AQ_B0012345.mpg"));
  EXPECT_TRUE(fs::exists(source_ / "C0012345.mpg"));
  // The intermediate .zrt and .wav files are gone once each row's container is made.
  for (const char* leftover : {"A0012345.zrt", "A0012345.wav", "B0012345.zrt", "B0012345.wav"})
    EXPECT_FALSE(fs::exists(target_ / leftover)) << leftover;
  // Only B is listed because its source has a single audio track; A's source has two.
  EXPECT_EQ(zr::test::FileText(target_ / "OneWav.txt"), "B0012345\r\n");
  EXPECT_TRUE(fs::exists(target_ / "ReComp.txt"));
  EXPECT_EQ(zr::test::FileText(target_ / "error.txt"), "");

  // ffprobe prints "codec,kind" for each stream. A's container holds a second mp3 track made from
  // its second source track.
  const std::vector<std::string> twoTracks = {"mpeg4,video", "mp3,audio", "mp3,audio"};
  const std::vector<std::string> oneTrack = {"mpeg4,video", "mp3,audio"};
  ASSERT_TRUE(zr::test::ExtractAvi(target_ / "A0012345.zrv", scratch_.Path() / "a.avi"));
  EXPECT_EQ(zr::test::ProbeStreams(scratch_.Path() / "a.avi"), twoTracks);
  ASSERT_TRUE(zr::test::ExtractAvi(target_ / "B0012345.zrv", scratch_.Path() / "b.avi"));
  EXPECT_EQ(zr::test::ProbeStreams(scratch_.Path() / "b.avi"), oneTrack);

  // The last script the run wrote is the main run's, at the default quality.
  std::string error;
  const auto script = zr::encoder::ParseEncoderScript(zr::test::FileText(target_ / "script.vcf"), error);
  ASSERT_TRUE(script) << error;
  // 480 and 950 are the k480 values in the script test, so the default quality is k480.
  EXPECT_EQ(script->resizeWidth, 480);
  EXPECT_EQ(script->videoKbps, 950);
}

TEST_F(CompressionRunTest, Mp3ModeSavesEachTrackAndListsTheKind) {
  const auto& media = zr::test::CompressionMedia();
  if (!media.ok) GTEST_SKIP() << "ffmpeg cannot make the sources";
  TestRows rows({AddSource(media.twoTracks, "dvd.mpg"), AddSource(media.oneTrack, "vcd.mpg")}, target_);
  auto settings = Settings();
  settings.mp3Mode = true;
  CompressionRun run(settings, rows.Hooks(), Running());
  run.Run(0);
  // In mp3 mode the rows get a different success status from the container mode in the first test.
  EXPECT_EQ(rows.status, (std::vector<std::u16string>{u"压缩成功!", u"压缩成功!"}));
  // Each line is "<title>,<kind>": the two-track source is listed as DVD and the one-track source
  // as VCD.
  EXPECT_EQ(zr::test::FileText(target_ / "Mp3.txt"), "dvd,DVD\r\nvcd,VCD\r\n");
  // A second track is saved as <title>_2.wav next to the first track's <title>.wav.
  for (const char* wav : {"dvd.wav", "dvd_2.wav", "vcd.wav"}) {
    const std::string bytes = zr::test::FileText(target_ / wav);
    ASSERT_GT(bytes.size(), 24u) << wav;
    EXPECT_EQ(bytes.substr(20, 2), std::string("\x55\x00", 2)) << wav << ": MPEG layer-3 format tag";
    // The sample rate is little-endian at byte 24. 48000 is 0xBB80, so byte 24 is 0x80 and byte 25
    // is 0xBB; the two low bytes are enough because 48000 < 65536.
    EXPECT_EQ(static_cast<unsigned char>(bytes[24]) | static_cast<unsigned char>(bytes[25]) << 8, 48000) << wav;
  }
  // The one-track source gets no _2 file.
  EXPECT_FALSE(fs::exists(target_ / "vcd_2.wav"));
  EXPECT_TRUE(fs::exists(source_ / "AQ_dvd.mpg"));
}

TEST_F(CompressionRunTest, MissingFfmpegFailsTheRowWithItsName) {
  const auto& media = zr::test::CompressionMedia();
  if (!media.ok) GTEST_SKIP() << "ffmpeg cannot make the sources";
  TestRows rows({AddSource(media.twoTracks, "歌曲.mpg")}, target_);
  ::setenv("ZR_FFMPEG", (scratch_.Path() / "no-such-ffmpeg").c_str(), 1);
  CompressionRun run(Settings(), rows.Hooks(), Running());
  run.Run(0);
  ::unsetenv("ZR_FFMPEG");
  // The status joins the failing step's prefix with the error text, and that text carries the path
  // converted from UTF-8.
  EXPECT_EQ(rows.status[0], u"压缩音轨2失败! ffmpeg not found: " +
                                zr::text::Utf8ToUtf16((scratch_.Path() / "no-such-ffmpeg").string()));
  EXPECT_FALSE(rows.done[0]);
  // A failed row keeps its source name, with no AQ_ prefix.
  EXPECT_TRUE(fs::exists(source_ / "歌曲.mpg"));
  // error.txt is written in GBK, so the expected line is encoded the same way.
  EXPECT_EQ(zr::test::FileText(target_ / "error.txt"), Gbk(u"歌曲.wav\r\n"));
}

// Stand-in encoders: each is a shell script given the page's arguments.
TEST_F(CompressionRunTest, FailingEncodersEndTheRowAndTheRunGoesOn) {
  // body is the encoder script's text, status the expected status of row x, and log the expected
  // start of error.txt.
  struct Case {
    const char* name;
    std::string body;
    std::u16string status;
    std::u16string log;
  };
  // "${1#/s}" strips the leading "/s" from the first argument to get the script path. In the
  // exit-3 case only the pass whose script holds SaveAVI writes x.zrt and then exits 3, so the
  // output exists but the status still fails the row.
  const std::vector<Case> cases = {
      {"error line", "echo 'ERROR cannot open the source'\nexit 1\n", u"打开文件失败! cannot open the source",
       u"x.mp2\r\n"},
      {"crash", "kill -SEGV $$\n", u"打开文件失败! (encoder crashed)", u"x.mp2\r\n"},
      {"error box then exit 0", "echo 'ERROR dismissed'\necho 'AUDIO_STREAMS 1'\n", u"压缩视频失败! dismissed",
       u"x.mp2\r\nx.zrt\r\n"},
      {"no output", "echo 'AUDIO_STREAMS 1'\n", u"压缩视频失败! (no output file)", u"x.zrt\r\n"},
      {"exit 3 with output", "echo 'AUDIO_STREAMS 1'\n"
                             "grep -q SaveAVI \"${1#/s}\" && : > \"$ZR_TEST_TARGET/x.zrt\" && exit 3\nexit 0\n",
       u"压缩视频失败! (exit 3)", u"x.zrt\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target folder is recreated so error.txt and outputs from the previous case do not carry
    // over.
    fs::remove_all(target_);
    fs::create_directories(target_);
    const fs::path encoder = scratch_.Path() / "encoder.sh";
    zr::test::WriteScript(encoder, c.body);
    // The sources are one-byte files; the scripts never read them.
    std::ofstream(source_ / "x.mpg") << "x";
    std::ofstream(source_ / "y.mpg") << "y";
    ::setenv("ZR_TEST_TARGET", target_.c_str(), 1);
    TestRows rows({source_ / "x.mpg", source_ / "y.mpg"}, target_);
    CompressionRun run(Settings(encoder), rows.Hooks(), Running());
    // Run counts both rows here even though both failed.
    EXPECT_EQ(run.Run(0), 2);
    ::unsetenv("ZR_TEST_TARGET");
    EXPECT_EQ(rows.status[0], c.status);
    EXPECT_FALSE(rows.done[0]);
    EXPECT_TRUE(fs::exists(source_ / "x.mpg")) << "no AQ_ name";
    EXPECT_FALSE(fs::exists(target_ / "x.zrv"));
    // Each row's failure is logged once, the later row's too.
    const std::string log = zr::test::FileText(target_ / "error.txt");
    // The log is compared only on its leading GBK bytes, so lines for row y may follow.
    EXPECT_EQ(log.substr(0, Gbk(c.log).size()), Gbk(c.log));
    // y's name in the log shows the run went on to y after x failed.
    EXPECT_NE(log.find(Gbk(u"y.")), std::string::npos) << "the next row was run";
  }
}

TEST_F(CompressionRunTest, StopEndsTheEncoderAndRemovesTheRowsPartialFiles) {
  // The script reports two tracks, so the second-track WAV pass runs before the main pass. In the
  // main pass, exec replaces the shell with sleep, so the written pid is the sleeping process's
  // pid.
  const fs::path encoder = scratch_.Path() / "encoder.sh";
  const fs::path pidFile = scratch_.Path() / "encoder.pid";
  // Probe: two tracks; track-2 run: the WAV; main run: a partial AVI, then it waits to be ended.
  zr::test::WriteScript(encoder, "script=${1#/s}\necho 'AUDIO_STREAMS 2'\n"
                                 "if grep -q SaveAVI \"$script\"; then : > \"$T/s.zrt\"; echo $$ > \"$P\"; exec sleep 60; fi\n"
                                 "if grep -q SaveWAV \"$script\"; then : > \"$T/s.wav\"; fi\n");
  ::setenv("T", target_.c_str(), 1);
  ::setenv("P", pidFile.c_str(), 1);
  std::ofstream(source_ / "s.mpg") << "s";
  std::ofstream(source_ / "later.mpg") << "l";
  TestRows rows({source_ / "s.mpg", source_ / "later.mpg"}, target_);
  CompressionRun run(Settings(encoder), rows.Hooks(), Running());
  // Run blocks until the encoder ends, so it runs on a worker thread while this thread waits for
  // the pid and then stops it.
  std::thread worker([&] { run.Run(0); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop polls every 20 ms for up to 60 s. If the pid file never appears, pid is 0 and the
  // ASSERT below fails after the join.
  while (zr::test::FileText(pidFile).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const pid_t pid = std::atoi(zr::test::FileText(pidFile).c_str());
  // Clearing running_ is the stop request. The run must then end the sleeping encoder and remove
  // the row's partial .zrt and .wav files.
  running_ = false;
  worker.join();
  ::unsetenv("T");
  ::unsetenv("P");
  ASSERT_GT(pid, 0);
  // kill with signal 0 sends nothing and only checks whether the process exists, so a nonzero
  // result means it is gone.
  EXPECT_NE(::kill(pid, 0), 0) << "encoder still running";
  EXPECT_FALSE(fs::exists(target_ / "s.zrt"));
  EXPECT_FALSE(fs::exists(target_ / "s.wav"));
  EXPECT_FALSE(run.FullRun());
  // Row 0 gets the error status, and the later row is never started, so its status stays empty.
  EXPECT_EQ(rows.status, (std::vector<std::u16string>{u"压缩错误", u""}));
  EXPECT_EQ(rows.done, (std::vector<bool>{false, false}));
  EXPECT_TRUE(fs::exists(source_ / "s.mpg"));
}

TEST_F(CompressionRunTest, RefusedRowsAndAnUnreadableList) {
  const fs::path encoder = scratch_.Path() / "never.sh";
  // If the encoder ever ran, the script would leave never.sh.ran next to itself.
  zr::test::WriteScript(encoder, "touch \"$0.ran\"\n");
  // A double quote would end the script's string early; a backslash would become a separator.
  for (const char* name : {"a\"b.mpg", "a\\b.mpg", "a\tb.mpg"}) std::ofstream(source_ / name) << "x";
  // A taken container name is not replaced.
  TestRows rows({source_ / "a\"b.mpg", source_ / "a\\b.mpg", source_ / "a\tb.mpg"}, target_);
  CompressionRun run(Settings(encoder), rows.Hooks(), Running());
  run.Run(0);
  // Each of the three names gets the same refusal status before any encoder starts.
  for (const auto& status : rows.status) EXPECT_EQ(status, u"错误:路径含有不能写入脚本的字符!");
  EXPECT_FALSE(fs::exists(scratch_.Path() / "never.sh.ran"));

  auto settings = Settings(encoder);
  settings.listPath = scratch_.Path() / "missing.txt";
  // With a list file that cannot be opened, the run sets ListFailed and shows exactly one message
  // naming the path.
  TestRows listed({source_ / "a\tb.mpg"}, target_);
  CompressionRun listRun(settings, listed.Hooks(), Running());
  listRun.Run(0);
  EXPECT_TRUE(listRun.ListFailed());
  ASSERT_EQ(listed.messages.size(), 1u);
  EXPECT_EQ(listed.messages[0], u"打开文件:" + zr::text::Utf8ToUtf16(settings.listPath.string()) + u"\n产生错误!");
}

// The encoder saves only into its script's folder: a script whose output climbs out of it (a
// title "..\\escaped" becomes a path part) fails with an error line and leaves the file up there
// as it was, though ffmpeg would replace it.
TEST_F(CompressionRunTest, TheEncoderWritesNothingOutsideItsScriptsFolder) {
  const auto& media = zr::test::CompressionMedia();
  if (!media.ok) GTEST_SKIP() << "ffmpeg cannot make the sources";
  const fs::path source = AddSource(media.oneTrack, "s.mpg");
  // escaped.wav sits in the scratch folder, one level above target_, and holds "keep" so any
  // overwrite shows.
  const fs::path escaped = scratch_.Path() / "escaped.wav";
  std::ofstream(escaped) << "keep";
  const std::u16string folder = zr::text::FileNameToUtf16(target_.string());
  // Backslashes in the title become path separators. "..\escaped" climbs straight up, and
  // "..\target\..\escaped" goes down and up again to the same file.
  for (const std::u16string title : {u"..\\escaped", u"..\\target\\..\\escaped"}) {
    zr::production::CompressionScript script;
    script.OpenAndClear(zr::text::FileNameToUtf16(source.string())).FirstAudioSettings().AudioSave(folder, title).End();
    const fs::path scriptFile = target_ / "script.vcf";
    ASSERT_TRUE(zr::production::WriteScriptFile(scriptFile, script.Finish()));
    // Each path is single-quoted for the shell. The script path follows "/s", the same form the
    // shell-script encoders strip with ${1#/s}.
    const std::string command = "'" + std::string(ZR_ENCODER_PROGRAM) + "' '/s" + scriptFile.string() + "' /x";
    std::string output;
    const int status = RunEncoder(command, output);
    ASSERT_NE(status, -1) << "the encoder could not be started";
    // The encoder must fail, say "outside" in its report, and leave the file's text as it was.
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("outside"), std::string::npos) << output;
    EXPECT_EQ(zr::test::FileText(escaped), "keep");
  }
}

// The script's source is a file whatever its name looks like: a name that starts with '-' or holds
// "x:" is that file, and a protocol ffmpeg knows ("concat:a|b") is no file and fails the run.
TEST_F(CompressionRunTest, TheEncodersSourceIsAlwaysAFile) {
  const auto& media = zr::test::CompressionMedia();
  if (!media.ok) GTEST_SKIP() << "ffmpeg cannot make the sources";
  const fs::path plain = AddSource(media.oneTrack, "s.mpg");
  // These copies let the first two cases name real files whose names start with a dash or hold a
  // colon.
  AddSource(media.oneTrack, "x:y.mpg");
  AddSource(media.oneTrack, "-n.mpg");
  const struct {
    const char* name;
    std::string source;  // as the script names it, relative to the encoder's working folder
    bool made;
  } cases[] = {
      {"a name with a colon", "x:y.mpg", true},
      {"a name that starts with a dash", "-n.mpg", true},
      {"a protocol that is no file", "concat:" + plain.string() + "|" + plain.string(), false},
  };
  const std::u16string folder = zr::text::FileNameToUtf16(target_.string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // out.wav is removed before each case, so its existence reflects only this case.
    const fs::path made = target_ / "out.wav";
    fs::remove(made);
    zr::production::CompressionScript script;
    script.OpenAndClear(zr::text::FileNameToUtf16(c.source)).FirstAudioSettings().AudioSave(folder, u"out").End();
    const fs::path scriptFile = target_ / "script.vcf";
    ASSERT_TRUE(zr::production::WriteScriptFile(scriptFile, script.Finish()));
    // The encoder starts in source_, so the relative names in the cases resolve to the files added
    // above.
    const std::string command = "cd '" + source_.string() + "' && '" + std::string(ZR_ENCODER_PROGRAM) + "' '/s" +
                                scriptFile.string() + "' /x";
    std::string output;
    const int status = RunEncoder(command, output);
    ASSERT_NE(status, -1) << "the encoder could not be started";
    // A case succeeds only when all three hold together: exit status 0, out.wav made, and no ERROR
    // line in the report.
    EXPECT_EQ(status == 0, c.made) << output;
    EXPECT_EQ(fs::exists(made), c.made) << output;
    EXPECT_EQ(output.find("ERROR") == std::string::npos, c.made) << output;
  }
}

// A container made again replaces the older one, and a container a killed run left half written
// is removed when the next run begins.
TEST_F(CompressionRunTest, ATakenContainerNameIsReplacedAndAKilledRunsPartFileGoes) {
  const fs::path encoder = scratch_.Path() / "encoder.sh";
  // In the main pass, the script copies a prebuilt AVI in as t.zrt, so the run packs a real AVI
  // into the container without the real encoder.
  zr::test::WriteScript(encoder, "echo 'AUDIO_STREAMS 1'\ngrep -q SaveAVI \"${1#/s}\" && cp \"$AVI\" \"$T/t.zrt\"\nexit 0\n");
  const zr::fixtures::BuiltAvi avi = zr::fixtures::BuildAvi({{"00dc", std::vector<std::uint8_t>(64, 1)}});
  const fs::path made = scratch_.Path() / "made.avi";
  zr::fixtures::WriteFileBytes(made, avi.bytes);
  ::setenv("T", target_.c_str(), 1);
  ::setenv("AVI", made.c_str(), 1);
  std::ofstream(source_ / "t.mpg") << "t";
  // An older t.zrv is already there, so the run must replace it.
  std::ofstream(target_ / "t.zrv") << "old";
  std::ofstream(target_ / "killed.zrv.part") << "half";
  // Only .zrv.part leftovers are the run's; a .part file of another kind must survive.
  std::ofstream(target_ / "notes.txt.part") << "not ours";
  TestRows rows({source_ / "t.mpg"}, target_);
  CompressionRun run(Settings(encoder), rows.Hooks(), Running());
  run.Run(0);
  ::unsetenv("T");
  ::unsetenv("AVI");
  EXPECT_EQ(rows.status[0], u"压歌成功");
  EXPECT_TRUE(rows.done[0]);
  EXPECT_NE(zr::test::FileText(target_ / "t.zrv"), "old");
  // The new file starts with the six-byte container header, which the old text "old" did not have.
  EXPECT_EQ(zr::test::FileText(target_ / "t.zrv").substr(0, 6), "ZRV001");
  EXPECT_TRUE(fs::exists(source_ / "AQ_t.mpg"));
  EXPECT_FALSE(fs::exists(target_ / "killed.zrv.part"));
  // No part file for this row is left once the run ends.
  EXPECT_FALSE(fs::exists(target_ / "t.zrv.part"));
  EXPECT_TRUE(fs::exists(target_ / "notes.txt.part"));
}

}  // namespace
