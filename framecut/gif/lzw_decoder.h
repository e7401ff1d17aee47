// The GIF variant of LZW: variable-length codes packed from the least significant bit, spread over
// data sub-blocks (a length byte, then that many bytes; a length of 0 ends the data).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "framecut/gif/gif_input.h"

namespace zr::framecut {

class cLzwDecoder {
 public:
  static constexpr int kMaxCodes = 4096;
  // Last index of the decode stack: room for the longest string a full table can hold.
  static constexpr int kStackLast = kMaxCodes;

  /// Decodes the image data that follows the minimum code size `min_code_size` in `input` into
  /// `bits`, whose first `pixels` entries are the image (any further entry only takes an overrun
  /// of one pixel). Stops at the end code, at the end of the data or when the image is full.
  /// `progress` (may be empty) is called with the row reached, every 10 rows of `width` pixels.
  void Expand(cGifInput& input, int min_code_size, std::vector<std::uint8_t>& bits,
              std::size_t pixels, int width, const std::function<void(int)>& progress);

  /// True once the zero-length sub-block that ends the image data has been read.
  bool DataEnded() const { return data_ended_; }
  /// Data bytes of the current sub-block not yet read.
  int BytesLeftInSubBlock() const { return block_left_; }

 private:
  int ReadCode(cGifInput& input);
  int ReadSubBlockByte(cGifInput& input);
  int DecodeString(int index, int code);

  int clear_code_ = 0;
  int end_code_ = 0;
  int initial_code_size_ = 0;
  int code_size_ = 0;
  int greatest_code_ = 0;
  std::uint32_t bit_buffer_ = 0;
  int bit_count_ = 0;
  int block_left_ = 0;
  bool data_ended_ = false;
  std::array<std::int32_t, kMaxCodes + 1> prefix_{};
  std::array<std::uint8_t, kMaxCodes + 1> suffix_{};
  std::array<std::uint8_t, kStackLast + 1> stack_{};
};

}  // namespace zr::framecut
