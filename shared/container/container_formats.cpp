#include "shared/container/container_formats.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zr::container {

namespace {

constexpr std::uint8_t kZrvMagic[7] = {'Z', 'R', 'V', '0', '0', '1', 0};
constexpr std::uint8_t kZrd1Magic[7] = {'Z', 'R', 'D', '0', '0', '1', 0};
constexpr std::uint8_t kZrd2Magic[7] = {'Z', 'R', 'D', '0', '0', '2', 0};

constexpr std::uint32_t kPackStart = 0xBA010000;      // 00 00 01 BA read little-endian
constexpr std::uint32_t kSequenceStart = 0xB3010000;  // 00 00 01 B3

// Start positions that the piece rules touch: 0..63,995, and only whole groups.
std::size_t GroupPositions(std::size_t length) {
  if (length < 4) return 0;
  return std::min(length - 3, kZrdPieceLastGroup + 1);
}

bool IsEither(const std::uint8_t* group, std::uint32_t a, std::uint32_t b) {
  const std::uint32_t value = LoadLe32(group);
  return value == a || value == b;
}

#if defined(__x86_64__)
// The byte offset (0 to 2) of the 16-bit window of `code` with the fewest 0x00 and 0xFF bytes.
// Program streams are full of those two, so that window occurs least in the data.
int RareWindow(std::uint32_t code) {
  int best = 2, bestCommon = 3;
  for (int j = 2; j >= 0; --j) {
    const std::uint8_t low = std::uint8_t(code >> (8 * j)), high = std::uint8_t(code >> (8 * j + 8));
    const int common = (low == 0x00 || low == 0xFF) + (high == 0x00 || high == 0xFF);
    if (common < bestCommon) best = j, bestCommon = common;
  }
  return best;
}

// Skips 64 positions at a time while none holds `a` or `b` (processors with AVX-512). A code can
// stand only where its rarest 16-bit window does, so four compares of 16-bit lanes pass over
// almost every block, and only a block where a window stands is compared as whole 32-bit groups.
// That is 1.6 times the speed of the 32-bit compares alone; a window standing in every block
// costs both steps, two thirds of their speed: no code makes it fall as a byte search does.
__attribute__((target("avx512f,avx512bw"))) std::size_t SkipWithoutGroupAvx512(const std::uint8_t* data, std::size_t i,
                                                                                std::size_t positions, std::uint32_t a,
                                                                                std::uint32_t b) {
  const int ja = RareWindow(a), jb = RareWindow(b);
  const __m512i windowA = _mm512_set1_epi16(short(a >> (8 * ja)));
  const __m512i windowB = _mm512_set1_epi16(short(b >> (8 * jb)));
  const __m512i wantA = _mm512_set1_epi32(int(a));
  const __m512i wantB = _mm512_set1_epi32(int(b));
  // The loads read up to byte i + 66, which the block's last group (i + 63) reaches too.
  for (; i + 64 <= positions; i += 64) {
    const std::uint8_t* block = data + i;
    // 16-bit lanes of the even positions, then of the odd ones.
    const __mmask32 maybe = _mm512_cmpeq_epi16_mask(_mm512_loadu_si512(block + ja), windowA) |
                            _mm512_cmpeq_epi16_mask(_mm512_loadu_si512(block + ja + 1), windowA) |
                            _mm512_cmpeq_epi16_mask(_mm512_loadu_si512(block + jb), windowB) |
                            _mm512_cmpeq_epi16_mask(_mm512_loadu_si512(block + jb + 1), windowB);
    if (maybe == 0) continue;
    __mmask16 hit = 0;
    for (int k = 0; k < 4; ++k) {
      // Lanes start at i + k, i + k + 4, ... i + k + 60: the four loads cover 64 positions.
      const __m512i v = _mm512_loadu_si512(block + k);
      hit |= _mm512_cmpeq_epi32_mask(v, wantA) | _mm512_cmpeq_epi32_mask(v, wantB);
    }
    if (hit != 0) break;
  }
  return i;
}

// Skips 32 positions at a time while none holds `a` or `b` (processors with AVX2); gives the
// first position of the block that may hold one, or where fewer than 32 are left.
__attribute__((target("avx2"))) std::size_t SkipWithoutGroupAvx2(const std::uint8_t* data, std::size_t i,
                                                                   std::size_t positions, std::uint32_t a,
                                                                   std::uint32_t b) {
  const __m256i wantA = _mm256_set1_epi32(int(a));
  const __m256i wantB = _mm256_set1_epi32(int(b));
  for (; i + 32 <= positions; i += 32) {
    __m256i hit = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + k));
      // Lanes start at i + k, i + k + 4, ... i + k + 28: the four loads cover 32 positions.
      hit = _mm256_or_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi32(v, wantA), _mm256_cmpeq_epi32(v, wantB)));
    }
    if (_mm256_movemask_epi8(hit) != 0) break;
  }
  return i;
}
#endif

