// Mending a .zrv container whose movie data lost its chunk identifiers: every chunk that the AVI
// index lists gets back the identifier its index entry names, in place.
#pragma once

#include <filesystem>
#include <string>

#include "shared/container/container_cipher.h"

namespace zr::container {

enum class ZrvRepairResult {
  kRepaired,
  kCannotOpen,      // missing, or not writable
  kShortHeader,     // fewer than 48 bytes
  kNotZrv,          // the magic differs
  kTableCipher,     // the stream table did not decipher
  kNoAvi,           // no position holds the video stream
  kShortAviHeader,  // the block header is cut
  kBadAvi,          // the block header's sizes do not add up
  kShortIndex,      // the packed index is cut
  kBadIndex,        // the packed index does not unpack to the index chunk size
  kWriteFailed,     // an identifier could not be written
};

/// Writes, for each idx1 entry of the container's AVI stream, the entry's four identifier bytes at
/// the place of its chunk's identifier in the stored movie data. Entries with an offset below 4
/// (which would land in the packed index) or whose identifier lies past the movie bytes the file
/// holds are passed over. Nothing is written unless every check before passes.
ZrvRepairResult RepairZrvChunkIds(const std::filesystem::path& path, const ContainerKeyBytes& key = DefaultContainerKey());

/// The row status of a repair result ("解密成功", "文件格式错" ...).
std::u16string RepairStatusText(ZrvRepairResult result);

}  // namespace zr::container
