#include "shared/container/container_formats.h"

#include <algorithm>
#include <cstdlib>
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

// The two exchanges of one rule: a group equal to `from1` becomes `to1`, then a group equal to
// `from2` becomes `to2`.
struct Exchange {
  std::uint32_t from1, to1, from2, to2;
};

// The rule at one start position, in place; true when it changed a byte.
inline bool ExchangeAt(std::uint8_t* group, const Exchange& rule) {
  bool changed = false;
  if (LoadLe32(group) == rule.from1) {
    StoreLe32(group, rule.to1);
    changed = true;
  }
  if (LoadLe32(group) == rule.from2) {
    StoreLe32(group, rule.to2);
    changed = true;
  }
  return changed;
}

// The positions [i, end) of a block, given those that may hold a code (bit k: position i + k;
// every position where a code stands is among them). The rule is sequential: a group exchanged at
// one position is what the next three positions see, so those are looked at too.
void ExchangeCandidates(std::uint8_t* piece, std::size_t i, std::size_t end, std::uint64_t candidates,
                        const Exchange& rule) {
  std::size_t next = i;        // the first position not yet looked at
  std::size_t changedEnd = i;  // positions before this may see bytes an exchange wrote
  auto at = [&](std::size_t p) {
    if (ExchangeAt(piece + p, rule)) changedEnd = std::max(changedEnd, p + 4);
  };
  while (candidates != 0) {
    const std::size_t p = i + std::size_t(__builtin_ctzll(candidates));
    candidates &= candidates - 1;
    for (; next < p && next < changedEnd; ++next) at(next);
    at(p);
    next = p + 1;
  }
  // Positions past the block's end are the next block's, which is read after these writes.
  for (; next < end && next < changedEnd; ++next) at(next);
}

// The byte offset (0 to 2) of the two-byte window of `code` with the fewest 0x00 and 0xFF bytes.
// Program streams are full of those two, so that window occurs least in the data; a code can
// stand only where its window does.
int RareWindow(std::uint32_t code) {
  int best = 2, bestCommon = 3;
  for (int j = 2; j >= 0; --j) {
    const std::uint8_t low = std::uint8_t(code >> (8 * j)), high = std::uint8_t(code >> (8 * j + 8));
    const int common = (low == 0x00 || low == 0xFF) + (high == 0x00 || high == 0xFF);
    if (common < bestCommon) best = j, bestCommon = common;
  }
  return best;
}

// What the vector loops need of a rule: each code's rare window (offset and its two bytes).
struct Windows {
  int offsetA, offsetB;
  std::uint8_t a0, a1, b0, b1;
  explicit Windows(const Exchange& rule)
      : offsetA(RareWindow(rule.from1)), offsetB(RareWindow(rule.from2)),
        a0(std::uint8_t(rule.from1 >> (8 * offsetA))), a1(std::uint8_t(rule.from1 >> (8 * offsetA + 8))),
        b0(std::uint8_t(rule.from2 >> (8 * offsetB))), b1(std::uint8_t(rule.from2 >> (8 * offsetB + 8))) {}
};

// The vector loops below take the positions [i, limit) a block at a time and return where they
// stopped (fewer than a block left). Per block: the positions where either code's window stands
// (two byte compares per code), the rule at those (almost never any), then, when `out` is given,
// the block's bytes as they now are copied to it (byte `outFrom` of the piece to out[0]), so that
// the bytes are read once for both. A
// block's loads reach 2 bytes past it, which the last group of the block reaches too.
#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw"))) std::size_t ExchangeBlocksAvx512(std::uint8_t* piece, std::size_t i,
                                                                              std::size_t limit, std::uint8_t* out,
                                                                              std::size_t outFrom,
                                                                              const Exchange& rule) {
  const Windows w(rule);
  const __m512i a0 = _mm512_set1_epi8(char(w.a0)), a1 = _mm512_set1_epi8(char(w.a1));
  const __m512i b0 = _mm512_set1_epi8(char(w.b0)), b1 = _mm512_set1_epi8(char(w.b1));
  for (; i + 64 <= limit; i += 64) {
    const std::uint8_t* block = piece + i;
    const std::uint64_t candidates =
        (_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(block + w.offsetA), a0) &
         _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(block + w.offsetA + 1), a1)) |
        (_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(block + w.offsetB), b0) &
         _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(block + w.offsetB + 1), b1));
    if (candidates != 0) ExchangeCandidates(piece, i, i + 64, candidates, rule);
    if (out) _mm512_storeu_si512(out + (i - outFrom), _mm512_loadu_si512(block));
  }
  return i;
}

__attribute__((target("avx2"))) inline __m256i Load256(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) std::size_t ExchangeBlocksAvx2(std::uint8_t* piece, std::size_t i, std::size_t limit,
                                                                 std::uint8_t* out, std::size_t outFrom,
                                                                 const Exchange& rule) {
  const Windows w(rule);
  const __m256i a0 = _mm256_set1_epi8(char(w.a0)), a1 = _mm256_set1_epi8(char(w.a1));
  const __m256i b0 = _mm256_set1_epi8(char(w.b0)), b1 = _mm256_set1_epi8(char(w.b1));
  for (; i + 32 <= limit; i += 32) {
    const std::uint8_t* block = piece + i;
    const __m256i a = _mm256_and_si256(_mm256_cmpeq_epi8(Load256(block + w.offsetA), a0),
                                       _mm256_cmpeq_epi8(Load256(block + w.offsetA + 1), a1));
    const __m256i b = _mm256_and_si256(_mm256_cmpeq_epi8(Load256(block + w.offsetB), b0),
                                       _mm256_cmpeq_epi8(Load256(block + w.offsetB + 1), b1));
    const std::uint32_t candidates = std::uint32_t(_mm256_movemask_epi8(_mm256_or_si256(a, b)));
    if (candidates != 0) ExchangeCandidates(piece, i, i + 32, candidates, rule);
    if (out) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (i - outFrom)), Load256(block));
  }
  return i;
}
#endif