// The first start position in [from, positions) whose group equals `a` or `b`, else `positions`.
// Whole blocks of positions are compared at a time as 32-bit lanes of four loads (AVX-512 filters
// them first, see above), so no code value makes the search fall to a position at a time.
std::size_t FindGroup(const std::uint8_t* data, std::size_t from, std::size_t positions, std::uint32_t a,
                      std::uint32_t b) {
  std::size_t i = from;
#if defined(__x86_64__)
  static const bool haveAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  static const bool haveAvx2 = __builtin_cpu_supports("avx2");
  if (haveAvx512) i = SkipWithoutGroupAvx512(data, i, positions, a, b);
  if (haveAvx2) i = SkipWithoutGroupAvx2(data, i, positions, a, b);
#endif
#if defined(__SSE2__)
  const __m128i wantA = _mm_set1_epi32(int(a));
  const __m128i wantB = _mm_set1_epi32(int(b));
  // The loads read up to byte i + 18, which the last group of the block (i + 15) reaches too.
  for (; i + 16 <= positions; i += 16) {
    __m128i hit = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + k));
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi32(v, wantA), _mm_cmpeq_epi32(v, wantB)));
    }
    if (_mm_movemask_epi8(hit) != 0) break;  // the block holds one: find it below
  }
#endif
  for (; i < positions; ++i)
    if (IsEither(data + i, a, b)) return i;
  return positions;
}

// Sequential in place, as the rules are written: a group exchanged at one position is what the
// next three positions see, so the search goes on from the next position over the bytes as they
// are now.
void Exchange(std::uint8_t* piece, std::size_t length, std::uint32_t from1, std::uint32_t to1,
              std::uint32_t from2, std::uint32_t to2) {
  const std::size_t positions = GroupPositions(length);
  for (std::size_t i = FindGroup(piece, 0, positions, from1, from2); i < positions;
       i = FindGroup(piece, i + 1, positions, from1, from2)) {
    std::uint8_t* g = piece + i;
    if (LoadLe32(g) == from1) StoreLe32(g, to1);
    if (LoadLe32(g) == from2) StoreLe32(g, to2);
  }
}

}  // namespace

FileKind ClassifyMagic(std::span<const std::uint8_t> head) {
  if (head.size() < 7) return FileKind::kPlain;
  if (std::memcmp(head.data(), kZrvMagic, 7) == 0) return FileKind::kZrv;
  if (std::memcmp(head.data(), kZrd1Magic, 7) == 0) return FileKind::kZrd1;
  if (std::memcmp(head.data(), kZrd2Magic, 7) == 0) return FileKind::kZrd2;
  return FileKind::kPlain;
}

bool WavHeadFitsTrack(const std::uint8_t* riff12, std::uint64_t trackLength) {
  const std::uint32_t riffSize = LoadLe32(riff12 + 4);
  return riffSize == 0xFFFFFFFFu || std::uint64_t(riffSize) + 8 <= trackLength;
}

void StoreMagic(std::uint8_t* out8, FileKind kind) {
  std::memset(out8, 0, 8);
  const std::uint8_t* magic = kind == FileKind::kZrv    ? kZrvMagic
                              : kind == FileKind::kZrd2 ? kZrd2Magic
                                                        : kZrd1Magic;
  std::memcpy(out8, magic, 7);
}

ZrvStreamTable ZrvStreamTable::Parse(const std::uint8_t* in) {
  ZrvStreamTable t;
  for (int i = 0; i < 3; ++i) {
    t.kinds[i] = in[i];
    t.offsets[i] = LoadLe32(in + 4 + 8 * i);
    t.lengths[i] = LoadLe32(in + 8 + 8 * i);
  }
  t.layoutMarker = LoadLe32(in + 32);
  return t;
}

