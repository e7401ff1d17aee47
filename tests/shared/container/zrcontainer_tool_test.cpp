// The maintenance tool end to end: packing and scrambling, then extracting what was packed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "shared/container/container_cipher.h"
#include "shared/container/container_formats.h"
#include "shared/container/song_file_reader.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"

namespace fs = std::filesystem;
using namespace zr::fixtures;

namespace {

// Path of the built tool under the test binary folder fixed at compile time; each test skips
// itself when the file is absent, so a build without the tool still passes.
fs::path Tool() { return fs::path(ZR_TEST_BINARY_DIR) / "tools/zrcontainer/zrcontainer"; }

}  // namespace

TEST(ZrcontainerTool, PacksScramblesAndExtracts) {
  if (!fs::exists(Tool())) GTEST_SKIP() << "the tool is not built";
  ScratchFolder folder("zrcontainer_tool");
  // One video chunk of 5,000 bytes and one audio chunk of 333 bytes, with no uncovered bytes
  // before either, so the index covers the whole movie list and the rebuilt AVI can match the
  // source byte for byte.
  const BuiltAvi avi = BuildAvi({{"00dc", Pattern(5000, 1), 0}, {"01wb", Pattern(333, 2), 0}});
  const std::vector<std::uint8_t> wav = FakeWav(9000, 3);
  const std::vector<std::uint8_t> mpeg = FakeProgramStream(200000, 4);
  WriteFileBytes(folder / "a.avi", avi.bytes);
  WriteFileBytes(folder / "t2.wav", wav);
  WriteFileBytes(folder / "s.mpg", mpeg);

  // The key given on the command line ...
  const std::string key = "Tool-Key";
  const std::string tool = Tool().string();
  // The "-" in the first track's place leaves that position empty: the extract below writes
  // track2.wav and no track1.wav.
  ASSERT_TRUE(RunProgram({tool, "pack-zrv", (folder / "s.zrv").string(), (folder / "a.avi").string(), "-",
                          (folder / "t2.wav").string(), "--key", key}));
  // The out folder does not exist yet, so a successful extract has to create it before writing
  // video.avi and the track files into it.
  ASSERT_TRUE(RunProgram({tool, "extract", (folder / "s.zrv").string(), (folder / "out").string(), "--key", key}));
  EXPECT_EQ(ReadFileBytes(folder / "out/video.avi"), avi.bytes);  // every byte is covered here
  EXPECT_EQ(ReadFileBytes(folder / "out/track2.wav"), wav);
  EXPECT_FALSE(fs::exists(folder / "out/track1.wav"));
  // A different key must make extract exit non-zero.
  EXPECT_FALSE(RunProgram({tool, "extract", (folder / "s.zrv").string(), (folder / "bad").string(), "--key", "other"}));

  // ... or the venue's ZR.ini.
  std::ofstream(folder / "ZR.ini") << "[Cipher]\r\nContainerKey=IniKey01\r\n";
  ::setenv("ZR_PROGRAM_FOLDER", (folder.Path().string() + "/").c_str(), 1);
  // Both results are kept in locals and checked only after unsetenv, so a failing ASSERT cannot
  // return early and leave the variable set for later tests in this process.
  const bool scrambled = RunProgram({tool, "scramble-zrd", (folder / "s.mpg").string(), (folder / "s.zrd").string()});
  const bool extracted = RunProgram({tool, "extract", (folder / "s.zrd").string(), (folder / "out").string()});
  ::unsetenv("ZR_PROGRAM_FOLDER");
  ASSERT_TRUE(scrambled);
  ASSERT_TRUE(extracted);
  // The .zrd extract writes s.mpg, named after the container, into the out folder used above.
  EXPECT_EQ(ReadFileBytes(folder / "out/s.mpg"), mpeg);
  // Opening with a key derived from the ini's text confirms the tool used that key; Open returns 2
  // for a .zrd, where a .zrv gives 1.
  CSongFileReader reader;
  reader.SetContainerKey(zr::settings::CipherKeyFromText("IniKey01"));
  reader.SetThreaded(false);
  ASSERT_EQ(reader.Open((folder / "s.zrd").string(), 0, 0, nullptr), 2);

  // An unknown command must exit non-zero.
  EXPECT_FALSE(RunProgram({tool, "unknown-command"}));
}

namespace {

// Standard output and error of a tool run (a shell command line), and whether it exited with 0.
std::pair<bool, std::string> RunCapturing(const std::string& command) {
  // popen runs the line through the shell, and 2>&1 folds standard error into the captured text
  // where the tool's messages are searched. A failing popen reports not-ok with no output; pclose
  // gives the exit status, which is 0 only for a normal exit with code 0.
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {false, ""};
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  return {::pclose(pipe) == 0, output};
}

}  // namespace

