/*
 * Reads the header and first data block of a .zrd, deciphers both with the container key, and
 * checks them in order: length, magic, the zero bytes beside the codes, then the MPEG pack start
 * code. ReadZrdHead resets `out` first, so after an error it holds only the fields set before the
 * check that failed.
 */
#include "shared/container/zrd_header.h"

#include <cstring>

namespace zr::container {

namespace {

constexpr std::uint8_t kPackStartCode[4] = {0x00, 0x00, 0x01, 0xBA};

// Deciphers the whole 8-byte blocks of a head in place; a cut last block stays as stored.
bool DecipherHead(const ContainerKeyBytes& key, std::uint8_t* data, std::size_t length) {
  // Rounds down to whole 8-byte blocks, as the writer enciphers them. A 20-byte head deciphers 16
  // bytes and keeps its last 4 as stored. A head with no whole block succeeds without calling the
  // cipher.
  const std::size_t whole = length / 8 * 8;
  return whole == 0 || DecipherBlocks(key, data, whole, data);
}

}  // namespace

const char* DescribeZrdError(ZrdError error) {
  switch (error) {
    case ZrdError::kNone: return "ok";
    case ZrdError::kShortFile: return "shorter than the .zrd header";
    case ZrdError::kNotZrd: return "not a ZRD001 or ZRD002 file";
    case ZrdError::kCipher: return "header cannot be deciphered";
    case ZrdError::kWrongKey: return "header does not decipher with this container key";
    case ZrdError::kNotMpeg: return "data does not begin with an MPEG pack";
  }
  return "unknown";
}

ZrdError ReadZrdHead(const CContainerFile& file, const ContainerKeyBytes& key, ZrdHead& out,
                     std::span<std::uint8_t> head) {
  out = ZrdHead{};
  std::uint8_t header[kZrdHeaderSize];
  if (file.ReadAt(0, header, sizeof header) != std::int64_t(sizeof header)) return ZrdError::kShortFile;
  out.kind = ClassifyMagic(header);
  if (out.kind != FileKind::kZrd1 && out.kind != FileKind::kZrd2) return ZrdError::kNotZrd;
  // Three blocks; the four bytes the file does not hold are taken as zero.
  std::uint8_t plain[24] = {};
  std::memcpy(plain, header + 8, kZrdHeaderCodesSize);
  if (!DecipherBlocks(key, plain, sizeof plain, plain)) return ZrdError::kCipher;
  // Bytes 12-15 of the deciphered block are the zero bytes the writer stores beside the codes. Any
  // other value means the file was enciphered with another key.
  if (LoadLe32(plain + 12) != 0) return ZrdError::kWrongKey;
  out.codes = ZrdCodes::Parse(plain);
  const std::int64_t size = file.Size();
  if (size < std::int64_t(kZrdHeaderSize)) return ZrdError::kShortFile;
  // The data length counts every byte after the header, including the first block read below.
  out.dataLength = std::uint64_t(size) - kZrdHeaderSize;

  // At most kZrdHeadLength bytes are read, so a file with less data gives a shorter head. An empty
  // read passes this point and fails the pack check below.
  const std::int64_t got = file.ReadAt(kZrdHeaderSize, head.data(), std::min(head.size(), kZrdHeadLength));
  if (got < 0) return ZrdError::kShortFile;
  if (!DecipherHead(key, head.data(), std::size_t(got))) return ZrdError::kCipher;
  out.headLength = std::size_t(got);
  if (out.headLength < sizeof kPackStartCode || std::memcmp(head.data(), kPackStartCode, 4) != 0)
    return ZrdError::kNotMpeg;
  return ZrdError::kNone;
}

}  // namespace zr::container
