#include "shared/records/record_bytes.h"

#include <stdexcept>

namespace zr::records {
namespace {

void Check(std::size_t size, std::size_t offset, std::size_t width) {
  if (offset > size || width > size - offset) throw std::out_of_range("record field out of range");
}

}  // namespace

void PutUInt16(std::span<std::uint8_t> record, std::size_t offset, std::uint16_t value) {
  Check(record.size(), offset, 2);
  record[offset] = static_cast<std::uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutInt32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  Check(record.size(), offset, 4);
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::uint16_t GetUInt16(std::span<const std::uint8_t> record, std::size_t offset) {
  Check(record.size(), offset, 2);
  return static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
}

std::int32_t GetInt32(std::span<const std::uint8_t> record, std::size_t offset) {
  Check(record.size(), offset, 4);
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

void PutText(std::span<std::uint8_t> record, std::size_t offset, std::size_t units,
             std::u16string_view text) {
  Check(record.size(), offset, 2 * units);
  for (std::size_t i = 0; i < units; ++i) {
    PutUInt16(record, offset + 2 * i, i + 1 < units && i < text.size() ? text[i] : u'\0');
  }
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

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (const char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::u16string FromUtf16LeBytes(std::span<const std::uint8_t> bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return text;
}

}  // namespace zr::records
