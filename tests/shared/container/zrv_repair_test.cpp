// Mending .zrv containers whose chunk identifiers were blanked, and the checks that refuse to
// touch a file that is no container of that kind.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/container/container_file.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrv_directory.h"
#include "shared/container/zrv_repair.h"
#include "shared/container/zrv_writer.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/fixtures/stream_reads.h"

namespace fs = std::filesystem;
using namespace zr::container;
using namespace zr::fixtures;

namespace {

// The one key every container here is written, read and repaired with; ReadZrvDirectory and
// RepairZrvChunkIds need it to decode the directory and the packed index.
const ContainerKeyBytes kKey = {'r', 'e', 'p', 'a', 'i', 'r', '-', 'k'};

// Write options carrying the shared key; only the seed changes from one container to the next.
ZrvWriteOptions Seeded(std::uint32_t seed) {
  ZrvWriteOptions options;
  options.key = kKey;
  options.seed = seed;
  return options;
}

// Appends idx1 entries to a built AVI (its index is the file's last chunk).
void AppendIndexEntries(BuiltAvi& avi, const std::vector<std::pair<std::string, std::uint32_t>>& entries) {
  // Each entry takes 16 bytes: the identifier, a flags word of 0x10, the chunk offset, and a size
  // of 8. The entries go after whatever the index already holds.
  for (const auto& [id, offset] : entries) {
    PutFourcc(avi.bytes, id.c_str());
    PutLe32(avi.bytes, 0x10);
    PutLe32(avi.bytes, offset);
    PutLe32(avi.bytes, 8);
  }
  // The index chunk's size word, 4 bytes past its start, must cover every entry after its 8-byte
  // header; with the index at 1000 and the file grown to 1104 bytes, it becomes 96.
  SetLe32(avi.bytes, avi.indexOffset + 4, std::uint32_t(avi.bytes.size() - avi.indexOffset - 8));
  // The RIFF size at offset 4 counts everything after the first 8 bytes, so it grows by the same
  // amount.
  SetLe32(avi.bytes, 4, std::uint32_t(avi.bytes.size() - 8));
}

// What BlankIdentifiers leaves behind: the untouched bytes to compare a repaired file against, and
// how many identifiers it overwrote.
struct Blanked {
  std::vector<std::uint8_t> intact;  // the container as written
  std::size_t blanked = 0;           // identifiers overwritten
};

// Overwrites the identifier of every chunk the container's index lists with "XXXX".
Blanked BlankIdentifiers(const fs::path& zrv) {
  Blanked out;
  out.intact = ReadFileBytes(zrv);
  std::vector<std::uint8_t> bytes = out.intact;
  CContainerFile file;
  // The directory is read with the key to get the decoded index and where the movie data starts in
  // the file.
  EXPECT_TRUE(file.OpenRead(zrv));
  ZrvDirectory dir;
  EXPECT_EQ(ReadZrvDirectory(file, kKey, dir), ZrvError::kNone);
  // Starts past the index's own 8-byte header and steps one 16-byte entry at a time; a trailing
  // partial entry is ignored.
  for (std::size_t e = 8; e + 16 <= dir.index.size(); e += 16) {
    const std::uint32_t offset = LoadLe32(dir.index.data() + e + 8);
    // An identifier sits 4 bytes before the offset its entry names, so an offset under 4 would
    // land before the movie data and one past movieSize beyond it; the appended entries at 0, 2
    // and 0x7FFFFF are all skipped here.
    if (offset < 4 || offset > dir.avi.movieSize) continue;
    std::memcpy(bytes.data() + dir.movieFileOffset + offset - 4, "XXXX", 4);
    ++out.blanked;
  }
  // Only the altered copy is written back; out.intact keeps the file as the writer left it.
  WriteFileBytes(zrv, bytes);
  return out;
}

TEST(ZrvRepair, RestoresTheIdentifierEachIndexEntryNames) {
  ScratchFolder folder("zrv_repair");
  BuiltAvi avi = BuildAvi({
      {"00dc", Pattern(3001, 1), 0},
      {"01wb", Pattern(418, 2), 0},
      {"00dc", Pattern(900, 3), 40},
      {"02wb", Pattern(417, 4), 0},
      {"00db", Pattern(5000, 5), 3},
  });
  // Entries no chunk stands for: one whose identifier would land before the movie data (in the
  // packed index) and one past the stored movie bytes. The writer stores neither.
  AppendIndexEntries(avi, {{"00dc", 0}, {"00dc", 2}, {"01wb", 0x7FFFFF}});
  WriteFileBytes(folder / "a.avi", avi.bytes);
  const fs::path wav1 = folder / "t1.wav", wav2 = folder / "t2.wav";
  WriteFileBytes(wav1, FakeWav(9000, 1));
  WriteFileBytes(wav2, FakeWav(7000, 2));
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {  // the video stream first, between and last
    SCOPED_TRACE(seed);
    const fs::path zrv = folder / ("song" + std::to_string(seed) + ".zrv");
    ASSERT_EQ(WriteZrvContainer(zrv, folder / "a.avi", &wav1, &wav2, Seeded(seed)), 1);
    CSongFileReader reader;
    reader.SetContainerKey(kKey);
    reader.SetThreaded(false);
    ASSERT_EQ(reader.Open(zrv.string(), 0, 0, nullptr), 1);
    // The AVI is read back in 4096-byte pieces before blanking, so the repaired file must give the
    // same AVI bytes through the reader, not only the same file bytes.
    const auto rebuilt = ReadAll(reader.GetAviSize(), 4096, [&](auto... a) { return reader.GetAviData(a...); });
    reader.Close();

    const Blanked blanked = BlankIdentifiers(zrv);
    // Five, one per built chunk, since the range check in BlankIdentifiers passes over the three
    // appended entries.
    EXPECT_EQ(blanked.blanked, 5u);
    EXPECT_NE(ReadFileBytes(zrv), blanked.intact);
    EXPECT_EQ(RepairZrvChunkIds(zrv, kKey), ZrvRepairResult::kRepaired);
    // Repair writes back exactly the identifiers the entries name, so the file matches the
    // writer's output byte for byte.
    EXPECT_EQ(ReadFileBytes(zrv), blanked.intact);
    // The same reader, closed above, is opened again on the repaired file.
    ASSERT_EQ(reader.Open(zrv.string(), 0, 0, nullptr), 1);
    EXPECT_EQ(ReadAll(reader.GetAviSize(), 4096, [&](auto... a) { return reader.GetAviData(a...); }), rebuilt);
  }
}

TEST(ZrvRepair, RefusedFilesAreLeftAsTheyWere) {
  ScratchFolder folder("zrv_repair_refused");
  const BuiltAvi avi = BuildAvi({{"00dc", Pattern(2000, 1), 0}, {"01wb", Pattern(300, 2), 0}});
  WriteFileBytes(folder / "a.avi", avi.bytes);
  const fs::path wav = folder / "t.wav";
  WriteFileBytes(wav, FakeWav(6000, 3));
  const fs::path good = folder / "good.zrv";
  // Every refusal case below is cut from or patched into this one good container, so each differs
  // from it at one known place.
  ASSERT_EQ(WriteZrvContainer(good, folder / "a.avi", nullptr, nullptr, Seeded(7)), 1);
  const std::vector<std::uint8_t> container = ReadFileBytes(good);
  CContainerFile file;
  ASSERT_TRUE(file.OpenRead(good));
  ZrvDirectory dir;
  ASSERT_EQ(ReadZrvDirectory(file, kKey, dir, false), ZrvError::kNone);
  // Offsets in the cases count from the start of the video block: a cut at block + 20 ends inside
  // its header, and the patches at block + 20 and block + 32 write sizes one off from the
  // directory's values.
  const std::size_t block = dir.video.offset;

  // A copy of the good container with one little-endian 32-bit word replaced.
  auto patched = [&](std::size_t at, std::uint32_t value) {
    std::vector<std::uint8_t> bytes = container;
    SetLe32(bytes, at, value);
    return bytes;
  };
  std::vector<std::uint8_t> audioOnly;
  {
    const fs::path zrv = folder / "audio.zrv";
    // The AVI path does not exist, yet the writer succeeds with only the audio track, giving a
    // container repair must refuse for having no AVI stream.
    ASSERT_EQ(WriteZrvContainer(zrv, folder / "missing.avi", &wav, nullptr, Seeded(7)), 1);
    audioOnly = ReadFileBytes(zrv);
  }
  std::vector<std::uint8_t> notZrv = container;
  // Changing byte 3 of the leading magic is enough for the file to be refused as no container of
  // this kind.
  notZrv[3] = '2';
  // Ends 3 bytes after the packed head that starts at block + 36, so the header reads whole but
  // the index runs out.
  std::vector<std::uint8_t> cutIndex(container.begin(),
                                     container.begin() + std::ptrdiff_t(block + 36 + dir.avi.packedHeadSize + 3));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ZrvRepairResult result;
    const char16_t* status;
  } cases[] = {
      {"short", std::vector<std::uint8_t>(container.begin(), container.begin() + 47), ZrvRepairResult::kShortHeader, u"读文件错"},
      {"magic", notZrv, ZrvRepairResult::kNotZrv, u"文件格式错"},
      {"audio only", audioOnly, ZrvRepairResult::kNoAvi, u"没有AVI stream"},
      {"cut block", std::vector<std::uint8_t>(container.begin(), container.begin() + std::ptrdiff_t(block + 20)),
       ZrvRepairResult::kShortAviHeader, u"读AVI头出错"},
      {"sizes", patched(block + 20, dir.avi.movieSize + 1), ZrvRepairResult::kBadAvi, u"AVI格式错"},
      {"cut index", cutIndex, ZrvRepairResult::kShortIndex, u"读AVI索引错"},
      {"index one byte short", patched(block + 32, dir.avi.packedIndexSize - 1), ZrvRepairResult::kBadIndex, u"解密AVI索引错"},
  };
  // Each case is written to the same path; a refused repair must return its own result and status
  // text and leave the bytes on disk as they were.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path zrv = folder / "case.zrv";
    WriteFileBytes(zrv, c.bytes);
    EXPECT_EQ(RepairZrvChunkIds(zrv, kKey), c.result);
    EXPECT_EQ(RepairStatusText(c.result), c.status);
    EXPECT_EQ(ReadFileBytes(zrv), c.bytes);
  }
  // A path with no file behind it fails before anything is read.
  EXPECT_EQ(RepairZrvChunkIds(folder / "none.zrv", kKey), ZrvRepairResult::kCannotOpen);
  EXPECT_EQ(RepairStatusText(ZrvRepairResult::kCannotOpen), u"错误:打开原ZRV文件错误!");
}

}  // namespace
