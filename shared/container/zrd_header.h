// The head of a .zrd: its header with the two codes (enciphered) and its first block of data
// (enciphered), deciphered and checked. The writer stores four zero bytes beside the codes and the
// data is an MPEG program stream, which opens with a pack start code: a file deciphered with
// another key shows neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shared/container/container_cipher.h"
#include "shared/container/container_file.h"
#include "shared/container/container_formats.h"

namespace zr::container {

enum class ZrdError {
  kNone,
  kShortFile,   // shorter than the header
  kNotZrd,      // magic differs
  kCipher,      // the header or the first block could not be deciphered
  kWrongKey,    // the header's zero bytes do not decipher to zero
  kNotMpeg,     // the data does not open with a pack start code
};

const char* DescribeZrdError(ZrdError error);

struct ZrdHead {
  FileKind kind = FileKind::kPlain;  // kZrd1 or kZrd2
  ZrdCodes codes;
  std::uint64_t dataLength = 0;      // file size - 28
  std::size_t headLength = 0;        // bytes of `head` holding the deciphered first block
};

/// Reads and checks the header and deciphers the first block of data into `head`, which holds
/// kZrdHeadLength bytes.
ZrdError ReadZrdHead(const CContainerFile& file, const ContainerKeyBytes& key, ZrdHead& out,
                     std::span<std::uint8_t> head);

}  // namespace zr::container
