// The .zrd writer on small hand-made program streams: what is stored where, and that the reader
// gets every byte back.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/container/container_cipher.h"
#include "shared/container/container_formats.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrd_writer.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"

namespace fs = std::filesystem;
using namespace zr::container;
using namespace zr::fixtures;

namespace {

const ContainerKeyBytes kKey = {'z', 'r', 'd', 'k', 'e', 'y', '0', '1'};

std::vector<std::uint8_t> ReadThrough(const fs::path& zrd, bool threaded) {
  CSongFileReader reader;
  reader.SetContainerKey(kKey);
  reader.SetThreaded(threaded);
  if (reader.Open(zrd.string(), 0, 0, nullptr) != 2) return {};
  reader.SetStreaming(true);
  std::vector<std::uint8_t> out(reader.GetZrdSize());
  for (std::uint64_t p = 0; p < out.size(); p += 10007) {
    std::uint32_t got = 0;
    reader.GetZrdData(p, std::uint32_t(std::min<std::uint64_t>(10007, out.size() - p)), out.data() + p, &got);
  }
  return out;
}

void PutCode(std::vector<std::uint8_t>& data, std::size_t at, std::uint8_t last) {
  const std::uint8_t code[] = {0, 0, 1, last};
  std::memcpy(&data[at], code, 4);
}

}  // namespace

TEST(ZrdWriter, StartCodesOnTheGridAreReplacedAndAllComeBack) {
  ScratchFolder folder("zrd_grid");
  // Head (64,000 bytes), then four pieces, the last one short.
  std::vector<std::uint8_t> source = FakeProgramStream(64000 * 5 - 1234, 7);
  const std::size_t piece = 64000;
  PutCode(source, 100, 0xBA);                // in the head: enciphered, not replaced
  PutCode(source, piece + 0, 0xBA);          // first group of a piece
  PutCode(source, piece + 5000, 0xB3);
  PutCode(source, piece + 63995, 0xBA);      // last position that is replaced
  PutCode(source, 2 * piece + 63996, 0xB3);  // 63,996 of the second piece: left alone
  PutCode(source, 4 * piece - 2, 0xBA);      // spans the third and fourth pieces: left alone
  PutCode(source, source.size() - 4, 0xB3);  // last group of the short last piece
  WriteFileBytes(folder / "in.mpg", source);
  ZrdWriteOptions options;
  options.key = kKey;
  options.seed = 99;
  const ZrdWriteResult result = WriteZrdFile(folder / "in.mpg", folder / "out.zrd", options);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.status, u"加密成功");
  EXPECT_TRUE(result.logLine.empty());

  const std::vector<std::uint8_t> stored = ReadFileBytes(folder / "out.zrd");
  ASSERT_EQ(stored.size(), source.size() + kZrdHeaderSize);
  EXPECT_EQ(std::memcmp(stored.data(), "ZRD001\0\0", 8), 0);
  std::uint8_t plain[24] = {};
  std::memcpy(plain, stored.data() + 8, 20);
  ASSERT_TRUE(DecipherBlocks(kKey, plain, 24, plain));
  const ZrdCodes codes = ZrdCodes::Parse(plain);
  EXPECT_EQ(LoadLe32(plain + 12), 0u);  // the zero bytes of the second block
  const std::uint8_t* data = stored.data() + kZrdHeaderSize;
  EXPECT_NE(std::memcmp(data, source.data(), 64000), 0);  // the head is enciphered
  EXPECT_EQ(LoadLe32(data + piece), codes.code1);
  EXPECT_EQ(LoadLe32(data + piece + 5000), codes.code2);
  EXPECT_EQ(LoadLe32(data + piece + 63995), codes.code1);
  EXPECT_EQ(std::memcmp(data + 2 * piece + 63996, source.data() + 2 * piece + 63996, 4), 0);
  EXPECT_EQ(std::memcmp(data + 4 * piece - 2, source.data() + 4 * piece - 2, 4), 0);
  EXPECT_EQ(LoadLe32(data + source.size() - 4), codes.code2);

  EXPECT_EQ(ReadThrough(folder / "out.zrd", true), source);
  EXPECT_EQ(ReadThrough(folder / "out.zrd", false), source);

  // Header bytes 24-27 carry nothing.
  std::vector<std::uint8_t> changed = stored;
  for (int i = 24; i < 28; ++i) changed[i] ^= 0xA5;
  WriteFileBytes(folder / "changed.zrd", changed);
  EXPECT_EQ(ReadThrough(folder / "changed.zrd", false), source);
}

