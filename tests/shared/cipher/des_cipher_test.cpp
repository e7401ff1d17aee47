/*
 * Checks CDesCipher in two conventions. A subclass set to the standard convention must reproduce
 * published known answers both ways. The default convention must differ from those answers, still
 * invert itself, and match, bit for bit, a separate 64-bit reference model built from the same
 * tables. Further tests cover key handling (padding to 8 or 16 bytes, triple mode from a ninth
 * byte, which bit is ignored as parity), codebook behaviour, output bounds, in-place use, and the
 * container-key and hexadecimal-text entry points. Random inputs come from fixed seeds, so any
 * failure reproduces.
 */
#include "shared/cipher/des_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "settings/venue_folder.h"
#include "shared/cipher/des_tables.h"

namespace {

using zr::CDesCipher;
using Bytes = std::vector<std::uint8_t>;

// Parses through HexToBytes, which reads digit pairs and drops an odd last digit, as the
// lenient-digit test below shows.
Bytes Hex(std::string_view digits) { return CDesCipher::HexToBytes(digits); }

// Copies the view's characters as bytes, with no terminating zero.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The same code with the standard bit order, S-box output order and final exchange.
class StandardDes : public CDesCipher {
 public:
  // Selects the standard bit order, S-box output order and final exchange through the base
  // constructor. The tests otherwise use the class unchanged.
  StandardDes() : CDesCipher(Convention::StandardDes) {}
};

// Sizes the output to whole 8-byte blocks because Process writes whole blocks (20 input bytes get
// 24). A failed call is reported through EXPECT, but the zeroed buffer is still returned, so the
// caller's comparison also fails.
Bytes Cipher(CDesCipher& cipher, const Bytes& in, const Bytes& key, bool decrypt) {
  Bytes out(CDesCipher::RoundedLength(in.size()));
  // Uses the key-taking overload, so every call sets its own key, and one cipher object can be
  // reused across different keys.
  EXPECT_TRUE(cipher.Process(out, in, key, decrypt));
  return out;
}

// Each call of the generator gives 32 bits, and the cast keeps the low byte, so the same seed
// always gives the same bytes.
Bytes RandomBytes(std::mt19937& random, std::size_t count) {
  Bytes bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// Each field is hexadecimal text for a key, a plaintext and its expected ciphertext.
struct PublishedVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS 46 worked example, FIPS 81 ECB example ("Now is the time for all "), and known-answer
// tests of NIST SP 800-17 (variable plaintext, variable key, permutation and S-box tables).
constexpr PublishedVector kPublished[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F77206973207468652074696D6520666F7220616C6C20",
     "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "2000000000000000", "2E8653104F3834EA"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
};

TEST(DesStandardConvention, MatchesPublishedVectorsBothWays) {
  // A fresh StandardDes for each vector, so no key state carries from one vector to the next.
  for (const auto& v : kPublished) {
    SCOPED_TRACE(v.key);
    StandardDes des;
    EXPECT_EQ(Cipher(des, Hex(v.plain), Hex(v.key), false), Hex(v.cipher));
    EXPECT_EQ(Cipher(des, Hex(v.cipher), Hex(v.key), true), Hex(v.plain));
  }
}

TEST(DesStandardConvention, TripleKeyIsEncipherDecipherEncipher) {
  // With both halves equal, two-key triple DES collapses to single DES: the published value holds.
  StandardDes des;
  EXPECT_EQ(Cipher(des, Hex("0123456789ABCDEF"), Hex("133457799BBCDFF1133457799BBCDFF1"), false),
            Hex("85E813540F0AB405"));
  EXPECT_EQ(Cipher(des, Hex("85E813540F0AB405"), Hex("133457799BBCDFF1133457799BBCDFF1"), true),
            Hex("0123456789ABCDEF"));

  // With different halves it is E(K1) D(K2) E(K1) of single DES, which the vectors above prove.
  const Bytes k1 = Hex("0123456789ABCDEF");
  const Bytes k2 = Hex("FEDCBA9876543210");
  Bytes key = k1;
  key.insert(key.end(), k2.begin(), k2.end());
  const Bytes plain = Text("Now is the time for all ");
  // Builds the expected value from three single-DES passes with 8-byte keys. The 24-byte plaintext
  // is exactly three blocks, so no padding enters any pass.
  const Bytes expected =
      Cipher(des, Cipher(des, Cipher(des, plain, k1, false), k2, true), k1, false);
  EXPECT_EQ(Cipher(des, plain, key, false), expected);
  EXPECT_EQ(Cipher(des, expected, key, true), plain);
}

// With the same tables, the default convention must produce a different ciphertext for every
// published vector, yet still decipher its own output back to the plaintext.
TEST(DesCipher, DiffersFromStandardDesWithTheSameTables) {
  for (const auto& v : kPublished) {
    SCOPED_TRACE(v.key);
    CDesCipher cipher;
    const Bytes ours = Cipher(cipher, Hex(v.plain), Hex(v.key), false);
    EXPECT_NE(ours, Hex(v.cipher));
    EXPECT_EQ(Cipher(cipher, ours, Hex(v.key), true), Hex(v.plain));
  }
}

// A second, independent reading of the system's conventions over 64-bit integers: with bits
// numbered from the least significant bit of byte 0, bit n of a block is bit n - 1 of its
// little-endian value.
namespace reference {

// Output bit i takes input bit table[i], counted from 1, so the tables can be read in their usual
// 1-based numbering. N is the width of the output.
template <std::size_t N>
std::uint64_t Permute(std::uint64_t bits, const std::array<std::uint8_t, N>& table) {
  std::uint64_t out = 0;
  for (std::size_t i = 0; i < N; ++i) out |= ((bits >> (table[i] - 1)) & 1) << i;
  return out;
}

// The right operand must stay below 28, because the shift by 28 - shift would otherwise be out of
// range. The mask drops the bits that move above bit 27.
std::uint64_t Rotate28(std::uint64_t half, unsigned shift) {
  // Bit n takes the value of bit n + shift: towards the low end of the integer.
  return ((half >> shift) | (half << (28 - shift))) & 0x0FFFFFFF;
}

std::uint64_t Encipher(std::uint64_t key, std::uint64_t block) {
  namespace des = zr::des;
  // The 56 key bits chosen by the first key permutation are split into C (low 28 bits) and D (high
  // 28 bits). Each round rotates both halves, then compresses them into a 48-bit subkey.
  const std::uint64_t cd = Permute(key, des::kKeyChoice1);
  std::uint64_t c = cd & 0x0FFFFFFF;
  std::uint64_t d = cd >> 28;
  std::uint64_t subkeys[16];
  for (int round = 0; round < 16; ++round) {
    c = Rotate28(c, des::kKeyShifts[round]);
    d = Rotate28(d, des::kKeyShifts[round]);
    subkeys[round] = Permute(c | (d << 28), des::kKeyChoice2);
  }
  const std::uint64_t lr = Permute(block, des::kInitialPermutation);
  // After the initial permutation, the left half is the low 32 bits and the right half is the high
  // 32 bits.
  std::uint64_t left = lr & 0xFFFFFFFF;
  std::uint64_t right = lr >> 32;
  for (int round = 0; round < 16; ++round) {
    const std::uint64_t x = Permute(right, des::kExpansion) ^ subkeys[round];
    std::uint64_t s = 0;
    // S-box j reads the six bits starting at bit 6j. The row comes from the first and sixth bits,
    // the column from the middle four. For example, bits 1 to 6 equal to 1,0,1,1,0,0 give row
    // 2*1+0 = 2 and column 8*0+4*1+2*1+0 = 6.
    for (unsigned j = 0; j < 8; ++j) {
      const auto b = [&](unsigned n) { return static_cast<unsigned>((x >> (6 * j + n - 1)) & 1); };
      const unsigned row = 2 * b(1) + b(6);
      const unsigned column = 8 * b(2) + 4 * b(3) + 2 * b(4) + b(5);
      // The 4-bit output of S-box j goes into bits 4j to 4j+3 of the 32-bit result.
      s |= static_cast<std::uint64_t>(des::kSBoxes[j][row][column]) << (4 * j);
    }
    const std::uint64_t f = Permute(s, des::kRoundPermutation);
    const std::uint64_t next = left ^ f;
    left = right;
    right = next;
  }
  // After the last round, left holds the previous right half and right holds the new value. They
  // are joined in that order, without the final exchange of standard DES.
  return Permute(left | (right << 32), des::kFinalPermutation);
}

// Little-endian: byte 0 becomes the low eight bits. Reads exactly eight bytes, so the caller must
// supply at least eight.
std::uint64_t Load(const Bytes& bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[static_cast<std::size_t>(i)];
  return value;
}

}  // namespace reference

// Compares 64 random key and block pairs. ProcessBlock uses the first schedule, which SetKey
// builds from the 8-byte key.
TEST(DesCipher, FollowsTheSystemBitOrderSBoxOrderAndUnexchangedHalves) {
  std::mt19937 random(1102);
  for (int trial = 0; trial < 64; ++trial) {
    const Bytes key = RandomBytes(random, 8);
    const Bytes block = RandomBytes(random, 8);
    CDesCipher cipher;
    cipher.SetKey(key);
    std::array<std::uint8_t, 8> out{};
    cipher.ProcessBlock(out, std::span<const std::uint8_t, 8>(block.data(), 8),
                        cipher.FirstSchedule(), false);
    EXPECT_EQ(reference::Load(Bytes(out.begin(), out.end())),
              reference::Encipher(reference::Load(key), reference::Load(block)));
  }
}

// Flipping 0x80 in any key byte leaves the default cipher's output unchanged, while flipping 0x01
// changes it. The standard convention shows the reverse.
TEST(DesCipher, IgnoresTheParityPositionOfItsOwnBitOrder) {
  // PC-1 drops bits 8, 16 ... 64: the most significant bit of each key byte in the system's
  // order, the least significant in the standard order.
  const Bytes key = Hex("3B5A1C7E92D4F608");
  const Bytes plain = Text("ZRD001\0\0");
  const auto flipped = [&](std::uint8_t mask, std::size_t byte) {
    Bytes k = key;
    k[byte] ^= mask;
    return k;
  };
  for (std::size_t byte = 0; byte < 8; ++byte) {
    SCOPED_TRACE(byte);
    CDesCipher ours;
    StandardDes standard;
    EXPECT_EQ(Cipher(ours, plain, flipped(0x80, byte), false), Cipher(ours, plain, key, false));
    EXPECT_NE(Cipher(ours, plain, flipped(0x01, byte), false), Cipher(ours, plain, key, false));
    EXPECT_EQ(Cipher(standard, plain, flipped(0x01, byte), false),
              Cipher(standard, plain, key, false));
    EXPECT_NE(Cipher(standard, plain, flipped(0x80, byte), false),
              Cipher(standard, plain, key, false));
  }
}

// Covers key lengths 1 to 20 and data lengths from one byte to several partial blocks. Triple mode
// must start exactly past 8 key bytes, and deciphering must return the data zero-padded to whole
// blocks (1001 becomes 1008).
TEST(DesCipher, DecipheringInvertsEncipheringForEveryKeyLength) {
  std::mt19937 random(20);
  for (std::size_t keyLength = 1; keyLength <= 20; ++keyLength) {
    for (const std::size_t length : {1u, 7u, 8u, 20u, 64u, 1001u}) {
      SCOPED_TRACE(testing::Message() << "key " << keyLength << " data " << length);
      const Bytes key = RandomBytes(random, keyLength);
      Bytes data = RandomBytes(random, length);
      CDesCipher cipher;
      const Bytes enciphered = Cipher(cipher, data, key, false);
      EXPECT_EQ(cipher.IsTriple(), keyLength > 8);
      data.resize(CDesCipher::RoundedLength(length), 0);  // the partial block was zero-filled
      EXPECT_NE(enciphered, data);
      EXPECT_EQ(Cipher(cipher, enciphered, key, true), data);
    }
  }
}

// Each schedule must be invertible on its own, because triple mode enciphers and deciphers with
// both schedules.
TEST(DesCipher, ProcessBlockDecipherInvertsEncipherWithEitherSchedule) {
  std::mt19937 random(8);
  for (int trial = 0; trial < 16; ++trial) {
    CDesCipher cipher;
    cipher.SetKey(RandomBytes(random, 16));
    const Bytes block = RandomBytes(random, 8);
    for (const auto* schedule : {&cipher.FirstSchedule(), &cipher.SecondSchedule()}) {
      std::array<std::uint8_t, 8> there{};
      std::array<std::uint8_t, 8> back{};
      cipher.ProcessBlock(there, std::span<const std::uint8_t, 8>(block.data(), 8), *schedule,
                          false);
      cipher.ProcessBlock(back, there, *schedule, true);
      EXPECT_EQ(Bytes(back.begin(), back.end()), block);
    }
  }
}

// Shorter keys act as if zero-padded: 1 to 7 bytes up to 8, and 9 to 15 bytes up to 16. Bytes past
// the sixteenth are ignored, so a 17- or 20-byte key equals its 16-byte prefix.
TEST(DesCipher, PadsShortKeysAndUsesAtMostSixteenBytes) {
  const Bytes plain = Text("first block, second block!");
  const Bytes key20 = Text("0123456789abcdefWXYZ");
  const auto prefix = [&](std::size_t n) { return Bytes(key20.begin(), key20.begin() + n); };
  const auto padded = [&](std::size_t n, std::size_t to) {
    Bytes k = prefix(n);
    k.resize(to, 0);
    return k;
  };
  CDesCipher cipher;
  for (std::size_t n = 1; n < 8; ++n) {
    EXPECT_EQ(Cipher(cipher, plain, prefix(n), false), Cipher(cipher, plain, padded(n, 8), false))
        << n;
  }
  for (std::size_t n = 9; n < 16; ++n) {
    EXPECT_EQ(Cipher(cipher, plain, prefix(n), false), Cipher(cipher, plain, padded(n, 16), false))
        << n;
  }
  EXPECT_EQ(Cipher(cipher, plain, key20, false), Cipher(cipher, plain, prefix(16), false));
  EXPECT_EQ(Cipher(cipher, plain, prefix(17), false), Cipher(cipher, plain, prefix(16), false));

  // A ninth byte selects triple DES even when it is zero; with equal halves triple is single.
  EXPECT_NE(Cipher(cipher, plain, padded(8, 9), false), Cipher(cipher, plain, prefix(8), false));
  Bytes doubled = prefix(8);
  doubled.insert(doubled.end(), doubled.begin(), doubled.end());
  EXPECT_EQ(Cipher(cipher, plain, doubled, false), Cipher(cipher, plain, prefix(8), false));

  // SetKey answers false for the 8-byte key and true for the 9-byte keys that follow.
  EXPECT_FALSE(cipher.SetKey(prefix(8)));
  EXPECT_TRUE(cipher.SetKey(padded(8, 9)));
  CDesCipher zeroKey;
  zeroKey.SetKey(Bytes(8, 0));
  // The second schedule of eight bytes plus one zero byte equals the first schedule of eight zero
  // bytes. The second half is therefore bytes 9 onward, zero-padded to eight.
  EXPECT_EQ(cipher.SecondSchedule(), zeroKey.FirstSchedule());
  EXPECT_TRUE(cipher.SetKey(prefix(9)));
  CDesCipher ninthByte;
  ninthByte.SetKey(padded(9, 16));
  // A 9-byte key and the same key zero-padded to 16 bytes give the same second schedule.
  EXPECT_EQ(cipher.SecondSchedule(), ninthByte.SecondSchedule());
  EXPECT_NE(cipher.SecondSchedule(), zeroKey.FirstSchedule());
}

// Electronic codebook: two equal plaintext blocks give equal ciphertext blocks. Changing byte 12
// alters only the second block.
TEST(DesCipher, IsElectronicCodebook) {
  const Bytes key = Text("ecb-key!");
  Bytes data = Text("samesamesamesame");
  CDesCipher cipher;
  Bytes out = Cipher(cipher, data, key, false);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, out.begin() + 8));
  data[12] ^= 1;
  const Bytes changed = Cipher(cipher, data, key, false);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8, changed.begin()));
  EXPECT_FALSE(std::equal(out.begin() + 8, out.end(), changed.begin() + 8));
}

