// The record that list-filling code binds to the rows of "select * from Song" by column position:
// the first sixteen columns of table Song, texts cut to the readers' buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/system/text_codec.h"

namespace zr::db {
class RecordBinding;
}

namespace zr::records {

struct SongListRecord {
  // Buffers in UTF-16 units, terminator included: SongID 7 characters, SrcCode 15, Name 49,
  // Singer 31, FileName 126, PY 31.
  std::array<char16_t, 8> SongID{};
  std::array<char16_t, 16> SrcCode{};
  std::array<char16_t, 50> Name{};
  std::array<char16_t, 32> Singer{};
  std::array<char16_t, 127> FileName{};
  std::int32_t Lang = 0;
  std::int32_t Type = 0;
  std::int32_t HC = 0;
  std::int32_t WordNum = 0;
  std::array<char16_t, 32> PY{};
  std::int32_t DBCount = 0;
  std::int32_t Hit = 0;
  std::int32_t WavCount = 0;
  std::int32_t WavType = 0;
  std::int32_t WavValue = 0;
  std::int32_t WavSpeed = 0;

  /// Binds every member to its column (SongID column 1 … WavSpeed column 16) of `binding`.
  void Bind(db::RecordBinding& binding);
};

/// The text of a zero-terminated record buffer.
template <std::size_t N>
std::u16string_view BufferText(const std::array<char16_t, N>& buffer) {
  return {buffer.data(), text::BoundedLength(buffer.data(), N)};
}

}  // namespace zr::records
