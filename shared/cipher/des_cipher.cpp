/*
 * Runs DES or two-key triple DES in ECB mode over byte buffers, with the bit conventions chosen by
 * convention_. MakeBlockTables turns the permutation and S-box tables into byte and six-bit
 * lookups, once per convention, at compile time. BuildSchedule derives sixteen subkeys one bit per
 * byte, and Pack folds them into 64-bit words for ProcessPacked. Process calls SetKey on every
 * call, so the instance's schedules, their packed copies and triple_ always reflect the last key
 * given. Each block then passes through ProcessPacked once or three times, and the hex and
 * container-key functions are thin layers over Process.
 */
#include "shared/cipher/des_cipher.h"

#include <algorithm>
#include <bit>

#include "shared/cipher/des_tables.h"
#include "shared/settings/venue_settings.h"

namespace zr {
namespace {

// The block is held as a 64-bit value whose bit i is bit number i + 1 of the standard tables, so
// the permutations and the round function become table lookups, built at compile time for each
// bit order from the published tables.
struct BlockTables {
  // OR-ing initial[k][byte k] over all eight bytes gives the permuted block; each entry sets
  // output bit i wherever input bit IP[i] falls in that byte value.
  std::array<std::array<std::uint64_t, 256>, 8> initial{};  // IP of each input byte's bits
  // Indexed by byte k of the preoutput word (bits 8k..8k+7); OR over k gives the output bytes
  // packed low byte first, each bit placed in the convention's order within its byte.
  std::array<std::array<std::uint64_t, 256>, 8> final{};    // IP^-1 of each byte, as output bytes
  // Bit k of group j's S-box entry goes to bit 4j+k before P, so OR-ing the eight lookups gives P
  // of the whole S-box layer.
  std::array<std::array<std::uint32_t, 64>, 8> sp{};        // S-box j, then P, by group j's bits
};

// Where bit number n + 1 (0-based n) lives inside its byte.
constexpr unsigned BitInByte(bool system, unsigned n) { return system ? n % 8 : 7 - n % 8; }

constexpr BlockTables MakeBlockTables(bool system) {
  BlockTables t;
  for (unsigned i = 0; i < 64; ++i) {
    // Output bit i comes from input bit from; its byte from/8 and its position inside that byte
    // decide which initial entries receive bit i.
    const unsigned from = des::kInitialPermutation[i] - 1u;
    for (unsigned v = 0; v < 256; ++v)
      if ((v >> BitInByte(system, from)) & 1u) t.initial[from / 8][v] |= std::uint64_t(1) << i;
    const unsigned back = des::kFinalPermutation[i] - 1u;
    // Output bit i's place in the result word: byte i/8, with the bit order inside the byte per
    // convention, matching how ProcessPacked writes result out byte by byte.
    const unsigned to = i / 8 * 8 + BitInByte(system, i);
    for (unsigned v = 0; v < 256; ++v)
      if ((v >> (back % 8)) & 1u) t.final[back / 8][v] |= std::uint64_t(1) << to;
  }
  for (unsigned j = 0; j < 8; ++j) {
    for (unsigned x = 0; x < 64; ++x) {
      // Bit t of x is bit b(t+1) of the group.
      auto b = [x](unsigned number) { return (x >> (number - 1)) & 1u; };
      // The outer bits pick the row and the inner four the column, as in the standard; for x = 1,
      // b(1) = 1 and b(6) = 0, so row 2 and column 0.
      const unsigned row = 2 * b(1) + b(6);
      const unsigned column = 8 * b(2) + 4 * b(3) + 2 * b(4) + b(5);
      const unsigned entry = des::kSBoxes[j][row][column];
      std::uint32_t s = 0;
      for (unsigned k = 0; k < 4; ++k) {
        // The system writes the entry's bit 0 first; the standard writes its bit 3 first.
        const unsigned bit = system ? k : 3 - k;
        if ((entry >> bit) & 1u) s |= std::uint32_t(1) << (4 * j + k);
      }
      std::uint32_t out = 0;
      // P: output bit i takes bit P[i] of the 32-bit S-box output.
      for (unsigned i = 0; i < 32; ++i)
        if ((s >> (des::kRoundPermutation[i] - 1u)) & 1u) out |= std::uint32_t(1) << i;
      t.sp[j][x] = out;
    }
  }
  return t;
}

// Both variants exist at compile time; ProcessPacked picks one per call by convention_.
constexpr BlockTables kSystemTables = MakeBlockTables(true);
constexpr BlockTables kStandardTables = MakeBlockTables(false);

// f(R, K): group j of E(R) is R's bits 4j-1 .. 4j+4 (0-based, wrapping), so a rotation brings it
// to the low six bits.
std::uint32_t RoundFunction(std::uint32_t right, std::uint64_t subkey, const BlockTables& t) {
  std::uint32_t f = 0;
  for (unsigned j = 0; j < 8; ++j) {
    // Rotating right by 4j-1 mod 32 brings bit 4j-1 to bit 0; for j = 0 the shift is 31, so bit 31
    // wraps round to become the group's first bit.
    const std::uint32_t group = std::rotr(right, int((4 * j + 31) % 32));
    // Subkey bits 6j..6j+5 meet group j; the mask keeps just the six bits E would give, since the
    // rotation leaves other bits above them.
    f |= t.sp[j][(group ^ std::uint32_t(subkey >> (6 * j))) & 0x3F];
  }
  return f;
}

// The bits of `in` that `table` names (1-based bit numbers), in table order.
template <std::size_t N, std::size_t M>
std::array<std::uint8_t, N> Permute(const std::array<std::uint8_t, M>& in,
                                    const std::array<std::uint8_t, N>& table) {
  std::array<std::uint8_t, N> out{};
  // Table entries are 1-based bit numbers, so each must lie in 1..M.
  for (std::size_t i = 0; i < N; ++i) out[i] = in[table[i] - 1];
  return out;
}

template <std::size_t N>
void RotateLeft(std::uint8_t* bits, unsigned count) {
  // Moves the first count entries to the end, a left rotation of the half's bits; callers rotate C
  // and D separately with N = 28.
  std::rotate(bits, bits + count, bits + N);
}

}  // namespace

unsigned CDesCipher::BitShift(std::size_t bitIndex) const {
  return BitInByte(convention_ == Convention::System, static_cast<unsigned>(bitIndex));
}

void CDesCipher::BuildSchedule(std::span<const std::uint8_t, 8> key, Schedule& schedule) const {
  std::array<std::uint8_t, 64> bits{};
  // The key spread one bit per byte, in the convention's bit order, so PC-1 can select bits by
  // index.
  for (std::size_t i = 0; i < 64; ++i) bits[i] = (key[i / 8] >> BitShift(i)) & 1;
  // PC-1 leaves 56 bits: C in cd[0..27], D in cd[28..55].
  std::array<std::uint8_t, 56> cd = Permute(bits, des::kKeyChoice1);
  for (std::size_t round = 0; round < 16; ++round) {
    // The shifts accumulate, because cd is rotated in place; each subkey is PC-2 of the halves
    // after all shifts so far.
    RotateLeft<28>(cd.data(), des::kKeyShifts[round]);
    RotateLeft<28>(cd.data() + 28, des::kKeyShifts[round]);
    schedule[round] = Permute(cd, des::kKeyChoice2);
  }
}

// Bit i of packed[round] is subkey bit i+1, so RoundFunction takes each S-box's six bits with one
// shift.
CDesCipher::PackedSchedule CDesCipher::Pack(const Schedule& schedule) {
  PackedSchedule packed{};
  for (std::size_t round = 0; round < 16; ++round)
    for (std::size_t i = 0; i < 48; ++i)
      packed[round] |= std::uint64_t(schedule[round][i] & 1) << i;
  return packed;
}

void CDesCipher::ProcessBlock(std::span<std::uint8_t, 8> out, std::span<const std::uint8_t, 8> in,
                              const Schedule& schedule, bool decrypt) const {
  // Packs on every call, unlike Process, which uses the copies SetKey already packed.
  const PackedSchedule packed = Pack(schedule);
  std::array<std::uint8_t, 8> block{};
  std::copy(in.begin(), in.end(), block.begin());
  ProcessPacked(block, packed, decrypt);
  std::copy(block.begin(), block.end(), out.begin());
}

void CDesCipher::ProcessPacked(std::array<std::uint8_t, 8>& block, const PackedSchedule& schedule,
                               bool decrypt) const {
  const BlockTables& t = convention_ == Convention::System ? kSystemTables : kStandardTables;
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < 8; ++k) bits |= t.initial[k][block[k]];
  // The low word holds bits 1-32 (L0) and the high word bits 33-64 (R0).
  std::uint32_t left = static_cast<std::uint32_t>(bits);
  std::uint32_t right = static_cast<std::uint32_t>(bits >> 32);

