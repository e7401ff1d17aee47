/*
 * Reads and writes little-endian integers and fixed UTF-16 text buffers inside a byte record,
 * checking each access against the record's size before touching it. PutText and FitText share one
 * fitting rule, so both keep the same text, while GetText stops at the first zero unit.
 */
#include "shared/records/record_bytes.h"

#include <stdexcept>

#include "platform/system/byte_order.h"

namespace zr::records {
namespace {

void Check(std::size_t size, std::size_t offset, std::size_t width) {
  // Written as width > size - offset rather than offset + width > size, so a huge offset or width
  // cannot wrap around; offset equal to size with width 0 passes.
  if (offset > size || width > size - offset) throw std::out_of_range("record field out of range");
}

// How many units of text a field of units holds with its terminating zero, never ending on the
// first half of a surrogate pair (a lone half reads back as U+FFFD).
std::size_t FittedLength(std::u16string_view text, std::size_t units) {
  if (text.size() < units) return text.size();
  std::size_t keep = units == 0 ? 0 : units - 1;
  // For units 4 and the text "ab" followed by one surrogate pair (four units), keep starts at 3,
  // text[2] is the high half, so only "ab" is kept.
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  return keep;
}

}  // namespace

void PutUInt16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value) {
  Check(record.size(), offset, 2);
  system::StoreLe16(&record[offset], value);
}

void PutInt32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  Check(record.size(), offset, 4);
  system::StoreLe32(&record[offset], static_cast<std::uint32_t>(value));
}

std::uint16_t GetUInt16(std::span<const std::uint8_t> record, std::size_t offset) {
  Check(record.size(), offset, 2);
  return system::LoadLe16(&record[offset]);
}

std::int32_t GetInt32(std::span<const std::uint8_t> record, std::size_t offset) {
  Check(record.size(), offset, 4);
  return static_cast<std::int32_t>(system::LoadLe32(&record[offset]));
}

void PutText(std::span<std::uint8_t> record, std::size_t offset, std::size_t units,
             std::u16string_view text) {
  Check(record.size(), offset, 2 * units);
  const std::size_t length = FittedLength(text, units);
  // Every unit of the buffer is written, the tail as zeros, so nothing of the record's earlier
  // bytes survives inside the buffer.
  for (std::size_t i = 0; i < units; ++i) PutUInt16(record, offset + 2 * i, i < length ? text[i] : u'\0');
}

std::u16string FitText(std::u16string_view text, std::size_t units) {
  return std::u16string(text.substr(0, FittedLength(text, units)));
}

std::u16string GetText(std::span<const std::uint8_t> record, std::size_t offset, std::size_t units) {
  Check(record.size(), offset, 2 * units);
  std::u16string text;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = GetUInt16(record, offset + 2 * i);
    if (c == u'\0') break;
    text.push_back(c);
  }
  return text;
}

}  // namespace zr::records
