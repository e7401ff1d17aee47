#include "shared/container/zrv_directory.h"

#include "shared/container/lzo_codec.h"

#include <algorithm>
#include <cstring>

namespace zr::container {

const char* DescribeZrvError(ZrvError error) {
  switch (error) {
    case ZrvError::kNone: return "ok";
    case ZrvError::kShortFile: return "shorter than the container header";
    case ZrvError::kNotZrv: return "not a ZRV001 container";
    case ZrvError::kCipher: return "stream table cannot be deciphered";
    case ZrvError::kWrongKey: return "stream table does not decipher with this container key";
    case ZrvError::kBadTable: return "stream table does not describe the streams of the file";
    case ZrvError::kTrailingBytes: return "bytes follow the last stream of the table";
    case ZrvError::kNoStream: return "stream table lists no stream";
    case ZrvError::kBadAviHeader: return "video block header is damaged";
    case ZrvError::kBadHead: return "AVI head is damaged";
    case ZrvError::kBadIndex: return "AVI index is damaged";
    case ZrvError::kBadAudioHead: return "audio stream is not a WAV file";
    case ZrvError::kShortAudio: return "audio stream is shorter than its WAV header says";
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

bool Is(const std::uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

// "RIFF" size "AVI " ... "LIST" size "movi": the head ends with the movie list's type.
bool IsAviHead(const std::vector<std::uint8_t>& head) {
  return head.size() >= 24 && Is(&head[0], "RIFF") && Is(&head[8], "AVI ") &&
         Is(&head[head.size() - 12], "LIST") && Is(&head[head.size() - 4], "movi");
}

bool IsIndexChunk(const std::vector<std::uint8_t>& index) {
  return index.size() >= 8 && Is(&index[0], "idx1") && std::uint64_t(LoadLe32(&index[4])) + 8 == index.size();
}

// The first two blocks of the enciphered head: "RIFF" size "WAVE", the size within the stream.
ZrvError CheckWavStream(const CContainerFile& file, const ContainerKeyBytes& key, const ZrvStream& stream) {
  std::uint8_t head[16];
  if (stream.length < sizeof head || file.ReadAt(stream.offset, head, sizeof head) != std::int64_t(sizeof head) ||
      !DecipherBlocks(key, head, sizeof head, head) || !Is(head, "RIFF") || !Is(head + 8, "WAVE"))
    return ZrvError::kBadAudioHead;
  return WavHeadFitsTrack(head, stream.length) ? ZrvError::kNone : ZrvError::kShortAudio;
}

// Bytes 3, 28-31 and 36-39 of every table are zero.
bool ZeroFieldsAreZero(const std::uint8_t* table) {
  return table[3] == 0 && LoadLe32(table + 28) == 0 && LoadLe32(table + 36) == 0;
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
  if (!ZeroFieldsAreZero(table)) return ZrvError::kWrongKey;
  out.table = ZrvStreamTable::Parse(table);

  // The streams follow each other from byte 48 without gaps or overlaps (an empty one shares its
  // offset with the next) and the last one ends where the file ends: the writer never leaves
  // bytes after it, so any there mean a stream was cut short in the table.
  const std::int64_t fileSize = file.Size();
  std::uint64_t next = kZrvHeaderSize;
  for (int i = 0; i < 3; ++i) {
    if (out.table.offsets[i] != next) return ZrvError::kBadTable;
    next += out.table.lengths[i];
  }
  if (fileSize < 0 || next > std::uint64_t(fileSize)) return ZrvError::kBadTable;
  if (next < std::uint64_t(fileSize)) return ZrvError::kTrailingBytes;
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t length = out.table.lengths[i];
    if (length == 0) continue;
    const std::uint8_t kind = out.table.kinds[i];
    ZrvStream* stream = kind == kKindVideo    ? &out.video
                        : kind == kKindTrack1 ? &out.tracks[0]
                        : kind == kKindTrack2 ? &out.tracks[1]
                                              : nullptr;
    if (!stream || stream->present) return ZrvError::kBadTable;
    *stream = ZrvStream{true, out.table.offsets[i], length};
  }
  if (!out.video.present && !out.tracks[0].present && !out.tracks[1].present) return ZrvError::kNoStream;
  for (const ZrvStream& track : out.tracks) {
    if (!track.present) continue;
    if (const ZrvError error = CheckWavStream(file, key, track); error != ZrvError::kNone) return error;
  }
  if (!out.video.present) return ZrvError::kNone;

  std::uint8_t block[kAviBlockHeaderSize];
  if (out.video.length < kAviBlockHeaderSize ||
      file.ReadAt(out.video.offset, block, sizeof block) != std::int64_t(sizeof block))
    return ZrvError::kBadAviHeader;
  out.avi = ZrvAviBlockHeader::Parse(block);
  const ZrvAviBlockHeader& avi = out.avi;
  const std::uint64_t packedEnd =
      std::uint64_t(kAviBlockHeaderSize) + avi.packedHeadSize + avi.packedIndexSize;
  // The movie is stored whole after the packed parts, so the rebuilt file is bounded by what the
  // stream holds (and the two unpacked parts).
  if (!avi.SizesAgree() || packedEnd > out.video.length || avi.headSize == 0 ||
      avi.headSize > kMaxUnpackedPart || avi.indexChunkSize > kMaxUnpackedPart ||
      avi.indexPosition < avi.headSize ||
      std::uint64_t(avi.packedHeadSize) + avi.movieSize + avi.packedIndexSize != avi.storedLength ||
      avi.movieSize > out.video.length - packedEnd)
    return ZrvError::kBadAviHeader;
  out.movieFileOffset = out.video.offset + packedEnd;
  out.storedMovieBytes = avi.movieSize;
  if (!unpack) return ZrvError::kNone;
  if (!Unpack(file, out.video.offset + kAviBlockHeaderSize, avi.packedHeadSize, avi.headSize, out.head) ||
      !IsAviHead(out.head))
    return ZrvError::kBadHead;
  if (!Unpack(file, out.video.offset + kAviBlockHeaderSize + avi.packedHeadSize, avi.packedIndexSize,
              avi.indexChunkSize, out.index) ||
      !IsIndexChunk(out.index))
    return ZrvError::kBadIndex;
  return ZrvError::kNone;
}

}  // namespace zr::container
