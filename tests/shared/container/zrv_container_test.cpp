// .zrv writing and reading on hand-built AVI and WAV files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "shared/container/container_cipher.h"
#include "shared/container/container_file.h"
#include "shared/container/lzo_codec.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrv_directory.h"
#include "shared/container/zrv_writer.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/fixtures/stream_reads.h"

namespace fs = std::filesystem;
using namespace zr::container;
using namespace zr::fixtures;

namespace {

const ContainerKeyBytes kKey = {'k', '3', 'y', '-', 'T', 'e', 's', 't'};

std::vector<std::uint8_t> RebuiltAvi(CSongFileReader& reader) {
  return ReadAll(reader.GetAviSize(), 7777, [&](auto... a) { return reader.GetAviData(a...); });
}
std::vector<std::uint8_t> WavTrack(CSongFileReader& reader) {
  return ReadAll(reader.GetWavSize(), 5000, [&](auto... a) { return reader.GetWavData(a...); });
}

// What the rebuilt AVI must hold: the source with every byte no index entry covers set to zero
// (the head and the index are kept whole).
std::vector<std::uint8_t> ExpectedRebuilt(const BuiltAvi& avi) {
  std::vector<std::uint8_t> expected(avi.headSize + avi.movieSize, 0);
  std::copy_n(avi.bytes.begin(), avi.headSize, expected.begin());
  for (auto [begin, end] : avi.covered)
    std::copy(avi.bytes.begin() + std::ptrdiff_t(begin), avi.bytes.begin() + std::ptrdiff_t(end),
              expected.begin() + std::ptrdiff_t(begin));
  expected.insert(expected.end(), avi.bytes.begin() + std::ptrdiff_t(avi.indexOffset), avi.bytes.end());
  return expected;
}

struct Sources {
  explicit Sources(const std::string& name) : folder(name) {}
  ScratchFolder folder;
  BuiltAvi avi;
  fs::path aviPath, wav1Path, wav2Path;
  std::vector<std::uint8_t> wav1, wav2;
};

std::unique_ptr<Sources> MakeSources(const std::string& name, const std::vector<AviChunk>& chunks,
                                     const AviBuildOptions& options = {}) {
  auto s = std::make_unique<Sources>(name);
  s->avi = BuildAvi(chunks, options);
  s->aviPath = s->folder / "a.avi";
  s->wav1Path = s->folder / "t1.wav";
  s->wav2Path = s->folder / "t2.wav";
  s->wav1 = FakeWav(30000, 1);
  s->wav2 = FakeWav(23457, 2);
  WriteFileBytes(s->aviPath, s->avi.bytes);
  WriteFileBytes(s->wav1Path, s->wav1);
  WriteFileBytes(s->wav2Path, s->wav2);
  return s;
}

std::vector<AviChunk> MixedChunks() {
  return {
      {"00dc", Pattern(3001, 1), 0},      // odd size: a pad byte follows
      {"01wb", Pattern(418, 2), 0},
      {"00dc", Pattern(900, 3), 40},      // 40 uncovered bytes before it
      {"01wb", Pattern(417, 4), 0, false},  // a chunk the index does not list
      {"00dc", Pattern(5000, 5), 3},
  };
}

ZrvWriteOptions Options(std::uint32_t seed) {
  ZrvWriteOptions o;
  o.key = kKey;
  o.seed = seed;
  return o;
}

}  // namespace

