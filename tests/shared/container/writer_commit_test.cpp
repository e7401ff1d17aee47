// The writers' commit options: never replacing a taken name, refusing a container without video,
// and the lengths written for each stream kind.
#include <gtest/gtest.h>

#include "shared/container/container_file.h"
#include "shared/container/zrd_writer.h"
#include "shared/container/zrv_writer.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"

namespace fs = std::filesystem;
using namespace zr::container;
using namespace zr::fixtures;

namespace {

// Returns false as soon as any entry directly in folder has the ".part" extension;
// directory_iterator does not recurse, so part files inside subfolders are not seen.
bool NoPartFiles(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".part") return false;
  return true;
}

// With noReplace set, both writers must fail on an existing target and leave its bytes untouched:
// the ZRD writer reports this through its result, the ZRV writer through its status callback and a
// zero return.
TEST(WriterCommit, ATakenNameIsKeptWhenReplacingIsRefused) {
  ScratchFolder folder("writer_no_replace");
  WriteFileBytes(folder / "a.mp2", FakeProgramStream(150000, 1));
  WriteFileBytes(folder / "a.avi", BuildAvi({{"00dc", Pattern(1000, 2), 0}}).bytes);
  // Any write to a target would change these five bytes, so comparing them afterwards shows
  // whether the file was replaced.
  const std::vector<std::uint8_t> taken = {'t', 'a', 'k', 'e', 'n'};

  WriteFileBytes(folder / "a.zrd", taken);
  ZrdWriteOptions zrd;
  zrd.seed = 5;
  zrd.noReplace = true;
  const ZrdWriteResult refused = WriteZrdFile(folder / "a.mp2", folder / "a.zrd", zrd);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.status, u"错误:目标文件已存在!");
  EXPECT_NE(refused.logLine.find(u"目标文件已存在："), std::u16string::npos);
  EXPECT_EQ(ReadFileBytes(folder / "a.zrd"), taken);
  // Clearing noReplace with the same seed and inputs lets the write succeed and change the bytes,
  // so the earlier refusal came from the option alone.
  zrd.noReplace = false;
  EXPECT_TRUE(WriteZrdFile(folder / "a.mp2", folder / "a.zrd", zrd).ok);
  EXPECT_NE(ReadFileBytes(folder / "a.zrd"), taken);

  WriteFileBytes(folder / "a.zrv", taken);
  std::vector<std::u16string> statuses;
  ZrvWriteOptions zrv;
  zrv.seed = 5;
  zrv.noReplace = true;
  zrv.status = [&](std::u16string_view s) { statuses.emplace_back(s); };
  // Both wav pointers are null, so only the AVI feeds this container.
  EXPECT_EQ(WriteZrvContainer(folder / "a.zrv", folder / "a.avi", nullptr, nullptr, zrv), 0);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), u"错误:目标文件已存在!");
  EXPECT_EQ(ReadFileBytes(folder / "a.zrv"), taken);
  // A refused write must not leave its part file behind in the folder.
  EXPECT_TRUE(NoPartFiles(folder.Path()));
}

