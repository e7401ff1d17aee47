// Byte layouts of the song containers (.zrv, .zrd) and the small pieces of their algorithms that the
// reader, the writers and the maintenance tool must share: every field is read and written here,
// little-endian, at its offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/system/byte_order.h"

namespace zr::container {

// ---- shared constants --------------------------------------------------------------------------

inline constexpr std::size_t kZrvHeaderSize = 48;       // magic (8) + enciphered stream table (40)
inline constexpr std::size_t kZrvTableOffset = 8;
inline constexpr std::size_t kZrvTableSize = 40;
inline constexpr std::size_t kAviBlockHeaderSize = 36;
inline constexpr std::uint32_t kZrvLayoutMarker = 50;    // table byte 32: the character '2'

inline constexpr std::size_t kZrdHeaderSize = 28;        // data offset of a .zrd
inline constexpr std::size_t kZrdHeaderCodesSize = 20;   // header bytes 8-27 as enciphered
inline constexpr std::size_t kZrdHeadLength = 64000;     // the enciphered first block of data
inline constexpr std::size_t kZrdPieceSize = 64000;      // start-code grid after the first block
inline constexpr std::size_t kZrdPieceLastGroup = 63995; // last start position replaced in a piece

/// Length of the enciphered head of every WAV track in a .zrv: the writer enciphers exactly these
/// bytes and the reader deciphers and serves exactly these bytes.
inline constexpr std::size_t kAudioHeadLength = 4096;

/// Whether a WAV track of `trackLength` bytes whose plain head begins with `riff12` ("RIFF" size
/// "WAVE") holds the whole file its RIFF header describes. A size of 0xFFFFFFFF is the placeholder
/// of a writer that could not go back to fill it in and says nothing about the length.
bool WavHeadFitsTrack(const std::uint8_t* riff12, std::uint64_t trackLength);

/// Bytes the DvdFlag sniff looks at in a plain file and after a .zrd head.
inline constexpr std::size_t kDvdSniffLength = 384000;

// Stream kinds of the .zrv stream table.
enum StreamKind : std::uint8_t { kKindVideo = 1, kKindTrack1 = 2, kKindTrack2 = 3 };

enum class FileKind { kPlain, kZrv, kZrd1, kZrd2 };

// ---- little-endian fields -------------------------------------------------------------------

using system::LoadLe32;
using system::StoreLe32;

/// The kind a file's first bytes name (the first 7 bytes of the magic are compared).
FileKind ClassifyMagic(std::span<const std::uint8_t> head);
/// Writes the 8-byte magic field ("ZRV001", "ZRD001", "ZRD002" and two zero bytes).
void StoreMagic(std::uint8_t* out8, FileKind kind);

// ---- .zrv records -----------------------------------------------------------------------------

/// The 40-byte stream table, as deciphered.
struct ZrvStreamTable {
  std::uint8_t kinds[3] = {0, 0, 0};
  std::uint32_t offsets[3] = {0, 0, 0};
  std::uint32_t lengths[3] = {0, 0, 0};
  std::uint32_t layoutMarker = kZrvLayoutMarker;

  static ZrvStreamTable Parse(const std::uint8_t* in40);
  void Serialize(std::uint8_t* out40) const;
};

/// The 36-byte block header in front of the packed AVI head.
struct ZrvAviBlockHeader {
  std::uint32_t storedLength = 0;     // packed head + movie + packed index
  std::uint32_t rebuiltSize = 0;      // head + movie + index chunk
  std::uint32_t headSize = 0;
  std::uint32_t packedHeadSize = 0;
  std::uint32_t movieStart = 0;       // written equal to headSize; readers ignore it
  std::uint32_t movieSize = 0;
  std::uint32_t indexPosition = 0;    // where the idx1 chunk stands in the rebuilt file
  std::uint32_t indexChunkSize = 0;   // idx1 size + its 8-byte chunk head
  std::uint32_t packedIndexSize = 0;

  static ZrvAviBlockHeader Parse(const std::uint8_t* in36);
  void Serialize(std::uint8_t* out36) const;
  /// head + movie + index chunk == rebuilt size, computed without 32-bit overflow.
  bool SizesAgree() const;
};

// ---- .zrd pieces ------------------------------------------------------------------------------

/// The values carried (enciphered) in header bytes 8-27.
struct ZrdCodes {
  std::uint32_t filler = 0;
  std::uint32_t code1 = 0;  // stands for 00 00 01 BA
  std::uint32_t code2 = 0;  // stands for 00 00 01 B3

  static ZrdCodes Parse(const std::uint8_t* plain20);
  void Serialize(std::uint8_t* out24) const;  // 24 bytes: three whole cipher blocks
};

/// The instructions the start-code rules search with; every one gives the same bytes.
enum class CodeSearch { kScalar, kSse2, kAvx2, kAvx512 };
/// Whether this processor (and build) has `search`.
bool CodeSearchAvailable(CodeSearch search);
/// "scalar", "sse2", "avx2" or "avx512".
const char* CodeSearchName(CodeSearch search);
/// The search the rules use unless told otherwise: the widest the processor has, or a narrower one
/// it has that the environment names in ZR_START_CODE_SEARCH (by CodeSearchName), so that a
/// machine can measure what a processor without the wider one does. Chosen once.
CodeSearch DefaultCodeSearch();

/// ZRD001 writer step on one grid piece: 00 00 01 BA -> code 1, then 00 00 01 B3 -> code 2, at each
/// start position 0..63,995 whose group lies inside the piece.
void ReplaceStartCodes(std::uint8_t* piece, std::size_t length, const ZrdCodes& codes,
                       CodeSearch search = DefaultCodeSearch());
/// ZRD001 reader step on one grid piece: the inverse replacement over the same positions.
void RestoreStartCodes(std::uint8_t* piece, std::size_t length, const ZrdCodes& codes,
                       CodeSearch search = DefaultCodeSearch());
/// The reader step over the bytes [from, to) of a piece of `length` bytes, restoring in place the
/// positions in that range (those before `from` must be done: calls over consecutive ranges do
/// what one call over the whole piece does) and, when `out` is given, copying the bytes [from, to)
/// as restored to out[0, to - from) in the same pass over them.
void RestoreStartCodesCopy(std::uint8_t* piece, std::size_t length, std::size_t from, std::size_t to,
                           std::uint8_t* out, const ZrdCodes& codes, CodeSearch search = DefaultCodeSearch());
/// ZRD002 byte mask: low byte of code 1 xor low byte of code 2.
std::uint8_t ZrdMask(const ZrdCodes& codes);
void ApplyMask(std::uint8_t* data, std::size_t length, std::uint8_t mask);

// ---- DvdFlag sniffing -------------------------------------------------------------------------

/// Private stream 1 with an AC-3 or LPCM substream id somewhere in `data`.
bool FindPrivateStream1(std::span<const std::uint8_t> data);
/// The picture size of an MPEG sequence header: its 12-bit horizontal and vertical size values.
struct SequenceHeaderSize {
  int width = 0;
  int height = 0;
};
/// The size given by the first plausible sequence header (both sides in 101..1999) starting at
/// any byte offset of `data` with its three size bytes inside it, or nothing when none.
std::optional<SequenceHeaderSize> FirstSequenceHeaderSize(std::span<const std::uint8_t> data);
/// Width of the first plausible sequence header (both sides in 101..1999), or -1 when none.
int FirstSequenceHeaderWidth(std::span<const std::uint8_t> data);
/// DvdFlag of a plain file's first bytes: private stream 1 first, then the sequence header rule.
int SniffPlainDvdFlag(std::span<const std::uint8_t> data);

}  // namespace zr::container