  // Standard DES exchanges the halves after round 16; undoing that is the first step back.
  const bool exchange = convention_ == Convention::StandardDes;
  if (decrypt) {
    if (exchange) std::swap(left, right);
    // Each step undoes one enciphering round: the old right half is the current left, and the old
    // left is the current right XOR f of it.
    for (int round = 15; round >= 0; --round) {
      const std::uint32_t f = RoundFunction(left, schedule[round], t) ^ right;
      right = left;
      left = f;
    }
  } else {
    for (int round = 0; round < 16; ++round) {
      const std::uint32_t f = RoundFunction(right, schedule[round], t) ^ left;
      left = right;
      right = f;
    }
    if (exchange) std::swap(left, right);
  }

  // The preoutput rejoined with the left half low, mirroring how the halves were split.
  bits = left | (std::uint64_t(right) << 32);
  std::uint64_t result = 0;
  for (std::size_t k = 0; k < 8; ++k) result |= t.final[k][(bits >> (8 * k)) & 0xFF];
  for (std::size_t k = 0; k < 8; ++k) block[k] = static_cast<std::uint8_t>(result >> (8 * k));
}

bool CDesCipher::SetKey(std::span<const std::uint8_t> key) {
  // Cleared first so that bytes of an earlier, longer key do not remain behind a shorter one.
  key_.fill(0);
  const std::size_t used = std::min<std::size_t>(key.size(), key_.size());
  std::copy_n(key.begin(), used, key_.begin());
  const std::span<const std::uint8_t, 16> buffer(key_);
  BuildSchedule(buffer.first<8>(), schedule1_);
  // Triple DES follows the key's length, not its contents: a 9-byte key gives schedule 2 from byte
  // 9 followed by seven zero bytes.
  triple_ = key.size() > 8;
  if (triple_) {
    BuildSchedule(buffer.last<8>(), schedule2_);
  } else {
    // Cleared for single DES, so SecondSchedule then reads as all-zero subkeys.
    schedule2_ = {};
  }
  packed1_ = Pack(schedule1_);
  packed2_ = Pack(schedule2_);
  return triple_;
}