// Codes drawn for a file are redrawn when the file already holds one of them, so the stored file
// always restores to its source.
TEST(ZrdWriter, CodesFoundInTheSourceAreRedrawn) {
  ScratchFolder folder("zrd_redraw");
  ZrdWriteOptions options;
  options.key = kKey;
  options.seed = 1234;
  // Learn the codes the seed draws first, then put them into the source after the head.
  std::vector<std::uint8_t> source = FakeProgramStream(64000 * 3, 2);
  WriteFileBytes(folder / "probe.mpg", source);
  ASSERT_TRUE(WriteZrdFile(folder / "probe.mpg", folder / "probe.zrd", options).ok);
  const std::vector<std::uint8_t> probe = ReadFileBytes(folder / "probe.zrd");
  std::uint8_t plain[24] = {};
  std::memcpy(plain, probe.data() + 8, 20);
  ASSERT_TRUE(DecipherBlocks(kKey, plain, 24, plain));
  const ZrdCodes first = ZrdCodes::Parse(plain);
  StoreLe32(&source[64000 + 777], first.code1);
  StoreLe32(&source[64000 * 2 + 3], first.code2);
  WriteFileBytes(folder / "in.mpg", source);
  ASSERT_TRUE(WriteZrdFile(folder / "in.mpg", folder / "out.zrd", options).ok);
  const std::vector<std::uint8_t> stored = ReadFileBytes(folder / "out.zrd");
  std::memcpy(plain, stored.data() + 8, 20);
  ASSERT_TRUE(DecipherBlocks(kKey, plain, 24, plain));
  EXPECT_NE(ZrdCodes::Parse(plain).code1, first.code1);
  EXPECT_EQ(ReadThrough(folder / "out.zrd", false), source);
  EXPECT_EQ(ReadThrough(folder / "out.zrd", true), source);
}

TEST(ZrdWriter, FailuresReportTheirStatusAndLeaveNoFile) {
  ScratchFolder folder("zrd_fail");
  ZrdWriteOptions options;
  options.key = kKey;
  const ZrdWriteResult missing = WriteZrdFile(folder / "none.mpg", folder / "out.zrd", options);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.status, u"错误:打开原DVD文件错误!");
  EXPECT_FALSE(fs::exists(folder / "out.zrd"));
  WriteFileBytes(folder / "in.mpg", Pattern(1000, 1));
  const ZrdWriteResult noFolder = WriteZrdFile(folder / "in.mpg", folder / "no/dir/out.zrd", options);
  EXPECT_FALSE(noFolder.ok);
  EXPECT_EQ(noFolder.status, u"错误:创建目标ZRD文件错误!");
}

TEST(ZrdWriter, Zrd002FixturesRestoreThroughTheMask) {
  ScratchFolder folder("zrd002");
  const std::vector<std::uint8_t> source = FakeProgramStream(64000 * 2 + 999, 5);
  WriteFileBytes(folder / "in.mpg", source);
  ASSERT_TRUE(WriteZrd002(folder / "in.mpg", folder / "out.zrd", kKey, 0x11223344, 0x55667788));
  const std::vector<std::uint8_t> stored = ReadFileBytes(folder / "out.zrd");
  EXPECT_EQ(stored[kZrdHeaderSize + 64000], source[64000] ^ 0x44 ^ 0x88);
  EXPECT_EQ(ReadThrough(folder / "out.zrd", true), source);
  EXPECT_EQ(ReadThrough(folder / "out.zrd", false), source);
}

// The codes' shared first byte is never one that MPEG data is full of.
TEST(ZrdWriter, CodesNeverBeginWithZeroOneOrFF) {
  ScratchFolder folder("zrd_code_bytes");
  WriteFileBytes(folder / "in.mpg", FakeProgramStream(1000, 1));
  ZrdWriteOptions options;
  options.key = kKey;
  for (std::uint32_t seed = 0; seed < 400; ++seed) {
    options.seed = seed;
    ASSERT_TRUE(WriteZrdFile(folder / "in.mpg", folder / "out.zrd", options).ok);
    const std::vector<std::uint8_t> stored = ReadFileBytes(folder / "out.zrd");
    std::uint8_t plain[24] = {};
    std::memcpy(plain, stored.data() + 8, 20);
    ASSERT_TRUE(DecipherBlocks(kKey, plain, 24, plain));
    const ZrdCodes codes = ZrdCodes::Parse(plain);
    const std::uint8_t first = codes.code1 & 0xFF;
    EXPECT_TRUE(first != 0x00 && first != 0x01 && first != 0xFF) << "seed " << seed;
    EXPECT_EQ(codes.code2 & 0xFF, first);
  }
}
