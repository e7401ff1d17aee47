// The directory of a .zrv container: its deciphered stream table, the streams by kind and, for the
// video stream, the block header with the unpacked AVI head and index. Every size taken from the
// file is checked against the file before it is used.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/container/container_cipher.h"
#include "shared/container/container_file.h"
#include "shared/container/container_formats.h"

namespace zr::container {

struct ZrvStream {
  bool present = false;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct ZrvDirectory {
  ZrvStreamTable table;
  ZrvStream video;
  ZrvStream tracks[2];  // kinds 2 and 3
  ZrvAviBlockHeader avi;
  std::vector<std::uint8_t> head;   // unpacked AVI head (avi.headSize bytes)
  std::vector<std::uint8_t> index;  // unpacked idx1 chunk (avi.indexChunkSize bytes)
  std::uint64_t movieFileOffset = 0;  // file offset of the stored movie data
  std::uint32_t storedMovieBytes = 0; // movie bytes the stream holds (the movie size, checked)
};

enum class ZrvError {
  kNone,
  kShortFile,      // fewer than 48 bytes
  kNotZrv,         // magic differs
  kCipher,         // the table could not be deciphered
  kWrongKey,       // the table's zero fields are not zero: deciphered with another key
  kBadTable,       // the streams do not follow each other from byte 48 inside the file, or a
                   // kind is unknown or repeated
  kTrailingBytes,  // bytes follow the last stream: the table was cut or the file was joined to more
  kNoStream,       // every length is 0
  kBadAviHeader,   // block header short, or its sizes disagree with each other or the stream
  kBadHead,        // packed head not unpacking to the head size, or not an AVI head up to "movi"
  kBadIndex,       // packed index not unpacking to an idx1 chunk of the index chunk size
  kBadAudioHead,   // an audio stream that does not begin as a RIFF WAVE file
  kShortAudio,     // an audio stream shorter than the WAV file its RIFF header describes
};

const char* DescribeZrvError(ZrvError error);

/// Largest unpacked AVI head or index accepted: a bound on what a damaged header can make us allocate.
inline constexpr std::uint32_t kMaxUnpackedPart = 256u << 20;

/// Reads and checks the directory: the table, the video block's sizes against each other and the
/// stream, the unpacked AVI head and index, and the first bytes of each audio stream. With
/// `unpack` false the head and index are left empty and unchecked (their packed sizes are still
/// checked against the stream).
ZrvError ReadZrvDirectory(const CContainerFile& file, const ContainerKeyBytes& key,
                          ZrvDirectory& out, bool unpack = true);

}  // namespace zr::container
