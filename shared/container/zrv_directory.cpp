#include "shared/container/zrv_directory.h"

#include "shared/container/lzo_codec.h"

#include <algorithm>

namespace zr::container {

const char* DescribeZrvError(ZrvError error) {
  switch (error) {
    case ZrvError::kNone: return "ok";
    case ZrvError::kShortFile: return "shorter than the container header";
    case ZrvError::kNotZrv: return "not a ZRV001 container";
    case ZrvError::kCipher: return "stream table cannot be deciphered";
    case ZrvError::kBadTable: return "stream table names streams outside the file";
    case ZrvError::kNoStream: return "stream table lists no stream";
    case ZrvError::kBadAviHeader: return "video block header is damaged";
    case ZrvError::kBadHead: return "packed AVI head is damaged";
    case ZrvError::kBadIndex: return "packed AVI index is damaged";
  }
  return "unknown";
}

namespace {

bool Unpack(const CContainerFile& file, std::uint64_t offset, std::uint32_t packedSize,
            std::uint32_t size, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> packed(packedSize);
  if (file.ReadAt(offset, packed.data(), packed.size()) != std::int64_t(packed.size())) return false;
  out.assign(size, 0);
  // Unpacking into exactly `size` bytes: data that would come out longer fails as an overrun.
  std::size_t unpacked = 0;
  CLzoCodec codec;
  if (codec.Decompress(packed.data(), packed.size(), out.data(), out.size(), &unpacked) != 1) return false;
  return unpacked == size;
}

}  // namespace

ZrvError ReadZrvDirectory(const CContainerFile& file, const ContainerKeyBytes& key,
                          ZrvDirectory& out, bool unpack) {
  out = ZrvDirectory{};
  std::uint8_t header[kZrvHeaderSize];
  if (file.ReadAt(0, header, sizeof header) != std::int64_t(sizeof header)) return ZrvError::kShortFile;
  if (ClassifyMagic(header) != FileKind::kZrv) return ZrvError::kNotZrv;
  std::uint8_t table[kZrvTableSize];
  if (!DecipherBlocks(key, header + kZrvTableOffset, kZrvTableSize, table)) return ZrvError::kCipher;
  out.table = ZrvStreamTable::Parse(table);

  const std::int64_t fileSize = file.Size();
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t length = out.table.lengths[i];
    if (length == 0) continue;
    const std::uint8_t kind = out.table.kinds[i];
    if (std::uint64_t(out.table.offsets[i]) + length > std::uint64_t(fileSize) ||
        out.table.offsets[i] < kZrvHeaderSize)
      return ZrvError::kBadTable;
    ZrvStream* stream = kind == kKindVideo    ? &out.video
                        : kind == kKindTrack1 ? &out.tracks[0]
                        : kind == kKindTrack2 ? &out.tracks[1]
                                              : nullptr;
    if (!stream || stream->present) return ZrvError::kBadTable;
    *stream = ZrvStream{true, out.table.offsets[i], length};
  }
  if (!out.video.present && !out.tracks[0].present && !out.tracks[1].present) return ZrvError::kNoStream;
  if (!out.video.present) return ZrvError::kNone;

  std::uint8_t block[kAviBlockHeaderSize];
  if (out.video.length < kAviBlockHeaderSize ||
      file.ReadAt(out.video.offset, block, sizeof block) != std::int64_t(sizeof block))
    return ZrvError::kBadAviHeader;
  out.avi = ZrvAviBlockHeader::Parse(block);
  const ZrvAviBlockHeader& avi = out.avi;
  const std::uint64_t packedEnd =
      std::uint64_t(kAviBlockHeaderSize) + avi.packedHeadSize + avi.packedIndexSize;
  if (!avi.SizesAgree() || packedEnd > out.video.length || avi.headSize == 0 ||
      avi.headSize > kMaxUnpackedPart || avi.indexChunkSize > kMaxUnpackedPart ||
      avi.indexPosition < avi.headSize)
    return ZrvError::kBadAviHeader;
  out.movieFileOffset = out.video.offset + packedEnd;
  out.storedMovieBytes =
      std::uint32_t(std::min<std::uint64_t>(out.video.length - packedEnd, avi.movieSize));
  if (!unpack) return ZrvError::kNone;
  if (!Unpack(file, out.video.offset + kAviBlockHeaderSize, avi.packedHeadSize, avi.headSize, out.head))
    return ZrvError::kBadHead;
  if (avi.indexChunkSize > 0 &&
      !Unpack(file, out.video.offset + kAviBlockHeaderSize + avi.packedHeadSize, avi.packedIndexSize,
              avi.indexChunkSize, out.index))
    return ZrvError::kBadIndex;
  return ZrvError::kNone;
}

}  // namespace zr::container