TEST(ZrvContainer, RoundTripRebuildsTheAviAndBothTracksInBothModes) {
  AviBuildOptions options;
  options.trailingGap = 25;
  auto s = MakeSources("zrv_round_trip", MixedChunks(), options);
  const fs::path zrv = s->folder / "song.zrv";
  ASSERT_EQ(WriteZrvContainer(zrv, s->aviPath, &s->wav1Path, &s->wav2Path, Options(3)), 1);
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "threaded" : "direct");
    CSongFileReader reader;
    reader.SetContainerKey(kKey);
    reader.SetThreaded(threaded);
    int dvd = 7;
    ASSERT_EQ(reader.Open(zrv.string(), 0, 0, &dvd), 1);
    EXPECT_EQ(dvd, 0);
    EXPECT_EQ(reader.HasVideo(), 1);
    EXPECT_EQ(reader.HasWav(), 1);
    EXPECT_EQ(RebuiltAvi(reader), ExpectedRebuilt(s->avi));
    EXPECT_EQ(reader.ChosenTrack(), 1);
    EXPECT_EQ(WavTrack(reader), s->wav1);
    reader.SetTrackPreference(2, true);
    ASSERT_EQ(reader.Open(zrv.string(), 0, 0, nullptr), 1);
    EXPECT_EQ(reader.ChosenTrack(), 2);
    EXPECT_EQ(WavTrack(reader), s->wav2);
  }
}

TEST(ZrvContainer, AChunkLargerThanTheCopyBufferAndAJunkChunkBeforeTheIndex) {
  AviBuildOptions options;
  options.junkAfterMovie = true;
  auto s = MakeSources("zrv_big_chunk", {{"00dc", Pattern(2000001, 9), 0}, {"01wb", Pattern(100, 8), 0}}, options);
  const fs::path zrv = s->folder / "big.zrv";
  ASSERT_EQ(WriteZrvContainer(zrv, s->aviPath, nullptr, nullptr, Options(1)), 1);
  CSongFileReader reader;
  reader.SetContainerKey(kKey);
  ASSERT_EQ(reader.Open(zrv.string(), 0, 0, nullptr), 1);
  // The index stands right after the movie data in the rebuilt file, so the junk chunk between
  // them in the source is simply left out and every index entry still points at its chunk.
  EXPECT_EQ(reader.Directory().avi.indexPosition, s->avi.headSize + s->avi.movieSize);
  EXPECT_EQ(RebuiltAvi(reader), ExpectedRebuilt(s->avi));
}

TEST(ZrvContainer, StreamsAreFoundByKindInEveryOrder) {
  auto s = MakeSources("zrv_orders", MixedChunks());
  std::set<std::vector<std::uint8_t>> orders;
  for (std::uint32_t seed = 0; orders.size() < 6 && seed < 200; ++seed) {
    std::mt19937 random(seed);
    std::uint8_t kinds[3];
    ShuffleStreamKinds(kinds, random);
    if (!orders.insert({kinds, kinds + 3}).second) continue;
    const fs::path zrv = s->folder / ("o" + std::to_string(seed) + ".zrv");
    ASSERT_EQ(WriteZrvContainer(zrv, s->aviPath, &s->wav1Path, &s->wav2Path, Options(seed)), 1);
    CSongFileReader reader;
    reader.SetContainerKey(kKey);
    ASSERT_EQ(reader.Open(zrv.string(), 0, 0, nullptr), 1);
    const ZrvStreamTable& table = reader.Directory().table;
    ASSERT_TRUE(std::equal(kinds, kinds + 3, table.kinds)) << "seed " << seed;
    // Streams follow each other from offset 48 without gaps.
    EXPECT_EQ(table.offsets[0], 48u);
    EXPECT_EQ(table.offsets[1], table.offsets[0] + table.lengths[0]);
    EXPECT_EQ(table.offsets[2], table.offsets[1] + table.lengths[1]);
    EXPECT_EQ(RebuiltAvi(reader), ExpectedRebuilt(s->avi));
    EXPECT_EQ(WavTrack(reader), s->wav1);
  }
  EXPECT_EQ(orders.size(), 6u);
}

