// The container scrambling cipher: CDesCipher in ECB with an 8-byte container key, over whole
// 8-byte blocks. Every container read and write goes through these two calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zr::container {

using ContainerKeyBytes = std::array<std::uint8_t, 8>;

/// The venue's container key (the ContainerKey setting).
ContainerKeyBytes DefaultContainerKey();

/// Enciphers `length` bytes. `out` must hold the length rounded up to a multiple of 8 (a partial
/// last block is completed with zero bytes). `in` and `out` may be the same buffer.
bool EncipherBlocks(const ContainerKeyBytes& key, const std::uint8_t* in, std::size_t length,
                    std::uint8_t* out);
/// The inverse of EncipherBlocks, with the same buffer rule.
bool DecipherBlocks(const ContainerKeyBytes& key, const std::uint8_t* in, std::size_t length,
                    std::uint8_t* out);

}  // namespace zr::container
