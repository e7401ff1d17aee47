// The system's block cipher: DES with the published tables, but with bits numbered least
// significant first within each byte, S-box outputs written least significant bit first and no
// exchange of the halves after round 16. Song containers and the stored database password are
// enciphered with it, so it must stay bit for bit as it is; it is not interchangeable with a DES
// library. ECB over whole 8-byte blocks; keys longer than 8 bytes select two-key triple DES
// (encipher, decipher, encipher).
//
// An instance is cheap and meant for one task; it keeps its key schedules, so one instance is used
// by one thread at a time, while separate instances share nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class CDesCipher {
 public:
  /// Sixteen 48-bit subkeys, one bit per byte.
  using Schedule = std::array<std::array<std::uint8_t, 48>, 16>;

  /// Longest hexadecimal text DecryptHex takes (its work area is 1024 bytes with a terminator).
  static constexpr std::size_t kMaxHexDigits = 2046;

  CDesCipher() = default;
  virtual ~CDesCipher() = default;

  /// Enciphers (or with `decrypt` deciphers) `in` into `out` block by block with `key`.
  /// Keys of 1-8 bytes give single DES, 9-16 bytes two-key triple DES; shorter keys are padded with
  /// zero bytes, bytes past 16 are not used. A partial last block is completed with zero bytes and
  /// `out` receives whole blocks, so give it RoundedLength(in.size()) bytes; a shorter `out` (at
  /// least in.size()) gets the leading bytes of the last block only. `in` and `out` may be the same
  /// buffer. False, with nothing written, when `in`, `out` or `key` is null, `in` is empty or `out`
  /// is shorter than `in`.
  bool Process(std::span<std::uint8_t> out, std::span<const std::uint8_t> in,
               std::span<const std::uint8_t> key, bool decrypt);

  /// Builds the schedules from `key` (padded with zero bytes to 16, bytes past 16 ignored): the
  /// first from bytes 1-8, the second from bytes 9-16 when the key is 9 bytes or longer. Returns
  /// whether triple DES is selected.
  bool SetKey(std::span<const std::uint8_t> key);

  /// One block with one schedule.
  void ProcessBlock(std::span<std::uint8_t, 8> out, std::span<const std::uint8_t, 8> in,
                    const Schedule& schedule, bool decrypt) const;

  /// Process with the venue's container key (8 bytes). 1 with `outLength` = in.size() (not the
  /// rounded length: callers rely on it); 0 with `outLength` = 0 on failure.
  int EncryptWithContainerKey(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                              std::size_t& outLength);
  int DecryptWithContainerKey(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                              std::size_t& outLength);

  /// Deciphers hexadecimal text (an odd last digit is ignored, other characters count as 0) into
  /// `out` as a zero-terminated narrow text. 1 with `length` = the text's length (up to the first
  /// zero byte, at most out.size()) and the rest of `out` cleared; 0 with all of `out` cleared and
  /// `length` = 0 when the text is longer than kMaxHexDigits, holds no whole byte, the key is null
  /// or `out` cannot hold the deciphered bytes.
  int DecryptHex(std::string_view hex, std::span<char> out, std::size_t& length,
                 std::span<const std::uint8_t> key);

  /// The bytes of a hexadecimal text, two digits each; an odd last digit is ignored.
  static std::vector<std::uint8_t> HexToBytes(std::string_view hex);
  /// 0-9 for "0".."9", 10-15 for "A".."F" and "a".."f", 0 for every other character.
  static int HexDigitValue(char digit);
  /// Upper-case hexadecimal text of `bytes`, two digits each (the form DecryptHex reads).
  static std::string BytesToHex(std::span<const std::uint8_t> bytes);

  /// The length `length` bytes occupy once rounded up to whole blocks.
  static constexpr std::size_t RoundedLength(std::size_t length) { return (length + 7) / 8 * 8; }

  /// The schedules SetKey built last.
  const Schedule& FirstSchedule() const { return schedule1_; }
  const Schedule& SecondSchedule() const { return schedule2_; }
  bool IsTriple() const { return triple_; }

 protected:
  /// Tests check the tables against published DES vectors by running the same code with the
  /// standard conventions; nothing else may use them.
  enum class Convention { System, StandardDes };
  explicit CDesCipher(Convention convention) : convention_(convention) {}

 private:
  /// The subkeys as 48-bit values (bit i = subkey bit i + 1), the form the rounds use.
  using PackedSchedule = std::array<std::uint64_t, 16>;

  void BuildSchedule(std::span<const std::uint8_t, 8> key, Schedule& schedule) const;
  static PackedSchedule Pack(const Schedule& schedule);
  void ProcessPacked(std::array<std::uint8_t, 8>& block, const PackedSchedule& schedule,
                     bool decrypt) const;
  unsigned BitShift(std::size_t bitIndex) const;
  int ProcessWithContainerKey(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                              std::size_t& outLength, bool decrypt);

  Convention convention_ = Convention::System;
  std::array<std::uint8_t, 16> key_{};
  Schedule schedule1_{};
  Schedule schedule2_{};
  PackedSchedule packed1_{};
  PackedSchedule packed2_{};
  bool triple_ = false;
};

}  // namespace zr
