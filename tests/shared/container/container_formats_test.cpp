#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "shared/container/container_formats.h"
#include "shared/container/lzo_codec.h"

using namespace zr::container;

namespace {

void Put(std::vector<std::uint8_t>& data, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::size_t i = at;
  for (std::uint8_t b : bytes) data[i++] = b;
}

}  // namespace

TEST(ContainerRecords, StreamTableAndBlockHeaderSitAtTheirOffsets) {
  ZrvStreamTable table;
  table.kinds[0] = 3;
  table.kinds[1] = 1;
  table.kinds[2] = 2;
  table.offsets[1] = 0x01020304;
  table.lengths[2] = 0xA0B0C0D0;
  std::uint8_t bytes[kZrvTableSize];
  table.Serialize(bytes);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(bytes[12], 0x04);  // offset of position 2, little-endian
  EXPECT_EQ(bytes[15], 0x01);
  EXPECT_EQ(bytes[24], 0xD0);  // length of position 3
  EXPECT_EQ(bytes[32], '2');   // the layout marker reads as the character "2"
  const ZrvStreamTable back = ZrvStreamTable::Parse(bytes);
  EXPECT_EQ(back.offsets[1], table.offsets[1]);
  EXPECT_EQ(back.lengths[2], table.lengths[2]);
  EXPECT_EQ(back.layoutMarker, 50u);

  ZrvAviBlockHeader avi;
  avi.headSize = 100;
  avi.movieSize = 200;
  avi.indexChunkSize = 40;
  avi.rebuiltSize = 340;
  avi.packedIndexSize = 0x11223344;
  std::uint8_t block[kAviBlockHeaderSize];
  avi.Serialize(block);
  EXPECT_EQ(LoadLe32(block + 8), 100u);
  EXPECT_EQ(LoadLe32(block + 32), 0x11223344u);
  EXPECT_TRUE(ZrvAviBlockHeader::Parse(block).SizesAgree());
  avi.rebuiltSize = 341;
  EXPECT_FALSE(avi.SizesAgree());
  // Sizes that only add up after a 32-bit overflow do not agree.
  avi.headSize = 0xFFFFFFF0;
  avi.movieSize = 0x20;
  avi.indexChunkSize = 0;
  avi.rebuiltSize = 0x10;
  EXPECT_FALSE(avi.SizesAgree());
}

TEST(ContainerRecords, MagicComparesSevenBytes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    FileKind kind;
  } cases[] = {
      {{'Z', 'R', 'V', '0', '0', '1', 0, 0x55}, FileKind::kZrv},
      {{'Z', 'R', 'D', '0', '0', '1', 0, 0}, FileKind::kZrd1},
      {{'Z', 'R', 'D', '0', '0', '2', 0, 0}, FileKind::kZrd2},
      {{'Z', 'R', 'V', '0', '0', '1', 'x', 0}, FileKind::kPlain},
      {{'Z', 'R', 'D', '0', '0', '3', 0, 0}, FileKind::kPlain},
      {{'Z', 'R', 'V'}, FileKind::kPlain},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyMagic(c.bytes), c.kind);
}

// The grid rules for one 64,000-byte piece: groups starting at 0..63,995 are exchanged, a group
// starting at 63,996 is not, and the restore undoes exactly the replacement.
TEST(ZrdPieceRules, ReplaceUpToPosition63995AndRestore) {
  const ZrdCodes codes{0, 0x11223344, 0x55667788};
  std::vector<std::uint8_t> piece(kZrdPieceSize, 0x42);
  Put(piece, 0, {0, 0, 1, 0xBA});
  Put(piece, 1000, {0, 0, 1, 0xB3});
  Put(piece, 63990, {0, 0, 1, 0xBA});  // ends before 63,995
  Put(piece, 63996, {0, 0, 1, 0xB3});  // last whole group: never replaced
  std::vector<std::uint8_t> original = piece;
  ReplaceStartCodes(piece.data(), piece.size(), codes);
  EXPECT_EQ(LoadLe32(&piece[0]), codes.code1);
  EXPECT_EQ(LoadLe32(&piece[1000]), codes.code2);
  EXPECT_EQ(LoadLe32(&piece[63990]), codes.code1);
  EXPECT_EQ(LoadLe32(&piece[63996]), 0xB3010000u);
  RestoreStartCodes(piece.data(), piece.size(), codes);
  EXPECT_EQ(piece, original);

  // Position 63,995 itself is still replaced.
  std::vector<std::uint8_t> edge(kZrdPieceSize, 0x42);
  Put(edge, 63995, {0, 0, 1, 0xBA});
  ReplaceStartCodes(edge.data(), edge.size(), codes);
  EXPECT_EQ(LoadLe32(&edge[63995]), codes.code1);

  // A short last piece: its last whole group is replaced too, and restored.
  std::vector<std::uint8_t> tail(10, 0x42);
  Put(tail, 6, {0, 0, 1, 0xBA});
  ReplaceStartCodes(tail.data(), tail.size(), codes);
  EXPECT_EQ(LoadLe32(&tail[6]), codes.code1);
  RestoreStartCodes(tail.data(), tail.size(), codes);
  EXPECT_EQ(LoadLe32(&tail[6]), 0xBA010000u);
}

