// Writing .zrv song containers: the header with its enciphered stream table, the AVI stream (block
// header, LZO-packed head and index, the movie data with every indexed chunk in its place) and up
// to two WAV streams with an enciphered head. The container is written under a temporary name and
// appears under its own name only when it is complete.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string_view>

#include "shared/container/container_cipher.h"
#include "shared/container/container_file.h"

class CLzoCodec;

namespace zr::container {

/// Receives the status texts of a write ("处理Stream1..." ...), for a list row or a console.
using StatusSink = std::function<void(std::u16string_view)>;

struct ZrvWriteOptions {
  ContainerKeyBytes key = DefaultContainerKey();
  /// Seed of the stream order; the clock when absent.
  std::optional<std::uint32_t> seed;
  StatusSink status;
  /// Refuse to replace a file of the target's name ("错误:目标文件已存在!").
  bool noReplace = false;
  /// Fail ("错误:读取AVI文件错误!", nothing written) when the AVI gives no stream.
  bool requireVideo = false;
  /// When set, receives the length written for each kind (index 1-3; 0 for a stream left out),
  /// also when the write fails after the streams.
  std::array<std::uint32_t, 4>* kindLengths = nullptr;
};

/// What one stream writer did: the stream's length (0 when its source was missing or unusable, in
/// which case nothing was written) and whether the stream failed after it had begun (writing the
/// target or reading the source), which leaves the container unusable.
struct StreamWrite {
  std::uint32_t length = 0;
  bool writeFailed = false;
};

/// Puts 1, 2 and 3 into `kinds` in a random order: draws of the next number modulo 4, drawing again
/// on 0 or a value already placed.
void ShuffleStreamKinds(std::uint8_t kinds[3], std::mt19937& random);

/// Writes the container. `wav1`/`wav2` may be null (no track). Returns 1 when written, 0 on failure
/// (then no file of the target's name has been created or changed).
int WriteZrvContainer(const std::filesystem::path& target, const std::filesystem::path& avi,
                      const std::filesystem::path* wav1, const std::filesystem::path* wav2,
                      const ZrvWriteOptions& options = {});

/// Appends the AVI stream of `avi` at `offset` of `target`.
StreamWrite WriteAviStream(const std::filesystem::path& avi, CContainerFile& target,
                           std::uint64_t offset, CLzoCodec& codec);
/// The same from an open source file.
StreamWrite WriteAviStream(const CContainerFile& source, CContainerFile& target, std::uint64_t offset,
                           CLzoCodec& codec);

/// Appends the WAV stream of `wav` at `offset`: its first kAudioHeadLength bytes enciphered, the
/// rest as it is. A file shorter than that, or than its RIFF header says, contributes nothing.
StreamWrite WriteWavStream(const std::filesystem::path& wav, CContainerFile& target,
                           std::uint64_t offset, const ContainerKeyBytes& key);

/// Where an AVI's parts are, as found by walking its top-level chunks.
struct AviLayout {
  std::uint64_t headSize = 0;         // bytes up to and including the "movi" list type
  std::uint64_t movieSize = 0;        // the movie list's size minus 4
  std::uint64_t movieDataOffset = 0;  // file offset just after the "movi" list type
  std::uint64_t indexOffset = 0;      // the idx1 chunk
  std::uint64_t indexChunkSize = 0;   // idx1 size + 8
};

/// Walks the RIFF chunks of an AVI file (honouring pad bytes). False when it is not an AVI with a
/// movie list followed by an index.
bool FindAviLayout(const CContainerFile& source, AviLayout& layout);

}  // namespace zr::container