#if defined(__SSE2__)
inline __m128i Load128(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

std::size_t ExchangeBlocksSse2(std::uint8_t* piece, std::size_t i, std::size_t limit, std::uint8_t* out,
                               std::size_t outFrom, const Exchange& rule) {
  const Windows w(rule);
  const __m128i a0 = _mm_set1_epi8(char(w.a0)), a1 = _mm_set1_epi8(char(w.a1));
  const __m128i b0 = _mm_set1_epi8(char(w.b0)), b1 = _mm_set1_epi8(char(w.b1));
  for (; i + 16 <= limit; i += 16) {
    const std::uint8_t* block = piece + i;
    const __m128i a = _mm_and_si128(_mm_cmpeq_epi8(Load128(block + w.offsetA), a0), _mm_cmpeq_epi8(Load128(block + w.offsetA + 1), a1));
    const __m128i b = _mm_and_si128(_mm_cmpeq_epi8(Load128(block + w.offsetB), b0), _mm_cmpeq_epi8(Load128(block + w.offsetB + 1), b1));
    const std::uint32_t candidates = std::uint32_t(_mm_movemask_epi8(_mm_or_si128(a, b)));
    if (candidates != 0) ExchangeCandidates(piece, i, i + 16, candidates, rule);
    if (out) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i - outFrom)), Load128(block));
  }
  return i;
}
#endif

// The rule over the positions [from, to) of a piece of `length` bytes whose positions before
// `from` are done; with `out`, the bytes [from, to) as they then are go to out[0, to - from).
void ExchangeRange(std::uint8_t* piece, std::size_t length, std::size_t from, std::size_t to, std::uint8_t* out,
                   const Exchange& rule, CodeSearch search) {
  const std::size_t limit = std::max(from, std::min(to, GroupPositions(length)));
  std::size_t i = from;
  switch (search) {
#if defined(__x86_64__)
    case CodeSearch::kAvx512: i = ExchangeBlocksAvx512(piece, i, limit, out, from, rule); [[fallthrough]];
    case CodeSearch::kAvx2: i = ExchangeBlocksAvx2(piece, i, limit, out, from, rule); [[fallthrough]];
#endif
#if defined(__SSE2__)
    case CodeSearch::kSse2: i = ExchangeBlocksSse2(piece, i, limit, out, from, rule); [[fallthrough]];
#endif
    default: break;
  }
  const std::size_t copied = i;
  for (; i < limit; ++i) ExchangeAt(piece + i, rule);
  if (out && to > copied) std::memcpy(out + (copied - from), piece + copied, to - copied);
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

bool CodeSearchAvailable(CodeSearch search) {
  switch (search) {
    case CodeSearch::kScalar: return true;
#if defined(__SSE2__)
    case CodeSearch::kSse2: return true;
#endif
#if defined(__x86_64__)
    case CodeSearch::kAvx2: return __builtin_cpu_supports("avx2");
    case CodeSearch::kAvx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    default: return false;
  }
}

const char* CodeSearchName(CodeSearch search) {
  switch (search) {
    case CodeSearch::kScalar: return "scalar";
    case CodeSearch::kSse2: return "sse2";
    case CodeSearch::kAvx2: return "avx2";
    case CodeSearch::kAvx512: return "avx512";
  }
  return "?";
}

CodeSearch DefaultCodeSearch() {
  static const CodeSearch chosen = [] {
    CodeSearch best = CodeSearch::kScalar;
    for (CodeSearch s : {CodeSearch::kSse2, CodeSearch::kAvx2, CodeSearch::kAvx512})
      if (CodeSearchAvailable(s)) best = s;
    if (const char* named = std::getenv("ZR_START_CODE_SEARCH")) {
      for (CodeSearch s : {CodeSearch::kScalar, CodeSearch::kSse2, CodeSearch::kAvx2, CodeSearch::kAvx512})
        if (std::strcmp(named, CodeSearchName(s)) == 0 && CodeSearchAvailable(s)) return s;
    }
    return best;
  }();
  return chosen;
}

void ReplaceStartCodes(std::uint8_t* piece, std::size_t length, const ZrdCodes& codes, CodeSearch search) {
  ExchangeRange(piece, length, 0, length, nullptr, {kPackStart, codes.code1, kSequenceStart, codes.code2}, search);
}

void RestoreStartCodes(std::uint8_t* piece, std::size_t length, const ZrdCodes& codes, CodeSearch search) {
  RestoreStartCodesCopy(piece, length, 0, length, nullptr, codes, search);
}

void RestoreStartCodesCopy(std::uint8_t* piece, std::size_t length, std::size_t from, std::size_t to,
                           std::uint8_t* out, const ZrdCodes& codes, CodeSearch search) {
  ExchangeRange(piece, length, from, to, out, {codes.code1, kPackStart, codes.code2, kSequenceStart}, search);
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
