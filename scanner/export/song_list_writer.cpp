#include "scanner/export/song_list_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/system/text_codec.h"
#include "shared/dbf/dbf_file.h"
#include "shared/records/song_list_file.h"

namespace zr::scanner {
namespace {

using records::kSongListFields;
constexpr std::uint16_t kHeaderLength = records::kSongListHeaderLength;
constexpr std::uint16_t kRecordLength = records::kSongListRecordLength;
constexpr std::size_t kSongIdDigits = 6;

// A text field left-aligned and blank-padded; a number field right-aligned, left blank when
// the number is wider than the field (as a dBase writer leaves out what does not fit).
// Text fields come from file names: a GBK name keeps its bytes.
void PutField(std::string& record, const DbfFieldDescriptor& field, std::string_view name) {
  std::string value;
  if (field.type != 'N') {
    value = records::CutGbk(text::FileNameToGbk(name), field.width);
  } else if (name.size() <= field.width) {
    value = std::string(field.width - name.size(), ' ').append(name);
  }
  value.resize(field.width, ' ');
  record += value;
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

SongListResult WriteSongList(const std::filesystem::path& file, std::span<const SongEntry> entries, int startNumber,
                             std::vector<LeftOutFile>* leftOut) {
  std::vector<std::string> songIds;
  songIds.reserve(entries.size());
  for (const SongEntry& entry : entries) {
    songIds.push_back(SongIdText(static_cast<long>(startNumber) + entry.Index));
    // Cutting a number would give another song's number; refuse instead.
    if (songIds.back().size() > kSongIdDigits) return SongListResult::kNumberTooWide;
  }
  // A row whose path arrives changed ('?' for a character GBK lacks, cut, trimmed) names a file
  // that does not exist, and the receiving venue's next folder scan deletes it again.
  std::vector<std::size_t> written;
  written.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const records::SongListPathFit fit = records::CheckSongListPath(entries[i].FilePath);
    if (fit == records::SongListPathFit::kFits) {
      written.push_back(i);
    } else if (leftOut) {
      leftOut->push_back({entries[i].FilePath, fit});
    }
  }

  // The scanner's files carry one fixed date of last update, whatever the day of writing.
  DbfHeader header;
  header.version = 3;
  header.year = 6;
  header.month = 10;
  header.day = 28;
  header.recordCount = static_cast<std::uint32_t>(written.size());
  header.headerLength = kHeaderLength;
  header.recordLength = kRecordLength;

  std::string bytes;
  bytes.reserve(kHeaderLength + written.size() * kRecordLength + 1);
  const auto head = EncodeDbfHeader(header);
  bytes.append(head.begin(), head.end());
  for (const DbfFieldDescriptor& field : kSongListFields) {
    const auto descriptor = EncodeDbfFieldDescriptor(field);
    bytes.append(descriptor.begin(), descriptor.end());
  }
  bytes.push_back(kDbfDescriptorEnd);

  for (const std::size_t i : written) {
    const SongEntry& entry = entries[i];
    // The values in field order; SONGID is the six-character number and four blanks.
    const std::string values[] = {songIds[i],
                                  entry.Title,
                                  entry.Singer,
                                  std::to_string(entry.Type),
                                  std::to_string(entry.Lang),
                                  std::to_string(entry.HC),
                                  std::to_string(entry.WordNum),
                                  entry.PY,
                                  std::to_string(entry.DBCount),
                                  std::to_string(entry.WavCount),
                                  std::to_string(entry.WavType),
                                  std::to_string(entry.WavValue),
                                  std::to_string(entry.WavSpeed),
                                  entry.FilePath};
    static_assert(std::size(values) == std::size(kSongListFields));
    std::string record = "x";  // the scanner marks its records with "x" in the flag byte
    for (std::size_t f = 0; f < std::size(kSongListFields); ++f) PutField(record, kSongListFields[f], values[f]);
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
