// Mandarin readings of the Han characters, as the Unicode Han database (Unihan_Readings.txt of
// Debian's unicode-data) lists them, reduced to their initial letters. Used to generate the
// pinyin table and to check the code ranges against an outside source.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zr::pinyin {

class CUnihanReadings {
 public:
  /// Reads the readings file, plain text or bzip2-compressed (by its ".bz2" ending).
  /// Returns false when it cannot be read whole.
  bool Load(const std::filesystem::path& file);

  /// Adds the readings found in the text of a readings file.
  void Parse(std::string_view text);

  /// The distinct upper-case initials of the readings of `code_point`, the preferred reading's
  /// first (kMandarin, then kTGHZ2013, kXHC1983, kHanyuPinyin, kHanyuPinlu); empty when the
  /// character has no Mandarin reading.
  std::string Initials(char32_t code_point) const;

  std::size_t size() const { return initials_.size(); }

 private:
  // Per character: the letters gathered so far for each field, by field priority.
  std::unordered_map<char32_t, std::array<std::string, 5>> initials_;
};

/// Where Debian's unicode-data installs the readings file.
std::filesystem::path DefaultUnihanReadingsFile();

}  // namespace zr::pinyin