TEST(ZrvContainer, MissingOrShortTracksGetLengthZero) {
  auto s = MakeSources("zrv_short", MixedChunks());
  const fs::path shortWav = s->folder / "short.wav";
  WriteFileBytes(shortWav, FakeWav(kAudioHeadLength - 1, 5));
  const fs::path zrv = s->folder / "v.zrv";
  ASSERT_EQ(WriteZrvContainer(zrv, s->aviPath, &shortWav, nullptr, Options(4)), 1);
  CContainerFile file;
  ASSERT_TRUE(file.OpenRead(zrv));
  ZrvDirectory dir;
  ASSERT_EQ(ReadZrvDirectory(file, kKey, dir), ZrvError::kNone);
  EXPECT_TRUE(dir.video.present);
  EXPECT_FALSE(dir.tracks[0].present);
  EXPECT_FALSE(dir.tracks[1].present);
  // The two empty positions share an offset with the stream before or after them.
  for (int i = 0; i < 3; ++i) {
    if (dir.table.kinds[i] == kKindVideo) continue;
    EXPECT_EQ(dir.table.lengths[i], 0u);
    EXPECT_TRUE(dir.table.offsets[i] == dir.video.offset || dir.table.offsets[i] == dir.video.offset + dir.video.length);
  }
  EXPECT_EQ(file.Size(), std::int64_t(dir.video.offset + dir.video.length));
}

TEST(ZrvContainer, FailedWritesLeaveNoContainer) {
  auto s = MakeSources("zrv_fail", MixedChunks());
  // Nothing to write at all: refused, as a reader would refuse the container.
  const fs::path empty = s->folder / "empty.zrv";
  const fs::path missing = s->folder / "missing.avi";
  EXPECT_EQ(WriteZrvContainer(empty, missing, nullptr, nullptr, Options(1)), 0);
  EXPECT_FALSE(fs::exists(empty));
  // A target that cannot be created reports its status.
  std::vector<std::u16string> statuses;
  ZrvWriteOptions options = Options(1);
  options.status = [&](std::u16string_view t) { statuses.emplace_back(t); };
  EXPECT_EQ(WriteZrvContainer(s->folder / "no/such/dir/x.zrv", s->aviPath, nullptr, nullptr, options), 0);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), u"错误:创建目标ZRV文件错误!");
  // An existing container is not damaged by a failed rewrite.
  const fs::path good = s->folder / "good.zrv";
  ASSERT_EQ(WriteZrvContainer(good, s->aviPath, nullptr, nullptr, Options(1)), 1);
  const auto before = ReadFileBytes(good);
  EXPECT_EQ(WriteZrvContainer(good, missing, nullptr, nullptr, Options(1)), 0);
  EXPECT_EQ(ReadFileBytes(good), before);
  for (const auto& entry : fs::directory_iterator(s->folder.Path()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

TEST(ZrvContainer, StatusNamesEachPositionInTurn) {
  auto s = MakeSources("zrv_status", MixedChunks());
  std::vector<std::u16string> statuses;
  ZrvWriteOptions options = Options(2);
  options.status = [&](std::u16string_view t) { statuses.emplace_back(t); };
  ASSERT_EQ(WriteZrvContainer(s->folder / "s.zrv", s->aviPath, &s->wav1Path, &s->wav2Path, options), 1);
  EXPECT_EQ(statuses, (std::vector<std::u16string>{u"处理Stream1...", u"处理Stream2...", u"处理Stream3..."}));
}

TEST(ZrvContainer, NonAviSourcesAreNotWritten) {
  ScratchFolder folder("zrv_not_avi");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"not RIFF", Pattern(400, 1)},
      {"index before movie", [] {
         auto b = BuildAvi({{"00dc", Pattern(10, 1), 0}}).bytes;
         // Rename the movie list so that the walk meets the index first.
         auto at = std::search(b.begin(), b.end(), "movi", "movi" + 4);
         std::memcpy(&*at, "xxxx", 4);
         return b;
       }()},
      {"cut before the index", [] {
         auto b = BuildAvi({{"00dc", Pattern(1000, 1), 0}}).bytes;
         b.resize(b.size() - 20);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    const fs::path avi = folder / "x.avi";
    WriteFileBytes(avi, c.bytes);
    CContainerFile target;
    ASSERT_TRUE(target.Create(folder / "t.bin"));
    CLzoCodec codec;
    const StreamWrite w = WriteAviStream(avi, target, 48, codec);
    EXPECT_EQ(w.length, 0u) << c.name;
    EXPECT_FALSE(w.writeFailed) << c.name;
    EXPECT_EQ(target.Size(), 0) << c.name;
  }
}