void ZrvStreamTable::Serialize(std::uint8_t* out) const {
  std::memset(out, 0, kZrvTableSize);
  for (int i = 0; i < 3; ++i) {
    out[i] = kinds[i];
    StoreLe32(out + 4 + 8 * i, offsets[i]);
    StoreLe32(out + 8 + 8 * i, lengths[i]);
  }
  StoreLe32(out + 32, layoutMarker);
}

ZrvAviBlockHeader ZrvAviBlockHeader::Parse(const std::uint8_t* in) {
  ZrvAviBlockHeader h;
  std::uint32_t* fields[] = {&h.storedLength, &h.rebuiltSize,    &h.headSize,
                             &h.packedHeadSize, &h.movieStart,   &h.movieSize,
                             &h.indexPosition,  &h.indexChunkSize, &h.packedIndexSize};
  for (std::size_t i = 0; i < 9; ++i) *fields[i] = LoadLe32(in + 4 * i);
  return h;
}

void ZrvAviBlockHeader::Serialize(std::uint8_t* out) const {
  const std::uint32_t fields[] = {storedLength, rebuiltSize,    headSize,
                                  packedHeadSize, movieStart,   movieSize,
                                  indexPosition,  indexChunkSize, packedIndexSize};
  for (std::size_t i = 0; i < 9; ++i) StoreLe32(out + 4 * i, fields[i]);
}

bool ZrvAviBlockHeader::SizesAgree() const {
  return std::uint64_t(headSize) + movieSize + indexChunkSize == rebuiltSize;
}

ZrdCodes ZrdCodes::Parse(const std::uint8_t* plain) {
  return ZrdCodes{LoadLe32(plain), LoadLe32(plain + 4), LoadLe32(plain + 8)};
}

void ZrdCodes::Serialize(std::uint8_t* out) const {
  std::memset(out, 0, 24);
  StoreLe32(out, filler);
  StoreLe32(out + 4, code1);
  StoreLe32(out + 8, code2);
}

void ReplaceStartCodes(std::uint8_t* piece, std::size_t length, const ZrdCodes& codes) {
  Exchange(piece, length, kPackStart, codes.code1, kSequenceStart, codes.code2);
}

void RestoreStartCodes(std::uint8_t* piece, std::size_t length, const ZrdCodes& codes) {
  Exchange(piece, length, codes.code1, kPackStart, codes.code2, kSequenceStart);
}

std::uint8_t ZrdMask(const ZrdCodes& codes) {
  return std::uint8_t((codes.code1 ^ codes.code2) & 0xFF);
}

void ApplyMask(std::uint8_t* data, std::size_t length, std::uint8_t mask) {
  for (std::size_t i = 0; i < length; ++i) data[i] ^= mask;
}

bool FindPrivateStream1(std::span<const std::uint8_t> d) {
  for (std::size_t i = 0; i + 21 <= d.size(); ++i) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1 || d[i + 3] != 0xBD) continue;
    for (std::size_t k = 17; k <= 20; ++k) {
      const std::uint8_t sub = d[i + k];
      if ((sub >= 0x80 && sub <= 0x87) || (sub >= 0xA0 && sub <= 0xA7)) return true;
    }
  }
  return false;
}

std::optional<SequenceHeaderSize> FirstSequenceHeaderSize(std::span<const std::uint8_t> d) {
  for (std::size_t i = 0; i + 7 <= d.size(); ++i) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1 || d[i + 3] != 0xB3) continue;
    const int width = 16 * d[i + 4] + d[i + 5] / 16;
    const int height = 256 * (d[i + 5] % 16) + d[i + 6];
    if (width > 100 && width < 2000 && height > 100 && height < 2000) return SequenceHeaderSize{width, height};
  }
  return std::nullopt;
}

int FirstSequenceHeaderWidth(std::span<const std::uint8_t> d) {
  // The DvdFlag sniff has always wanted 21 bytes from the start code on.
  constexpr std::size_t kSniffTail = 21 - 7;
  if (d.size() < 21) return -1;
  const auto size = FirstSequenceHeaderSize(d.first(d.size() - kSniffTail));
  return size ? size->width : -1;
}

int SniffPlainDvdFlag(std::span<const std::uint8_t> data) {
  if (FindPrivateStream1(data)) return 1;
  return FirstSequenceHeaderWidth(data) >= 700 ? 1 : 0;
}

}  // namespace zr::container
