/*
 * Wraps CDesCipher for the container calls: EncipherBlocks and DecipherBlocks both go through Run,
 * differing only in the decrypt flag, and DefaultContainerKey reads the key from settings.
 */
#include "shared/container/container_cipher.h"

#include "shared/cipher/des_cipher.h"
#include "shared/settings/venue_settings.h"

namespace zr::container {

namespace {

bool Run(const ContainerKeyBytes& key, const std::uint8_t* in, std::size_t length, std::uint8_t* out,
         bool decrypt) {
  // Null buffers or zero length fail before any cipher work.
  if (!in || !out || length == 0) return false;
  CDesCipher cipher;
  // The output span is RoundedLength(length) long, so out must hold that many bytes, not just
  // length.
  return cipher.Process({out, CDesCipher::RoundedLength(length)}, {in, length}, key, decrypt);
}

}  // namespace

ContainerKeyBytes DefaultContainerKey() { return settings::ContainerKey(); }

bool EncipherBlocks(const ContainerKeyBytes& key, const std::uint8_t* in, std::size_t length,
                    std::uint8_t* out) {
  return Run(key, in, length, out, false);
}

bool DecipherBlocks(const ContainerKeyBytes& key, const std::uint8_t* in, std::size_t length,
                    std::uint8_t* out) {
  return Run(key, in, length, out, true);
}

}  // namespace zr::container
