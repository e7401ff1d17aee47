#include "scanner/export/song_list_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/system/text_codec.h"
#include "shared/dbf/dbf_file.h"

namespace zr::scanner {
namespace {

// The fields in file order; the widths add up to the record length 289 (with the flag byte).
const DbfFieldDescriptor kFields[] = {
    {"SONGID", 'C', 10, 0},  {"NAME", 'C', 50, 0},    {"SINGER", 'C', 30, 0},  {"TYPE", 'N', 6, 0},
    {"LANG", 'N', 6, 0},     {"HC", 'N', 6, 0},       {"WORDNUM", 'N', 6, 0},  {"PY", 'C', 16, 0},
    {"DBCOUNT", 'N', 6, 0},  {"WAVCOUNT", 'N', 6, 0}, {"WAVTYPE", 'N', 6, 0},  {"WAVVALUE", 'N', 6, 0},
    {"WAVSPEED", 'N', 6, 0}, {"FILENAME", 'C', 128, 0}};
constexpr std::uint16_t kHeaderLength = 32 + 14 * 32 + 1;
constexpr std::uint16_t kRecordLength = 289;
constexpr std::size_t kSongIdDigits = 6;

// The first bytes of a GBK text that fit `width`, without splitting a double-byte character.
std::string_view CutGbk(std::string_view gbk, std::size_t width) {
  std::size_t end = 0;
  while (end < gbk.size()) {
    const std::size_t length = static_cast<unsigned char>(gbk[end]) >= 0x81 && end + 1 < gbk.size() ? 2 : 1;
    if (end + length > width) break;
    end += length;
  }
  return gbk.substr(0, end);
}

void PutText(std::string& record, std::string_view utf8, std::size_t width) {
  const std::string gbk = text::Utf8ToGbk(utf8);
  std::string field(CutGbk(gbk, width));
  field.resize(width, ' ');
  record += field;
}

void PutNumber(std::string& record, long value, int width) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%*ld", width, value);
  // A number wider than its field is left out and the field stays blank, as a dBase writer does.
  record += length <= width ? std::string(text, static_cast<std::size_t>(length)) : std::string(width, ' ');
}

std::string SongIdText(long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%6ld", number);
  return text;
}

}  // namespace

std::string SongListFileName(std::string_view chosen) {
  std::string name(chosen);
  std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : name;
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending != ".zrs") name += ".zrs";
  return name;
}

SongListResult WriteSongList(const std::filesystem::path& file, std::span<const SongEntry> entries, int startNumber) {
  std::vector<std::string> songIds;
  songIds.reserve(entries.size());
  for (const SongEntry& entry : entries) {
    songIds.push_back(SongIdText(static_cast<long>(startNumber) + entry.Index));
    // Cutting a number would give another song's number; refuse instead.
    if (songIds.back().size() > kSongIdDigits) return SongListResult::kNumberTooWide;
  }

  // The scanner's files carry one fixed date of last update, whatever the day of writing.
  DbfHeader header;
  header.version = 3;
  header.year = 6;
  header.month = 10;
  header.day = 28;
  header.recordCount = static_cast<std::uint32_t>(entries.size());
  header.headerLength = kHeaderLength;
  header.recordLength = kRecordLength;

  std::string bytes;
  bytes.reserve(kHeaderLength + entries.size() * kRecordLength + 1);
  const auto head = EncodeDbfHeader(header);
  bytes.append(head.begin(), head.end());
  for (const DbfFieldDescriptor& field : kFields) {
    const auto descriptor = EncodeDbfFieldDescriptor(field);
    bytes.append(descriptor.begin(), descriptor.end());
  }
  bytes.push_back(kDbfDescriptorEnd);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SongEntry& entry = entries[i];
    std::string record = "x";  // the scanner marks its records with "x" in the flag byte
    record += songIds[i] + "    ";
    PutText(record, entry.Title, 50);
    PutText(record, entry.Singer, 30);
    PutNumber(record, entry.Type, 6);
    PutNumber(record, entry.Lang, 6);
    PutNumber(record, entry.HC, 6);
    PutNumber(record, entry.WordNum, 6);
    PutText(record, entry.PY, 16);
    PutNumber(record, entry.DBCount, 6);
    PutNumber(record, entry.WavCount, 6);
    PutNumber(record, entry.WavType, 6);
    PutNumber(record, entry.WavValue, 6);
    PutNumber(record, entry.WavSpeed, 6);
    PutText(record, entry.FilePath, 128);
    bytes += record;
  }
  bytes.push_back(kDbfFileEnd);

  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return SongListResult::kCannotWrite;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? SongListResult::kWritten : SongListResult::kCannotWrite;
}

}  // namespace zr::scanner