TEST(WriterCommit, KindLengthsAndTheVideoRequirement) {
  ScratchFolder folder("writer_kinds");
  // One 1000-byte "00dc" chunk and one 200-byte "01wb" chunk.
  const BuiltAvi avi = BuildAvi({{"00dc", Pattern(1000, 2), 0}, {"01wb", Pattern(200, 3), 0}});
  WriteFileBytes(folder / "a.avi", avi.bytes);
  WriteFileBytes(folder / "t1.wav", FakeWav(5000, 1));
  const fs::path wav1 = folder / "t1.wav", wav2 = folder / "missing.wav";

  // lengths is indexed by stream kind; slots 1 to 3 are checked and slot 0 is not.
  std::array<std::uint32_t, 4> lengths{};
  std::vector<std::u16string> statuses;
  ZrvWriteOptions options;
  options.seed = 9;
  options.requireVideo = true;
  options.kindLengths = &lengths;
  options.status = [&](std::u16string_view s) { statuses.emplace_back(s); };
  // wav2 names a file that is never written, yet the write returns 1, so a missing second wav does
  // not fail the container and its slot 3 stays zero.
  ASSERT_EQ(WriteZrvContainer(folder / "a.zrv", folder / "a.avi", &wav1, &wav2, options), 1);
  // Slot 1 is only bounded below, not compared to a fixed size.
  EXPECT_GT(lengths[1], 36u);
  // Slot 2 equals the 5000 passed to FakeWav for the first wav.
  EXPECT_EQ(lengths[2], 5000u);
  EXPECT_EQ(lengths[3], 0u);

  // Every seed puts the video stream somewhere else; none may leave a container behind.
  WriteFileBytes(folder / "bad.avi", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  // The header is a RIFF with a WAVE form type and no AVI content, so with requireVideo set every
  // seed must fail.
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    statuses.clear();
    options.seed = seed;
    EXPECT_EQ(WriteZrvContainer(folder / "b.zrv", folder / "bad.avi", &wav1, &wav2, options), 0);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), u"错误:读取AVI文件错误!");
    // lengths still holds the values from the successful write, so this shows a failed write sets
    // slot 1 back to zero.
    EXPECT_EQ(lengths[1], 0u);
    EXPECT_FALSE(fs::exists(folder / "b.zrv"));
  }
  EXPECT_TRUE(NoPartFiles(folder.Path()));
}

// The part files a killed run left go when the next run begins; the one a writer is still writing
// (another page, or another program, on the same folder) stays and is committed whole.
TEST(WriterCommit, AbandonedPartFilesGoAndOnesBeingWrittenStay) {
  ScratchFolder folder("writer_abandoned");
  const std::vector<std::uint8_t> half = {1, 2, 3};
  // Only a.zrv.part and e.zrv.part carry the ".zrv.part" suffix; the others differ in suffix and
  // must survive.
  for (const char* name : {"a.zrv.part", "c.zrd.part", "notes.part", "e.zrv.part"}) WriteFileBytes(folder / name, half);
  // A directory with a matching name is not a part file and must be kept.
  fs::create_directories(folder / "dir.zrv.part");
  CAtomicOutput writing(folder / "b.zrv");
  ASSERT_TRUE(writing.Create());
  ASSERT_TRUE(writing.File().WriteAt(0, "bb", 2));

  // Exactly two go; b.zrv.part matches the suffix but stays because the open writer above is still
  // writing it.
  EXPECT_EQ(RemoveAbandonedPartFiles(folder.Path(), ".zrv"), 2);
  for (const auto& [name, kept] : std::vector<std::pair<const char*, bool>>{{"a.zrv.part", false},
                                                                            {"e.zrv.part", false},
                                                                            {"b.zrv.part", true},
                                                                            {"c.zrd.part", true},
                                                                            {"notes.part", true},
                                                                            {"dir.zrv.part", true}}) {
    EXPECT_EQ(fs::exists(folder / name), kept) << name;
  }
  // Commit moves the part file onto b.zrv, so afterwards only the final name exists.
  ASSERT_TRUE(writing.Commit());
  EXPECT_EQ(ReadFileBytes(folder / "b.zrv"), (std::vector<std::uint8_t>{'b', 'b'}));
  EXPECT_FALSE(fs::exists(folder / "b.zrv.part"));

  // A writer takes over the part file of its own target that a killed run left.
  WriteFileBytes(folder / "f.zrv.part", std::vector<std::uint8_t>(100, 9));
  // The stale part file holds 100 bytes, yet the committed target holds only the one byte written,
  // so Create does not keep old contents.
  CAtomicOutput again(folder / "f.zrv");
  ASSERT_TRUE(again.Create());
  ASSERT_TRUE(again.File().WriteAt(0, "f", 1));
  ASSERT_TRUE(again.Commit());
  EXPECT_EQ(ReadFileBytes(folder / "f.zrv"), (std::vector<std::uint8_t>{'f'}));
}

}  // namespace
