// Field-by-field access to fixed-size little-endian records: integers at byte offsets and
// UTF-16LE text in fixed buffers of code units (terminated, padded with zeros).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zr::records {

void PutUInt16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value);
void PutInt32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value);
std::uint16_t GetUInt16(std::span<const std::uint8_t> record, std::size_t offset);
std::int32_t GetInt32(std::span<const std::uint8_t> record, std::size_t offset);

/// Writes `text` into the buffer of `units` UTF-16 units at `offset`: as much of it as FitText
/// keeps, then zeros to the end of the buffer.
void PutText(std::span<std::uint8_t> record, std::size_t offset, std::size_t units,
             std::u16string_view text);
/// `text` as it fits a buffer of `units` UTF-16 units with its terminator: cut to units - 1, or one
/// unit shorter when that would end on the first half of a surrogate pair.
std::u16string FitText(std::u16string_view text, std::size_t units);
/// Reads the text of the buffer of `units` UTF-16 units at `offset`, up to its terminator
/// (or the whole buffer when it has none).
std::u16string GetText(std::span<const std::uint8_t> record, std::size_t offset, std::size_t units);

}  // namespace zr::records
