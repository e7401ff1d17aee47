/*
 * Wraps LZO1X-1 compression and safe decompression; compressing uses a per-object work buffer,
 * while decompressing needs none, and both return 1, 0 or -1 codes with the output length written
 * back.
 */
#include "shared/container/lzo_codec.h"

#include <lzo/lzo1x.h>

#include <new>

namespace {

bool LzoReady() {
  // Function-local static, so lzo_init runs once per process and later calls reuse its result.
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

}  // namespace

// A failed nothrow allocation leaves work_ null, which Compress reports as -1.
CLzoCodec::CLzoCodec() : work_(new (std::nothrow) std::uint8_t[LZO1X_1_MEM_COMPRESS]) {}

CLzoCodec::~CLzoCodec() = default;

// For example, 1600 bytes give 1600 + 100 + 67 = 1767.
std::size_t CLzoCodec::MaxPackedSize(std::size_t length) { return length + length / 16 + 64 + 3; }

int CLzoCodec::Compress(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                        std::size_t capacity, std::size_t* outLength) {
  if (outLength) *outLength = 0;
  if (!work_) return -1;
  if (!LzoReady() || !input || !output || !outLength || capacity < MaxPackedSize(length)) return 0;
  lzo_uint packed = 0;
  if (lzo1x_1_compress(input, length, output, &packed, work_.get()) != LZO_E_OK) return 0;
  *outLength = packed;
  return 1;
}

int CLzoCodec::Decompress(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                          std::size_t capacity, std::size_t* outLength) const {
  if (outLength) *outLength = 0;
  if (!LzoReady() || !input || !output || !outLength) return 0;
  // Starting from capacity makes the safe decompressor fail rather than write past output.
  lzo_uint unpacked = capacity;
  if (lzo1x_decompress_safe(input, length, output, &unpacked, nullptr) != LZO_E_OK) return 0;
  *outLength = unpacked;
  return 1;
}
