/*
 * Rewrites, in place, the four-byte chunk identifiers in a .zrv container's stored AVI movie data,
 * taking them from the entries of its idx1 index. It checks the magic, deciphers the stream table,
 * reads the video stream's block header and unpacks the LZO-packed index before it writes
 * anything. It then does one four-byte write per entry that falls inside the movie bytes the file
 * really holds. RepairStatusText turns each result into the row text shown for it.
 */
#include "shared/container/zrv_repair.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/container/container_file.h"
#include "shared/container/container_formats.h"
#include "shared/container/lzo_codec.h"
#include "shared/container/zrv_directory.h"

namespace zr::container {

namespace {

constexpr std::uint8_t kVideoKind = 1;
constexpr std::size_t kIndexEntrySize = 16;

}  // namespace

ZrvRepairResult RepairZrvChunkIds(const std::filesystem::path& path, const ContainerKeyBytes& key) {
  CContainerFile file;
  if (!file.OpenReadWrite(path)) return ZrvRepairResult::kCannotOpen;
  std::uint8_t header[kZrvHeaderSize];
  if (file.ReadAt(0, header, sizeof header) != std::int64_t(sizeof header)) return ZrvRepairResult::kShortHeader;
  if (ClassifyMagic({header, sizeof header}) != FileKind::kZrv) return ZrvRepairResult::kNotZrv;
  std::uint8_t plain[kZrvTableSize];
  if (!DecipherBlocks(key, header + kZrvTableOffset, kZrvTableSize, plain)) return ZrvRepairResult::kTableCipher;
  const ZrvStreamTable table = ZrvStreamTable::Parse(plain);

  std::int64_t streamOffset = -1;
  std::uint32_t streamLength = 0;
  // When more than one position names the video kind with a nonzero length, the last one wins.
  for (int position = 0; position < 3; ++position) {
    if (table.kinds[position] == kVideoKind && table.lengths[position] != 0) {
      streamOffset = table.offsets[position];
      streamLength = table.lengths[position];
    }
  }
  if (streamOffset < 0) return ZrvRepairResult::kNoAvi;

  std::uint8_t blockBytes[kAviBlockHeaderSize];
  if (file.ReadAt(std::uint64_t(streamOffset), blockBytes, sizeof blockBytes) != std::int64_t(sizeof blockBytes))
    return ZrvRepairResult::kShortAviHeader;
  const ZrvAviBlockHeader block = ZrvAviBlockHeader::Parse(blockBytes);
  if (!block.SizesAgree()) return ZrvRepairResult::kBadAvi;
  // Both sizes are bounded before any buffer is sized from them, so a damaged header cannot ask
  // for an unbounded allocation.
  if (block.indexChunkSize > kMaxUnpackedPart || block.packedIndexSize > CLzoCodec::MaxPackedSize(kMaxUnpackedPart))
    return ZrvRepairResult::kBadIndex;

  // The stored stream is laid out as block header, packed head, packed index, then movie data, so
  // the index starts past the first two.
  const std::uint64_t indexAt = std::uint64_t(streamOffset) + kAviBlockHeaderSize + block.packedHeadSize;
  std::vector<std::uint8_t> packed(block.packedIndexSize);
  if (file.ReadAt(indexAt, packed.data(), packed.size()) != std::int64_t(packed.size()))
    return ZrvRepairResult::kShortIndex;
  std::vector<std::uint8_t> index(block.indexChunkSize);
  std::size_t unpacked = 0;
  CLzoCodec codec;
  if (codec.Decompress(packed.data(), packed.size(), index.data(), index.size(), &unpacked) != 1 ||
      unpacked != index.size())
    return ZrvRepairResult::kBadIndex;

  // The movie bytes this container really holds: its stream may be cut, and so may the file.
  const std::uint64_t movieAt = indexAt + block.packedIndexSize;
  const std::uint64_t streamEnd = std::uint64_t(streamOffset) + streamLength;
  const std::int64_t fileSize = file.Size();
  // A negative file size counts as 0, which makes movieBytes 0 and skips every entry while still
  // reporting kRepaired.
  const std::uint64_t end = std::min<std::uint64_t>(streamEnd, fileSize < 0 ? 0 : std::uint64_t(fileSize));
  std::uint64_t movieBytes = end > movieAt ? end - movieAt : 0;
  movieBytes = std::min<std::uint64_t>(movieBytes, block.movieSize);

  // Entries start at 8, past the idx1 chunk's own identifier and size, and each is 16 bytes
  // (identifier, flags, offset, size); an index of 40 bytes gives entries at 8 and 24.
  for (std::size_t e = 8; e + kIndexEntrySize <= index.size(); e += kIndexEntrySize) {
    const std::uint64_t entryOffset = LoadLe32(index.data() + e + 8);
    // Offsets count from the "movi" type: the chunk's identifier is 4 bytes before the offset.
    if (entryOffset < 4 || entryOffset - 4 + 4 > movieBytes) continue;
    // An entry with offset 4 writes at movieAt itself, the first stored chunk, which is where
    // WriteAviStream placed that chunk.
    if (!file.WriteAt(movieAt + entryOffset - 4, index.data() + e, 4)) return ZrvRepairResult::kWriteFailed;
  }
  return ZrvRepairResult::kRepaired;
}

// A value outside the enum gives an empty string.
std::u16string RepairStatusText(ZrvRepairResult result) {
  switch (result) {
    case ZrvRepairResult::kRepaired: return u"解密成功";
    case ZrvRepairResult::kCannotOpen: return u"错误:打开原ZRV文件错误!";
    case ZrvRepairResult::kShortHeader: return u"读文件错";
    case ZrvRepairResult::kNotZrv: return u"文件格式错";
    case ZrvRepairResult::kTableCipher: return u"解密文件头错误";
    case ZrvRepairResult::kNoAvi: return u"没有AVI stream";
    case ZrvRepairResult::kShortAviHeader: return u"读AVI头出错";
    case ZrvRepairResult::kBadAvi: return u"AVI格式错";
    case ZrvRepairResult::kShortIndex: return u"读AVI索引错";
    case ZrvRepairResult::kBadIndex: return u"解密AVI索引错";
    case ZrvRepairResult::kWriteFailed: return u"写文件错";
  }
  return {};
}

}  // namespace zr::container