// Output bounds: whole blocks when they fit, never past the caller's buffer.
struct BoundsCase {
  const char* name;
  std::size_t inLength;
  std::size_t outSize;
  bool ok;
  std::size_t written;
};

TEST(DesCipher, WritesWholeBlocksButNeverPastTheOutBuffer) {
  // RoundedLength(20) is 24. A 20-byte out buffer receives only 20 bytes and the call succeeds.
  // Nineteen bytes is less than the input, so the call is refused with nothing written. Empty
  // input is refused.
  const BoundsCase cases[] = {
      {"20 bytes into room for 24", 20, 24, true, 24},
      {"20 bytes into a larger buffer", 20, 40, true, 24},
      {"20 bytes in place-sized buffer", 20, 20, true, 20},
      {"out shorter than in", 20, 19, false, 0},
      {"one byte", 1, 8, true, 8},
      {"empty input", 0, 8, false, 0},
  };
  const Bytes key = Text("boundkey");
  std::mt19937 random(24);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = RandomBytes(random, c.inLength);
    // The reference output covers whole blocks. Each case compares only its first `written` bytes
    // against it.
    Bytes full(CDesCipher::RoundedLength(c.inLength), 0);
    CDesCipher cipher;
    // The reference is computed only for non-empty input, which Process refuses anyway.
    if (c.inLength > 0) cipher.Process(full, in, key, false);

    constexpr std::uint8_t kGuard = 0xA5;
    // Sixteen guard bytes past the out span catch any write beyond the caller's buffer.
    Bytes buffer(c.outSize + 16, kGuard);
    const std::span<std::uint8_t> out(buffer.data(), c.outSize);
    EXPECT_EQ(cipher.Process(out, in, key, false), c.ok);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.written, full.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + c.written, buffer.end(),
                            [](std::uint8_t b) { return b == kGuard; }));
  }
}