TEST(ZrdPieceRules, MaskIsTheLowBytesOfBothCodes) {
  const ZrdCodes codes{0, 0xAAAAAA5A, 0x0000000F};
  EXPECT_EQ(ZrdMask(codes), 0x55);
  std::vector<std::uint8_t> data = {0x00, 0x55, 0xFF};
  ApplyMask(data.data(), data.size(), ZrdMask(codes));
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0x55, 0x00, 0xAA}));
}

TEST(DvdFlagSniff, PrivateStreamAndSequenceHeaderRules) {
  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> puts;
    int flag;
  } cases[] = {
      {"AC-3 substream at +17", 64, {{5, {0, 0, 1, 0xBD}}, {22, {0x80}}}, 1},
      {"LPCM substream at +20", 64, {{5, {0, 0, 1, 0xBD}}, {25, {0xA7}}}, 1},
      {"other substream", 64, {{5, {0, 0, 1, 0xBD}}, {22, {0x88}}, {25, {0xA8}}}, 0},
      // 720x576 and 352x288.
      {"wide sequence header", 64, {{3, {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40}}}, 1},
      {"small sequence header", 64, {{3, {0, 0, 1, 0xB3, 0x16, 0x01, 0x20}}}, 0},
      // An implausible header (width 16) is passed over; the next one decides.
      {"implausible then wide", 80,
       {{0, {0, 0, 1, 0xB3, 0x01, 0x00, 0x10}}, {30, {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40}}}, 1},
      // The private stream rule needs 21 bytes from the start code.
      {"too close to the end", 24, {{4, {0, 0, 1, 0xBD}}, {21, {0x80}}}, 0},
      {"shorter than 21 bytes", 20, {{0, {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40}}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data(c.size, 0x11);
    for (const auto& [at, bytes] : c.puts)
      for (std::size_t i = 0; i < bytes.size(); ++i) data[at + i] = bytes[i];
    EXPECT_EQ(SniffPlainDvdFlag(data), c.flag) << c.name;
  }
}

TEST(LzoCodec, PacksAndUnpacksWithinTheCapacity) {
  std::vector<std::uint8_t> input(100000);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::uint8_t((i * 7) ^ (i >> 8));
  CLzoCodec codec;
  std::vector<std::uint8_t> packed(CLzoCodec::MaxPackedSize(input.size()));
  std::size_t packedSize = 0;
  ASSERT_EQ(codec.Compress(input.data(), input.size(), packed.data(), packed.size(), &packedSize), 1);
  // A too small output buffer is refused rather than overrun.
  std::size_t ignored = 0;
  EXPECT_EQ(codec.Compress(input.data(), input.size(), packed.data(), input.size() / 2, &ignored), 0);

  std::vector<std::uint8_t> out(input.size());
  std::size_t outSize = 0;
  ASSERT_EQ(codec.Decompress(packed.data(), packedSize, out.data(), out.size(), &outSize), 1);
  EXPECT_EQ(outSize, input.size());
  EXPECT_EQ(out, input);
  // Data that would unpack beyond the capacity is refused.
  EXPECT_EQ(codec.Decompress(packed.data(), packedSize, out.data(), out.size() - 1, &outSize), 0);
  // Damaged data is refused.
  std::vector<std::uint8_t> damaged(packed.begin(), packed.begin() + std::ptrdiff_t(packedSize / 2));
  EXPECT_EQ(codec.Decompress(damaged.data(), damaged.size(), out.data(), out.size(), &outSize), 0);
}

constexpr CodeSearch kSearches[] = {CodeSearch::kScalar, CodeSearch::kSse2, CodeSearch::kAvx2, CodeSearch::kAvx512};

// The restore against the rules read literally (every position in turn), for codes of every kind
// a file may carry: whatever their first byte, shared by both codes or not, planted next to each
// other, overlapping and at the edges of the piece.
TEST(ZrdPieceRules, RestoreFollowsThePositionRuleForAnyCodes) {
  auto literal = [](std::vector<std::uint8_t> piece, const ZrdCodes& codes) {
    for (std::size_t i = 0; i + 4 <= piece.size() && i <= kZrdPieceLastGroup; ++i) {
      if (LoadLe32(&piece[i]) == codes.code1) StoreLe32(&piece[i], 0xBA010000u);
      if (LoadLe32(&piece[i]) == codes.code2) StoreLe32(&piece[i], 0xB3010000u);
    }
    return piece;
  };
  const ZrdCodes pairs[] = {
      {0, 0x5A3C9600u, 0x0F1E2D00u}, {0, 0x5A3C9601u, 0x0F1E2D01u}, {0, 0x5A3C96FFu, 0x0F1E2DFFu},
      {0, 0x11223344u, 0x55667788u}, {0, 0x000000BAu, 0x0000BA00u},  // the second begins inside the first
      {0, 0x00000000u, 0xFFFFFFFFu},
  };
  std::mt19937 random(104);
  for (const ZrdCodes& codes : pairs) {
    for (std::size_t length : {std::size_t(3), std::size_t(4), std::size_t(19), std::size_t(35), std::size_t(67),
                               std::size_t(131), std::size_t(1000), kZrdPieceSize}) {
      SCOPED_TRACE(testing::Message() << std::hex << codes.code1 << "/" << codes.code2 << std::dec << " length " << length);
      std::vector<std::uint8_t> piece(length);
      for (auto& b : piece) b = std::uint8_t(random() % 4 == 0 ? 0 : random());
      auto plant = [&](std::size_t at, std::uint32_t code) {
        if (piece.size() >= 4 && at <= piece.size() - 4) StoreLe32(&piece[at], code);
      };
      for (int k = 0; k < 40; ++k) plant(random() % length, random() % 2 ? codes.code1 : codes.code2);
      plant(0, codes.code1);
      plant(length - 4, codes.code2);
      plant(length / 2, codes.code1);
      plant(length / 2 + 2, codes.code2);  // overlapping the one before
      plant(length / 2 + 16, codes.code2);  // across a block of sixteen positions
      plant(length / 2 + 31, codes.code1);  // and of thirty-two
      plant(length / 2 + 95, codes.code2);  // and of sixty-four
      plant(kZrdPieceLastGroup + 1, codes.code1);  // past the last position: stays
      const std::vector<std::uint8_t> expected = literal(piece, codes);
      for (CodeSearch search : kSearches) {
        if (!CodeSearchAvailable(search)) continue;
        SCOPED_TRACE(CodeSearchName(search));
        std::vector<std::uint8_t> restored = piece;
        RestoreStartCodes(restored.data(), restored.size(), codes, search);
        EXPECT_EQ(restored, expected);
        // In ranges, copied out as they are restored: ranges that end anywhere, also inside a
        // group whose start codes reach into the next range.
        restored = piece;
        std::vector<std::uint8_t> copied(length, 0xEE);
        for (std::size_t from = 0; from < length;) {
          const std::size_t to = std::min(length, from + 1 + random() % 300);
          RestoreStartCodesCopy(restored.data(), length, from, to, copied.data() + from, codes, search);
          from = to;
        }
        EXPECT_EQ(copied, expected);
        EXPECT_EQ(restored, expected);
      }
    }
  }
}

// The writer's replacement is the same on every search path (and undone by the restore).
TEST(ZrdPieceRules, EverySearchReplacesAlike) {
  const ZrdCodes codes{0, 0x5A3C96BAu, 0x0F1E2DBAu};
  std::mt19937 random(7);
  std::vector<std::uint8_t> piece(kZrdPieceSize);
  for (auto& b : piece) b = std::uint8_t(random() % 3 == 0 ? 0 : random());
  for (std::size_t at = 0; at + 4 <= piece.size(); at += 2048 + random() % 7) Put(piece, at, {0, 0, 1, 0xBA});
  for (std::size_t at = 1000; at + 4 <= piece.size(); at += 9000 + random() % 5) Put(piece, at, {0, 0, 1, 0xB3});
  Put(piece, 5000, {0, 0, 1, 0xBA, 0, 0, 1, 0xB3});
  std::vector<std::uint8_t> scalar = piece;
  ReplaceStartCodes(scalar.data(), scalar.size(), codes, CodeSearch::kScalar);
  for (CodeSearch search : kSearches) {
    if (!CodeSearchAvailable(search)) continue;
    std::vector<std::uint8_t> replaced = piece;
    ReplaceStartCodes(replaced.data(), replaced.size(), codes, search);
    EXPECT_EQ(replaced, scalar) << CodeSearchName(search);
    RestoreStartCodes(replaced.data(), replaced.size(), codes, search);
    EXPECT_EQ(replaced, piece) << CodeSearchName(search);
  }
}
