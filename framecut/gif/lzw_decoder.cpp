/*
 * Expand reads codes through ReadCode, which takes bytes from ReadSubBlockByte, which steps across
 * the sub-block boundaries. Codes below clear_code_ are single indexes. Larger codes are followed
 * back through prefix_ and suffix_ by DecodeString onto stack_, last pixel first. The code size,
 * bit buffer and sub-block count are reset at each Expand. Afterwards, DataEnded and
 * BytesLeftInSubBlock tell the caller where in the data decoding stopped.
 */
#include "framecut/gif/lzw_decoder.h"

#include "framecut/errors/splitter_error.h"

namespace zr::framecut {

int cLzwDecoder::ReadSubBlockByte(cGifInput& input) {
  if (data_ended_) return -1;
  if (block_left_ == 0) {
    // The length byte of a new sub-block; 0 is the terminator.
    block_left_ = input.ReadByte();
    if (block_left_ == 0) {
      data_ended_ = true;
      return -1;
    }
  }
  --block_left_;
  return input.ReadByte();
}

int cLzwDecoder::ReadCode(cGifInput& input) {
  while (bit_count_ < code_size_) {
    const int byte = ReadSubBlockByte(input);
    if (byte < 0) return end_code_;  // the data ended without an end code
    // Each byte goes in above the bits already held, so codes come out from the least significant
    // bit. With code size 3 and byte 0xAC, the first code is 0xAC & 7 = 4.
    bit_buffer_ |= static_cast<std::uint32_t>(byte) << bit_count_;
    bit_count_ += 8;
  }
  const int code = static_cast<int>(bit_buffer_ & ((1u << code_size_) - 1));
  bit_buffer_ >>= code_size_;
  bit_count_ -= code_size_;
  return code;
}

int cLzwDecoder::DecodeString(int index, int code) {
  // A code of clear_code_ or more is a table entry. Its last byte is pushed and the walk goes on
  // to its prefix until a single byte is left.
  while (code >= clear_code_) {
    stack_[index] = suffix_[code];
    code = prefix_[code];
    ++index;
    if (index > kStackLast) {
      Raise(kErrStackOverflow, "超过堆栈结尾(堆栈数=4096)", "cGIF", "pvLzwDecodeString");
    }
  }
  if (code > 0xFF) Raise(kErrOverflow, "溢出", "cGIF", "pvLzwDecodeString");
  stack_[index] = static_cast<std::uint8_t>(code);
  return index;
}

void cLzwDecoder::Expand(cGifInput& input, int min_code_size, std::vector<std::uint8_t>& bits,
                         std::size_t pixels, int width, const std::function<void(int)>& progress) {
  try {
    // Sizes above 11 would need codes wider than the 12 bits the tables hold.
    if (min_code_size < 2 || min_code_size > 11) Fail(kErrBadLzwCode, "遭遇损坏的LZW编码");
    // For example, a minimum code size of 8 gives clear 256 and end 257, with codes starting 9
    // bits wide and the first table entry at 258.
    clear_code_ = 1 << min_code_size;
    end_code_ = clear_code_ + 1;
    initial_code_size_ = code_size_ = min_code_size + 1;
    greatest_code_ = (1 << code_size_) - 1;
    bit_buffer_ = 0;
    bit_count_ = 0;
    block_left_ = 0;
    data_ended_ = false;

    int next_code = clear_code_ + 2;
    // Decoding starts in the state after a clear code, so a stream that opens without one loses
    // no pixel; the usual leading clear code then changes nothing.
    bool after_clear = true;
    int previous = 0;
    std::uint8_t first = 0;
    std::size_t p = 0;
    int last_row = 0;
    while (p < pixels) {
      const int code = ReadCode(input);
      if (code == end_code_) break;
      if (code == clear_code_) {
        after_clear = true;
        code_size_ = initial_code_size_;
        greatest_code_ = (1 << code_size_) - 1;
        next_code = clear_code_ + 2;
        continue;
      }
      if (after_clear) {
        after_clear = false;
        if (code > 0xFF) Fail(kErrOverflow, "溢出");
        previous = code;
        first = static_cast<std::uint8_t>(code);
        bits[p++] = first;
      } else {
        int top;
        if (code < next_code) {
          top = DecodeString(0, code);
        } else if (code == next_code) {
          stack_[0] = first;
          top = DecodeString(1, previous);
        } else {
          Fail(kErrBadLzwCode, "遭遇损坏的LZW编码");
        }
        // The string sits reversed, so stack_[top] is its first byte.
        first = stack_[top];
        if (p + static_cast<std::size_t>(top) + 1 > bits.size()) Fail(kErrSubscript, "下标越界");
        for (int i = top; i >= 0; --i) bits[p++] = stack_[i];
        if (next_code < kMaxCodes) {
          prefix_[next_code] = previous;
          suffix_[next_code] = first;
          ++next_code;
          // The width grows once the last code of the current width is defined. At 9 bits,
          // defining 511 makes next_code 512 and the width 10. The width stops at 12, and the
          // table stops growing at 4096 entries.
          if (next_code > greatest_code_ && code_size_ < 12) {
            ++code_size_;
            greatest_code_ = (1 << code_size_) - 1;
          }
        }
        previous = code;
      }
      if (progress) {
        // Progress counts whole rows of width pixels and is reported only once at least 10 rows
        // past the last report.
        const int row = static_cast<int>(p / static_cast<std::size_t>(width));
        if (row >= last_row + 10) {
          progress(row);
          last_row = row;
        }
      }
    }
  } catch (...) {
    RaiseWithSource("cGIF", "pvLzwExpand");
  }
}

}  // namespace zr::framecut
