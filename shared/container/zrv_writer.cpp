/*
 * Builds a .zrv container from one AVI file and up to two WAV files. WriteZrvContainer writes the
 * header with a shuffled stream table first, then one stream per table position at increasing
 * offsets, each from WriteAviStream or WriteWavStream. Last, it rewrites the table enciphered with
 * the real offsets and lengths and commits the output. The AVI writer relies on FindAviLayout to
 * find the head, movie list and idx1 index, packs head and index with the shared CLzoCodec and
 * places each indexed chunk at its entry offset. A stream writer returns length 0 without writing
 * when its source is unusable, and sets writeFailed once writing has begun.
 */
#include "shared/container/zrv_writer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "shared/container/container_formats.h"
#include "shared/container/lzo_codec.h"
#include "shared/container/zrv_directory.h"

namespace zr::container {

namespace {

constexpr std::size_t kAviCopyBuffer = 921600;
constexpr std::size_t kWavCopyBuffer = 16384;
// Offsets and lengths in the stream table and block header are 32-bit, so neither a container nor
// a rebuilt AVI may pass this.
constexpr std::uint64_t kMaxContainer = std::numeric_limits<std::uint32_t>::max();

bool Is(const std::uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

void Report(const ZrvWriteOptions& options, std::u16string_view text) {
  if (options.status) options.status(text);
}

// Sizes the output for the codec's worst case, then shrinks it to what Compress reports; any
// result other than 1 is a failure.
bool Pack(CLzoCodec& codec, const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
  out.resize(CLzoCodec::MaxPackedSize(in.size()));
  std::size_t packed = 0;
  if (codec.Compress(in.data(), in.size(), out.data(), out.size(), &packed) != 1) return false;
  out.resize(packed);
  return true;
}

}  // namespace

// Rejection sampling: placed[0] starts true so 0 is never kept, and a repeat draws again; draws 3,
// 0, 3, 1, 2 give kinds {3, 1, 2}.
void ShuffleStreamKinds(std::uint8_t kinds[3], std::mt19937& random) {
  bool placed[4] = {true, false, false, false};
  for (int i = 0; i < 3;) {
    const std::uint32_t draw = random() % 4;
    if (placed[draw]) continue;
    placed[draw] = true;
    kinds[i++] = std::uint8_t(draw);
  }
}

bool FindAviLayout(const CContainerFile& source, AviLayout& layout) {
  layout = AviLayout{};
  const std::int64_t size = source.Size();
  std::uint8_t riff[12];
  // The file must start with a RIFF header whose form type is "AVI "; the walk then begins with
  // the first chunk, at offset 12.
  if (source.ReadAt(0, riff, 12) != 12 || !Is(riff, "RIFF") || !Is(riff + 8, "AVI ")) return false;
  bool haveMovie = false;
  std::uint64_t offset = 12;
  for (;;) {
    std::uint8_t chunk[12];
    // A read that runs off the file ends the walk with false, so an AVI with no index is refused.
    if (source.ReadAt(offset, chunk, 12) != 12) return false;
    const std::uint64_t chunkSize = LoadLe32(chunk + 4);
    // A movi list at offset 2048 gives headSize 2060: the head keeps everything through the list's
    // four-byte type.
    if (Is(chunk, "LIST") && Is(chunk + 8, "movi") && chunkSize >= 4) {
      layout.headSize = offset + 12;
      layout.movieSize = chunkSize - 4;
      layout.movieDataOffset = offset + 12;
      haveMovie = true;
    } else if (Is(chunk, "idx1") && chunk[8] == '0' && (chunk[9] == '0' || chunk[9] == '1')) {
      if (!haveMovie || offset + 8 + chunkSize > std::uint64_t(size)) return false;
      layout.indexOffset = offset;
      layout.indexChunkSize = chunkSize + 8;
      return true;
    }
    // Chunks are padded to an even size.
    offset += 8 + chunkSize + (chunkSize & 1);
  }
}

StreamWrite WriteAviStream(const std::filesystem::path& avi, CContainerFile& target,
                           std::uint64_t offset, CLzoCodec& codec) {
  CContainerFile source;
  if (!source.OpenRead(avi)) return {};
  return WriteAviStream(source, target, offset, codec);
}

StreamWrite WriteAviStream(const CContainerFile& source, CContainerFile& target, std::uint64_t offset,
                           CLzoCodec& codec) {
  AviLayout layout;
  if (!FindAviLayout(source, layout)) return {};
  // Parts too large to pack in one piece make the stream absent (length 0, writeFailed false)
  // before anything is written.
  if (layout.headSize > kMaxUnpackedPart || layout.indexChunkSize > kMaxUnpackedPart) return {};
  std::vector<std::uint8_t> head(layout.headSize), index(layout.indexChunkSize);
  if (source.ReadAt(0, head.data(), head.size()) != std::int64_t(head.size()) ||
      source.ReadAt(layout.indexOffset, index.data(), index.size()) != std::int64_t(index.size()))
    return {};
  std::vector<std::uint8_t> packedHead, packedIndex;
  if (!Pack(codec, head, packedHead) || !Pack(codec, index, packedIndex)) return {};

  // length is what the container holds; rebuilt is the size of the AVI a reader reassembles, with
  // the index placed right after the movie data.
  const std::uint64_t length = kAviBlockHeaderSize + packedHead.size() + packedIndex.size() + layout.movieSize;
  const std::uint64_t rebuilt = layout.headSize + layout.movieSize + layout.indexChunkSize;
  if (offset + length > kMaxContainer || rebuilt > kMaxContainer) return {};

  ZrvAviBlockHeader block;
  // storedLength leaves out the block header: packed parts of 300 and 200 bytes with 10000 movie
  // bytes give 10500, while length adds kAviBlockHeaderSize to that.
  block.storedLength = std::uint32_t(packedHead.size() + layout.movieSize + packedIndex.size());
  block.rebuiltSize = std::uint32_t(rebuilt);
  block.headSize = std::uint32_t(layout.headSize);
  block.packedHeadSize = std::uint32_t(packedHead.size());
  block.movieStart = block.headSize;
  block.movieSize = std::uint32_t(layout.movieSize);
  // The index's place in the rebuilt file, which is right after the movie data even when the
  // source had other chunks between the movie list and its index.
  block.indexPosition = std::uint32_t(layout.headSize + layout.movieSize);
  block.indexChunkSize = std::uint32_t(layout.indexChunkSize);
  block.packedIndexSize = std::uint32_t(packedIndex.size());
  std::uint8_t blockBytes[kAviBlockHeaderSize];
  block.Serialize(blockBytes);

  // From here on a failure marks the container unusable instead of just leaving this stream out.
  StreamWrite failed{0, true};
  std::uint64_t at = offset;
  if (!target.WriteAt(at, blockBytes, sizeof blockBytes)) return failed;
  at += sizeof blockBytes;
  if (!target.WriteAt(at, packedHead.data(), packedHead.size())) return failed;
  at += packedHead.size();
  if (!target.WriteAt(at, packedIndex.data(), packedIndex.size())) return failed;
  at += packedIndex.size();

  // Every indexed chunk goes where its entry points (entry offsets count from the "movi" type);
  // the bytes no entry covers stay zero. Chunks larger than the buffer go in several pieces.
  const std::uint64_t movieBase = at;
  if (!target.Resize(movieBase + layout.movieSize)) return failed;
  // At most kAviCopyBuffer bytes and at least 1, so an empty movie list still gets a usable
  // buffer.
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(kAviCopyBuffer, std::max<std::uint64_t>(layout.movieSize, 1)));
  bool sourceEnded = false;
  for (std::size_t e = 8; e + 16 <= index.size() && !sourceEnded; e += 16) {
    const std::uint64_t entryOffset = LoadLe32(index.data() + e + 8);
    const std::uint64_t entrySize = LoadLe32(index.data() + e + 12);
    if (entryOffset < 4 || entryOffset - 4 >= layout.movieSize) continue;
    const std::uint64_t place = entryOffset - 4;
    // A chunk spans its 8-byte identifier and size plus the entry's size, clipped to the movie
    // end; offset 4 and size 1000 give place 0 and 1008 bytes.
    const std::uint64_t chunkLength = std::min(entrySize + 8, layout.movieSize - place);
    for (std::uint64_t done = 0; done < chunkLength;) {
      const std::size_t piece = std::size_t(std::min<std::uint64_t>(buffer.size(), chunkLength - done));
      // The head and index are written: a source that fails now fails the container.
      const std::int64_t got = source.ReadAt(layout.movieDataOffset + place + done, buffer.data(), piece);
      if (got < 0) return failed;
      if (got > 0 && !target.WriteAt(movieBase + place + done, buffer.data(), std::size_t(got))) return failed;
      done += std::uint64_t(got);
      // A short read also ends the copy of every later entry, because the outer loop checks
      // sourceEnded.
      if (std::size_t(got) < piece) {
        sourceEnded = true;  // a cut source: the rest stays zero
        break;
      }
    }
  }
  // The full length is reported even for a cut source, since Resize already gave the movie area
  // its full size.
  return {std::uint32_t(length), false};
}

StreamWrite WriteWavStream(const std::filesystem::path& wav, CContainerFile& target,
                           std::uint64_t offset, const ContainerKeyBytes& key) {
  CContainerFile source;
  if (!source.OpenRead(wav)) return {};
  // A file shorter than kAudioHeadLength fails this read and contributes nothing.
  std::vector<std::uint8_t> head(kAudioHeadLength);
  if (source.ReadAt(0, head.data(), head.size()) != std::int64_t(head.size())) return {};
  const std::int64_t size = source.Size();
  // The whole source size is checked against the 32-bit limit before anything is written.
  if (size < 0 || offset + std::uint64_t(size) > kMaxContainer) return {};
  // A WAV cut short of what its header describes would make a container every reader refuses.
  if (!WavHeadFitsTrack(head.data(), std::uint64_t(size))) return {};
  // The head is enciphered in place; the rest of the file is copied unchanged.
  if (!EncipherBlocks(key, head.data(), head.size(), head.data())) return {};
  StreamWrite failed{0, true};
  if (!target.WriteAt(offset, head.data(), head.size())) return failed;
  std::uint64_t written = head.size();
  std::vector<std::uint8_t> buffer(kWavCopyBuffer);
  for (;;) {
    const std::int64_t got = source.ReadAt(written, buffer.data(), buffer.size());
    if (got < 0) return failed;
    if (got > 0 && !target.WriteAt(offset + written, buffer.data(), std::size_t(got))) return failed;
    written += std::uint64_t(got);
    // A read shorter than the buffer ends the copy; a file whose length is a multiple of the
    // buffer ends with one empty read.
    if (std::size_t(got) < buffer.size()) break;
  }
  if (written > kMaxContainer) return failed;
  return {std::uint32_t(written), false};
}

int WriteZrvContainer(const std::filesystem::path& target, const std::filesystem::path& avi,
                      const std::filesystem::path* wav1, const std::filesystem::path* wav2,
                      const ZrvWriteOptions& options) {
  // Lengths start at 0, so any kind never written, also after an early failure, reads as absent.
  if (options.kindLengths) options.kindLengths->fill(0);
  CAtomicOutput output(target);
  if (!output.Create()) {
    Report(options, u"错误:创建目标ZRV文件错误!");
    return 0;
  }
  output.SetNoReplace(options.noReplace);
  CContainerFile& file = output.File();
  std::uint8_t header[kZrvHeaderSize] = {};
  // The header starts zeroed; the table serialized here is written again, enciphered, once the
  // streams' offsets and lengths are known.
  StoreMagic(header, FileKind::kZrv);
  ZrvStreamTable table;
  // A fixed seed gives a repeatable stream order; without one the steady clock seeds it.
  std::mt19937 random(options.seed ? *options.seed
                                   : std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  ShuffleStreamKinds(table.kinds, random);
  table.Serialize(header + kZrvTableOffset);
  const std::u16string writeError = u"错误:写入目标ZRV文件错误!";
  if (!file.WriteAt(0, header, sizeof header)) {
    Report(options, writeError);
    return 0;
  }
  CLzoCodec codec;
  std::uint64_t offset = kZrvHeaderSize;
  bool anyStream = false;
  for (int position = 0; position < 3; ++position) {
    const std::u16string status = u"处理Stream" + std::u16string(1, char16_t(u'1' + position)) + u"...";
    Report(options, status);
    StreamWrite stream;
    // A null wav pointer leaves stream at its default, length 0, so that position records an empty
    // stream at the current offset.
    switch (table.kinds[position]) {
      case kKindVideo: stream = WriteAviStream(avi, file, offset, codec); break;
      case kKindTrack1: if (wav1) stream = WriteWavStream(*wav1, file, offset, options.key); break;
      case kKindTrack2: if (wav2) stream = WriteWavStream(*wav2, file, offset, options.key); break;
    }
    if (stream.writeFailed) {
      Report(options, writeError);
      return 0;
    }
    // Indexed by kind, so the caller learns each kind's length whatever position the shuffle gave
    // it.
    if (options.kindLengths && table.kinds[position] <= 3) (*options.kindLengths)[table.kinds[position]] = stream.length;
    if (options.requireVideo && table.kinds[position] == kKindVideo && stream.length == 0) {
      Report(options, u"错误:读取AVI文件错误!");
      return 0;
    }
    // Each stream begins where the previous one ended; the first begins right after the header.
    table.offsets[position] = std::uint32_t(offset);
    table.lengths[position] = stream.length;
    offset += stream.length;
    anyStream = anyStream || stream.length != 0;
  }
  if (!anyStream) {
    // A container without a stream is refused by every reader.
    Report(options, u"错误:没有可写入的Stream!");
    return 0;
  }
  std::uint8_t plain[kZrvTableSize];
  table.Serialize(plain);
  if (!EncipherBlocks(options.key, plain, sizeof plain, header + kZrvTableOffset) ||
      !file.WriteAt(kZrvTableOffset, header + kZrvTableOffset, kZrvTableSize) || !output.Commit()) {
    // Only a commit refused because the target exists gets its own message; every other failure
    // reports the write error.
    Report(options, output.CommitError() == std::errc::file_exists ? u"错误:目标文件已存在!" : writeError);
    return 0;
  }
  return 1;
}

}  // namespace zr::container
