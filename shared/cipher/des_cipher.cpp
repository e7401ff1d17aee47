#include "shared/cipher/des_cipher.h"

#include <algorithm>

#include "shared/cipher/des_tables.h"
#include "shared/settings/venue_settings.h"

namespace zr {
namespace {

// The bits of `in` that `table` names (1-based bit numbers), in table order.
template <std::size_t N, std::size_t M>
std::array<std::uint8_t, N> Permute(const std::array<std::uint8_t, M>& in,
                                    const std::array<std::uint8_t, N>& table) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = in[table[i] - 1];
  return out;
}

template <std::size_t N>
void RotateLeft(std::uint8_t* bits, unsigned count) {
  std::rotate(bits, bits + count, bits + N);
}

}  // namespace

unsigned CDesCipher::BitShift(std::size_t bitIndex) const {
  const unsigned inByte = static_cast<unsigned>(bitIndex % 8);
  return convention_ == Convention::System ? inByte : 7 - inByte;
}

void CDesCipher::BuildSchedule(std::span<const std::uint8_t, 8> key, Schedule& schedule) const {
  std::array<std::uint8_t, 64> bits{};
  for (std::size_t i = 0; i < 64; ++i) bits[i] = (key[i / 8] >> BitShift(i)) & 1;
  std::array<std::uint8_t, 56> cd = Permute(bits, des::kKeyChoice1);
  for (std::size_t round = 0; round < 16; ++round) {
    RotateLeft<28>(cd.data(), des::kKeyShifts[round]);
    RotateLeft<28>(cd.data() + 28, des::kKeyShifts[round]);
    schedule[round] = Permute(cd, des::kKeyChoice2);
  }
}

CDesCipher::Bits32 CDesCipher::RoundFunction(const Bits32& right,
                                             const std::array<std::uint8_t, 48>& subkey) const {
  std::array<std::uint8_t, 48> x = Permute(right, des::kExpansion);
  for (std::size_t i = 0; i < 48; ++i) x[i] ^= subkey[i];
  Bits32 s{};
  for (std::size_t j = 0; j < 8; ++j) {
    const std::uint8_t* b = &x[6 * j];
    const unsigned row = 2 * b[0] + b[5];
    const unsigned column = 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
    const unsigned entry = des::kSBoxes[j][row][column];
    for (unsigned k = 0; k < 4; ++k) {
      // The system writes the entry's bit 0 first; the standard writes its bit 3 first.
      const unsigned bit = convention_ == Convention::System ? k : 3 - k;
      s[4 * j + k] = (entry >> bit) & 1;
    }
  }
  return Permute(s, des::kRoundPermutation);
}

void CDesCipher::ProcessBlock(std::span<std::uint8_t, 8> out, std::span<const std::uint8_t, 8> in,
                              const Schedule& schedule, bool decrypt) const {
  std::array<std::uint8_t, 64> bits{};
  for (std::size_t i = 0; i < 64; ++i) bits[i] = (in[i / 8] >> BitShift(i)) & 1;
  bits = Permute(bits, des::kInitialPermutation);
  Bits32 left{};
  Bits32 right{};
  std::copy_n(bits.begin(), 32, left.begin());
  std::copy_n(bits.begin() + 32, 32, right.begin());

  // Standard DES exchanges the halves after round 16; undoing that is the first step back.
  const bool exchange = convention_ == Convention::StandardDes;
  if (decrypt) {
    if (exchange) std::swap(left, right);
    for (int round = 15; round >= 0; --round) {
      Bits32 f = RoundFunction(left, schedule[round]);
      for (std::size_t i = 0; i < 32; ++i) f[i] ^= right[i];
      right = left;
      left = f;
    }
  } else {
    for (int round = 0; round < 16; ++round) {
      Bits32 f = RoundFunction(right, schedule[round]);
      for (std::size_t i = 0; i < 32; ++i) f[i] ^= left[i];
      left = right;
      right = f;
    }
    if (exchange) std::swap(left, right);
  }

  std::copy(left.begin(), left.end(), bits.begin());
  std::copy(right.begin(), right.end(), bits.begin() + 32);
  bits = Permute(bits, des::kFinalPermutation);
  std::fill(out.begin(), out.end(), 0);
  for (std::size_t i = 0; i < 64; ++i) {
    out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (bits[i] << BitShift(i)));
  }
}

bool CDesCipher::SetKey(std::span<const std::uint8_t> key) {
  key_.fill(0);
  const std::size_t used = std::min<std::size_t>(key.size(), key_.size());
  std::copy_n(key.begin(), used, key_.begin());
  const std::span<const std::uint8_t, 16> buffer(key_);
  BuildSchedule(buffer.first<8>(), schedule1_);
  triple_ = key.size() > 8;
  if (triple_) {
    BuildSchedule(buffer.last<8>(), schedule2_);
  } else {
    schedule2_ = {};
  }
  return triple_;
}

bool CDesCipher::Process(std::span<std::uint8_t> out, std::span<const std::uint8_t> in,
                         std::span<const std::uint8_t> key, bool decrypt) {
  if (out.data() == nullptr || in.data() == nullptr || key.data() == nullptr || in.empty() ||
      out.size() < in.size()) {
    return false;
  }
  SetKey(key);
  const std::size_t written = std::min(out.size(), RoundedLength(in.size()));
  for (std::size_t offset = 0; offset < written; offset += 8) {
    // Read the block before writing it: `in` and `out` may be one buffer.
    std::array<std::uint8_t, 8> block{};
    std::copy_n(in.begin() + offset, std::min<std::size_t>(8, in.size() - offset), block.begin());
    if (!triple_) {
      ProcessBlock(block, block, schedule1_, decrypt);
    } else {
      ProcessBlock(block, block, schedule1_, decrypt);
      ProcessBlock(block, block, schedule2_, !decrypt);
      ProcessBlock(block, block, schedule1_, decrypt);
    }
    std::copy_n(block.begin(), std::min<std::size_t>(8, written - offset), out.begin() + offset);
  }
  return true;
}

int CDesCipher::ProcessWithContainerKey(std::span<const std::uint8_t> in,
                                        std::span<std::uint8_t> out, std::size_t& outLength,
                                        bool decrypt) {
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
  if (hex.size() > kMaxHexDigits) return 0;
  const std::vector<std::uint8_t> bytes = HexToBytes(hex);
  const std::span<std::uint8_t> target(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  if (!Process(target, bytes, key, true)) {
    std::fill(out.begin(), out.end(), '\0');
    return 0;
  }
  // Process wrote whole blocks (as far as they fit); the text ends at the first zero byte.
  length = static_cast<std::size_t>(std::find(out.begin(), out.end(), '\0') - out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(length), out.end(), '\0');
  return 1;
}

}  // namespace zr