TEST(ZrcontainerTool, AnotherKeyFailsAndIsNamedAsTheLikelyCause) {
  if (!fs::exists(Tool())) GTEST_SKIP() << "the tool is not built";
  ScratchFolder folder("zrcontainer_key");
  WriteFileBytes(folder / "a.avi", BuildAvi({{"00dc", Pattern(5000, 1), 0}}).bytes);
  WriteFileBytes(folder / "t.wav", FakeWav(9000, 3));
  WriteFileBytes(folder / "s.mpg", FakeProgramStream(100000, 4));
  const std::string tool = Tool().string();
  ASSERT_TRUE(RunProgram({tool, "pack-zrv", (folder / "s.zrv").string(), (folder / "a.avi").string(),
                          (folder / "t.wav").string(), "--key", "RightKey"}));
  ASSERT_TRUE(RunProgram({tool, "scramble-zrd", (folder / "s.mpg").string(), (folder / "s.zrd").string(), "--key",
                          "RightKey"}));
  // Every container kind is tried with both commands, so the message is checked on the info and
  // extract paths of .zrv and .zrd alike.
  for (const char* file : {"s.zrv", "s.zrd"}) {
    for (const char* command : {"info", "extract"}) {
      SCOPED_TRACE(std::string(command) + " " + file);
      // Paths are wrapped in single quotes because RunCapturing takes one shell command string
      // rather than an argument list.
      std::string line = "'" + tool + "' " + command + " '" + (folder / file).string() + "'";
      if (std::string(command) == "extract") line += " '" + (folder / "out").string() + "'";
      // A wrong key must fail, and the combined output must name the key as the likely cause.
      const auto [ok, output] = RunCapturing(line + " --key WrongKey");
      EXPECT_FALSE(ok);
      EXPECT_NE(output.find("container key is likely wrong"), std::string::npos) << output;
      // The same line with the right key succeeds, so the failure above came from the key alone.
      EXPECT_TRUE(RunCapturing(line + " --key RightKey").first);
    }
  }
}

// A container whose last track the table cuts short (its RIFF header says more, and the rest of it
// follows the chain) is damage: neither info nor extract may pass it, and extract writes nothing.
TEST(ZrcontainerTool, RefusesATrackCutShortInTheTable) {
  if (!fs::exists(Tool())) GTEST_SKIP() << "the tool is not built";
  using namespace zr::container;
  ScratchFolder folder("zrcontainer_cut");
  WriteFileBytes(folder / "a.avi", BuildAvi({{"00dc", Pattern(5000, 1), 0}}).bytes);
  WriteFileBytes(folder / "t1.wav", FakeWav(9000, 3));
  WriteFileBytes(folder / "t2.wav", FakeWav(44178, 4));
  const std::string tool = Tool().string();
  const fs::path zrv = folder / "s.zrv";
  ASSERT_TRUE(RunProgram({tool, "pack-zrv", zrv.string(), (folder / "a.avi").string(), (folder / "t1.wav").string(),
                          (folder / "t2.wav").string(), "--key", "RightKey"}));
  // The table is deciphered with the key the tool derived from RightKey, edited, and enciphered
  // back; the stream bytes stay as packed.
  std::vector<std::uint8_t> bytes = ReadFileBytes(zrv);
  const ContainerKeyBytes key = zr::settings::CipherKeyFromText("RightKey");
  std::uint8_t plain[kZrvTableSize];
  ASSERT_TRUE(DecipherBlocks(key, bytes.data() + kZrvTableOffset, kZrvTableSize, plain));
  ZrvStreamTable table = ZrvStreamTable::Parse(plain);
  // Finds the position whose stream ends last in the file (largest offset plus length); the tool
  // chooses the order, so that need not be position 2.
  int last = 0;
  for (int i = 1; i < 3; ++i)
    if (table.offsets[i] + table.lengths[i] > table.offsets[last] + table.lengths[last]) last = i;
  // Cuts that stream's listed length to the audio head plus one byte, and min keeps a length that
  // is already shorter. The remaining bytes stay in the file after the chain the table now
  // describes.
  table.lengths[last] = std::min<std::uint32_t>(table.lengths[last], kAudioHeadLength + 1);
  table.Serialize(plain);
  ASSERT_TRUE(EncipherBlocks(key, plain, kZrvTableSize, bytes.data() + kZrvTableOffset));
  WriteFileBytes(zrv, bytes);

  // Both commands must refuse with the trailing-bytes message even though the key is right.
  for (const char* command : {"info", "extract"}) {
    SCOPED_TRACE(command);
    std::string line = "'" + tool + "' " + command + " '" + zrv.string() + "'";
    if (std::string(command) == "extract") line += " '" + (folder / "out").string() + "'";
    const auto [ok, output] = RunCapturing(line + " --key RightKey");
    EXPECT_FALSE(ok);
    EXPECT_NE(output.find("bytes follow the last stream"), std::string::npos) << output;
  }
  // Neither track file exists afterwards, not even the untouched first track.
  EXPECT_FALSE(fs::exists(folder / "out/track1.wav"));
  EXPECT_FALSE(fs::exists(folder / "out/track2.wav"));
}