TEST(DesCipher, RefusesNullBuffersAndKey) {
  const Bytes in = Text("12345678");
  const Bytes key = Text("k");
  Bytes out(8, 0xEE);
  CDesCipher cipher;
  // Each empty span is refused on its own. The final check shows that a refusal leaves out
  // untouched.
  EXPECT_FALSE(cipher.Process({}, in, key, false));
  EXPECT_FALSE(cipher.Process(out, {}, key, false));
  EXPECT_FALSE(cipher.Process(out, in, {}, false));
  EXPECT_EQ(out, Bytes(8, 0xEE));
}

TEST(DesCipher, WorksInPlace) {
  // A 16-byte key selects triple mode. The 24-byte data is exactly three blocks, so in-place
  // processing needs no room for padding.
  const Bytes key = Text("0123456789ABCDEF");
  Bytes data = Text("in place, twenty-four b!");
  const Bytes original = data;
  CDesCipher cipher;
  const Bytes expected = Cipher(cipher, data, key, false);
  ASSERT_TRUE(cipher.Process(data, data, key, false));
  EXPECT_EQ(data, expected);
  ASSERT_TRUE(cipher.Process(data, data, key, true));
  EXPECT_EQ(data, original);
}

TEST(DesCipher, ContainerKeyComesFromTheVenueSettings) {
  zr::testing::ScopedVenueFolder venue("container_key");
  // Writes the settings file that supplies the container key. The expected ciphertext below is
  // computed directly from that key text.
  venue.Write("ZR.ini", "[Cipher]\r\nContainerKey=Tst#Key9\r\n");
  // The shape of a .zrd header: filler, two 4-byte codes, zero bytes.
  const Bytes header = {'f',  'i',  'l', 'l', 0x00, 0x00, 0x01, 0xBA, 0x00, 0x00,
                        0x01, 0xB3, 0,   0,   0,    0,    0,    0,    0,    0};

  CDesCipher cipher;
  Bytes enciphered(24, 0);
  std::size_t length = 99;
  ASSERT_EQ(cipher.EncryptWithContainerKey(header, enciphered, length), 1);
  // The decrypt call below reports 24, the length of its enciphered input, so the zero-padded tail
  // is counted on the way back.
  EXPECT_EQ(length, 20u);  // the given length, not the 24 bytes written
  EXPECT_EQ(enciphered, Cipher(cipher, header, Text("Tst#Key9"), false));

  Bytes back(24, 0);
  ASSERT_EQ(cipher.DecryptWithContainerKey(enciphered, back, length), 1);
  EXPECT_EQ(length, 24u);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), back.begin()));

  // Empty input fails and resets length to 0.
  EXPECT_EQ(cipher.EncryptWithContainerKey({}, enciphered, length), 0);
  EXPECT_EQ(length, 0u);
  length = 5;
  Bytes tooSmall(10, 0);
  // Twenty header bytes cannot fit into ten, so the call fails. The buffer stays all zero and
  // length is reset.
  EXPECT_EQ(cipher.DecryptWithContainerKey(header, tooSmall, length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(tooSmall, Bytes(10, 0));
}

// DecryptHex: the hexadecimal text of `plain` enciphered with `key`.
std::string EncipheredHex(const Bytes& plain, const Bytes& key) {
  CDesCipher cipher;
  return CDesCipher::BytesToHex(Cipher(cipher, plain, key, false));
}

// The result ends at the first zero byte, and length excludes that zero. Every later byte of out
// is cleared. For example, "secret" is padded to 8 bytes and gives length 6, with bytes 6 to 63
// set to zero.
TEST(DesCipherHex, DecipheredTextStopsAtTheFirstZeroAndTheRestIsCleared) {
  const Bytes key = Text("Pw4Key!x");
  struct Case {
    const char* name;
    Bytes plain;
    std::string expected;
  };
  const Case cases[] = {
      {"short password", Text("secret"), "secret"},
      {"two full blocks", Text("sixteen chars!!!"), "sixteen chars!!!"},
      {"zero inside", Text(std::string("ab\0cdefgh", 9)), "ab"},
      {"starts with zero", Bytes(8, 0), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out(64, 'x');
    std::size_t length = 0;
    CDesCipher cipher;
    ASSERT_EQ(cipher.DecryptHex(EncipheredHex(c.plain, key), out, length, key), 1);
    EXPECT_EQ(length, c.expected.size());
    EXPECT_EQ(out.substr(0, length), c.expected);
    EXPECT_EQ(out.find_first_not_of('\0', length), std::string::npos);
  }
}

TEST(DesCipherHex, ReadsDigitsLeniently) {
  const Bytes key = Text("Pw4Key!x");
  std::string hex = EncipheredHex(Text("lenient"), key);
  const auto decipher = [&](const std::string& text) {
    std::string out(32, '\0');
    std::size_t length = 0;
    CDesCipher cipher;
    EXPECT_EQ(cipher.DecryptHex(text, out, length, key), 1);
    return out;
  };
  const std::string expected = decipher(hex);
  EXPECT_EQ(expected.substr(0, 7), "lenient");
  std::string lower = hex;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  EXPECT_EQ(decipher(lower), expected);
  // One appended digit makes the count odd, so the extra digit is dropped and the decoded bytes do
  // not change.
  EXPECT_EQ(decipher(hex + "F"), expected);  // an odd last digit is ignored

  // Characters that are not digits count as zero.
  EXPECT_EQ(decipher("zz00GG00000000-0"), decipher("0000000000000000"));
  // "0aFf7" gives two bytes, and the odd last digit is dropped. In "g1x" the g counts as zero, so
  // the pair "g1" gives 0x01, and x is dropped.
  EXPECT_EQ(CDesCipher::HexToBytes("0aFf7"), (Bytes{0x0A, 0xFF}));
  EXPECT_EQ(CDesCipher::HexToBytes("g1x"), (Bytes{0x01}));
  EXPECT_EQ(CDesCipher::BytesToHex(Bytes{0x00, 0x9C, 0xFF}), "009CFF");
}

// Every failure sets length to 0 and zeroes the whole out span. The eight guard bytes after the
// span must stay '#'.
TEST(DesCipherHex, FailsWithAClearedBufferAndStaysInsideIt) {
  const Bytes key = Text("Pw4Key!x");
  const std::string twoBlocks = EncipheredHex(Text("sixteen chars!!!"), key);
  struct Case {
    const char* name;
    std::string hex;
    std::size_t outSize;
    bool nullKey;
  };
  const Case cases[] = {
      {"null key", twoBlocks, 64, true},
      {"no whole byte", "A", 64, false},
      {"empty text", "", 64, false},
      {"more than the work area", std::string(CDesCipher::kMaxHexDigits + 2, '1'), 2048, false},
      {"out smaller than the bytes", twoBlocks, 15, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer(c.outSize + 8, '#');
    std::size_t length = 77;
    CDesCipher cipher;
    const std::span<const std::uint8_t> usedKey =
        c.nullKey ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(key);
    EXPECT_EQ(cipher.DecryptHex(c.hex, std::span<char>(buffer.data(), c.outSize), length, usedKey),
              0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer.substr(0, c.outSize), std::string(c.outSize, '\0'));
    EXPECT_EQ(buffer.substr(c.outSize), std::string(8, '#'));
  }
}

TEST(DesCipherHex, AcceptsTheLongestTextAndFillsAnExactBuffer) {
  const Bytes key = Text("Pw4Key!x");
  std::size_t length = 0;
  CDesCipher cipher;
  std::string big(1024, '\0');
  // Exactly kMaxHexDigits digits is accepted, so the limit is inclusive.
  EXPECT_EQ(cipher.DecryptHex(std::string(CDesCipher::kMaxHexDigits, '7'), big, length, key), 1);

  // Sixteen bytes without a zero fill a 16-byte buffer; nothing beyond it is touched.
  std::string buffer(16 + 4, '#');
  ASSERT_EQ(cipher.DecryptHex(EncipheredHex(Text("sixteen chars!!!"), key),
                              std::span<char>(buffer.data(), 16), length, key),
            1);
  EXPECT_EQ(length, 16u);
  // The text fills all 16 bytes and no terminating zero is written, so the four guard characters
  // after the span stay unchanged.
  EXPECT_EQ(buffer, "sixteen chars!!!####");
}

}  // namespace