bool CDesCipher::Process(std::span<std::uint8_t> out, std::span<const std::uint8_t> in,
                         std::span<const std::uint8_t> key, bool decrypt) {
  // Checked before SetKey, so a refused call leaves the previous key and schedules in place.
  if (out.data() == nullptr || in.data() == nullptr || key.data() == nullptr || in.empty() ||
      out.size() < in.size()) {
    return false;
  }
  SetKey(key);
  // With in of 10 bytes and out of 12, RoundedLength gives 16 and written is 12: the second block
  // is 2 input bytes plus 6 zeros, and only its first 4 output bytes are stored.
  const std::size_t written = std::min(out.size(), RoundedLength(in.size()));
  for (std::size_t offset = 0; offset < written; offset += 8) {
    // Read the block before writing it: `in` and `out` may be one buffer.
    std::array<std::uint8_t, 8> block{};
    // offset is a multiple of 8 below RoundedLength(in.size()), so at least one input byte remains
    // here.
    std::copy_n(in.begin() + offset, std::min<std::size_t>(8, in.size() - offset), block.begin());
    if (!triple_) {
      ProcessPacked(block, packed1_, decrypt);
    } else {
      // Deciphering runs decipher, encipher, decipher in the same schedule order, which inverts
      // encipher, decipher, encipher because schedule 1 sits at both ends.
      ProcessPacked(block, packed1_, decrypt);
      ProcessPacked(block, packed2_, !decrypt);
      ProcessPacked(block, packed1_, decrypt);
    }
    std::copy_n(block.begin(), std::min<std::size_t>(8, written - offset), out.begin() + offset);
  }
  return true;
}

int CDesCipher::ProcessWithContainerKey(std::span<const std::uint8_t> in,
                                        std::span<std::uint8_t> out, std::size_t& outLength,
                                        bool decrypt) {
  // The key is fetched on each call, and Process replaces the instance's schedules with it.
  const settings::CipherKey key = settings::ContainerKey();
  if (!Process(out, in, key, decrypt)) {
    outLength = 0;
    return 0;
  }
  outLength = in.size();
  return 1;
}

int CDesCipher::EncryptWithContainerKey(std::span<const std::uint8_t> in,
                                        std::span<std::uint8_t> out, std::size_t& outLength) {
  return ProcessWithContainerKey(in, out, outLength, false);
}

int CDesCipher::DecryptWithContainerKey(std::span<const std::uint8_t> in,
                                        std::span<std::uint8_t> out, std::size_t& outLength) {
  return ProcessWithContainerKey(in, out, outLength, true);
}

int CDesCipher::HexDigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return 0;
}

std::vector<std::uint8_t> CDesCipher::HexToBytes(std::string_view hex) {
  // Integer halving drops an odd last digit; fewer than two digits give no bytes, which Process
  // refuses.
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] =
        static_cast<std::uint8_t>(16 * HexDigitValue(hex[2 * i]) + HexDigitValue(hex[2 * i + 1]));
  }
  return bytes;
}

std::string CDesCipher::BytesToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

int CDesCipher::DecryptHex(std::string_view hex, std::span<char> out, std::size_t& length,
                           std::span<const std::uint8_t> key) {
  std::fill(out.begin(), out.end(), '\0');
  length = 0;
  // Over-long text is refused before decoding, with out already cleared.
  if (hex.size() > kMaxHexDigits) return 0;
  const std::vector<std::uint8_t> bytes = HexToBytes(hex);
  const std::span<std::uint8_t> target(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  // Process refuses out when it is shorter than the decoded bytes.
  if (!Process(target, bytes, key, true)) {
    std::fill(out.begin(), out.end(), '\0');
    return 0;
  }
  // Process wrote whole blocks (as far as they fit); the text ends at the first zero byte.
  length = static_cast<std::size_t>(std::find(out.begin(), out.end(), '\0') - out.begin());
  // Without a zero byte, length equals out.size() and nothing is cleared.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(length), out.end(), '\0');
  return 1;
}

}  // namespace zr
