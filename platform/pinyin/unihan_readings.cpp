/*
 * Builds a map from each code point to the initial letters of its Mandarin readings, taken from
 * the tab-separated Unihan readings file, plain or bzip2-compressed. Load reads the whole file
 * into memory and hands it to Parse. Parse keeps only the lines of the five fields in kFields and
 * files each line's letters under the character and that field's slot. Initials then merges the
 * slots in kFields order. A letter comes from the first code point of each reading, with its mark
 * removed by BaseLetter, and AddLetter keeps each letter once.
 */
#include "platform/pinyin/unihan_readings.h"

#include <bzlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace zr::pinyin {
namespace {

// Field order is priority order. A field's index is its slot in the per-character array, and
// Initials merges the slots from first to last.
constexpr std::array<std::string_view, 5> kFields = {"kMandarin", "kTGHZ2013", "kXHC1983",
                                                     "kHanyuPinyin", "kHanyuPinlu"};

// Decodes the first UTF-8 code point of `text`; 0 when there is none.
char32_t FirstCodePoint(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return b0;
  // The lead byte gives the number of continuation bytes. A lone continuation byte (0x80..0xBF)
  // gives 0, and so does a sequence cut short by the end of the text. Example: "ā" is C4 81, so
  // extra is 1, cp = 0xC4 & 0x1F = 0x04, then (0x04 << 6) | 0x01 = 0x101.
  const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0 || text.size() <= static_cast<std::size_t>(extra)) return 0;
  char32_t cp = b0 & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return cp;
}

// The base letter of a pinyin syllable's first letter, which may carry a tone mark.
char BaseLetter(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return static_cast<char>(cp - 'a' + 'A');
  if (cp >= 'A' && cp <= 'Z') return static_cast<char>(cp);
  struct Marked {
    char32_t cp;
    char letter;
  };
  // Marked letters that can begin a reading. Any code point not listed gives 0, including the 0
  // from an empty reading, and AddLetter ignores that 0.
  static constexpr Marked kMarked[] = {
      {U'à', 'A'}, {U'á', 'A'}, {U'â', 'A'}, {U'ä', 'A'}, {U'ā', 'A'}, {U'ǎ', 'A'},
      {U'è', 'E'}, {U'é', 'E'}, {U'ê', 'E'}, {U'ë', 'E'}, {U'ē', 'E'}, {U'ě', 'E'},
      {U'ế', 'E'}, {U'ề', 'E'}, {U'ì', 'I'}, {U'í', 'I'}, {U'ī', 'I'}, {U'ǐ', 'I'},
      {U'ò', 'O'}, {U'ó', 'O'}, {U'ō', 'O'}, {U'ǒ', 'O'}, {U'ù', 'U'}, {U'ú', 'U'},
      {U'ü', 'U'}, {U'ū', 'U'}, {U'ǔ', 'U'}, {U'ǖ', 'U'}, {U'ǘ', 'U'}, {U'ǚ', 'U'},
      {U'ǜ', 'U'}, {U'ń', 'N'}, {U'ň', 'N'}, {U'ǹ', 'N'}, {U'ḿ', 'M'},
  };
  for (const Marked& m : kMarked) {
    if (m.cp == cp) return m.letter;
  }
  return 0;
}

void AddLetter(std::string& letters, char letter) {
  // A 0 (no letter) is skipped, and a letter already present is not added again, so the string
  // holds distinct letters in the order first seen.
  if (letter != 0 && letters.find(letter) == std::string::npos) letters.push_back(letter);
}

// A field value is a blank-separated list of entries; an entry may carry a location before
// ':' ("1351.020:yī"), a frequency after '(' ("yī(32747)") and several readings joined by ','.
void AddReadings(std::string& letters, std::string_view value) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    std::size_t end = value.find(' ', pos);
    if (end == std::string_view::npos) end = value.size();
    std::string_view entry = value.substr(pos, end - pos);
    // Runs of blanks and a trailing blank give empty entries; these add nothing, because an empty
    // reading yields code point 0.
    pos = end + 1;
    if (const std::size_t colon = entry.find(':'); colon != std::string_view::npos) {
      entry.remove_prefix(colon + 1);
    }
    std::size_t start = 0;
    // The test uses <= so that the part after the last comma is read too; "xíng,háng" gives X,
    // then H.
    while (start <= entry.size()) {
      std::size_t comma = entry.find(',', start);
      if (comma == std::string_view::npos) comma = entry.size();
      AddLetter(letters, BaseLetter(FirstCodePoint(entry.substr(start, comma - start))));
      start = comma + 1;
    }
  }
}

struct Bz2Closer {
  void operator()(BZFILE* file) const { BZ2_bzclose(file); }
};

bool ReadBzip2(const std::filesystem::path& file, std::string& out) {
  std::unique_ptr<BZFILE, Bz2Closer> in(BZ2_bzopen(file.c_str(), "rb"));
  if (!in) return false;
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const int n = BZ2_bzread(in.get(), buffer.data(), static_cast<int>(buffer.size()));
    // A negative count from BZ2_bzread is a read or format error, and it fails the whole load.
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace

bool CUnihanReadings::Load(const std::filesystem::path& file) {
  std::string text;
  if (file.extension() == ".bz2") {
    if (!ReadBzip2(file, text)) return false;
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    text = all.str();
  }
  // Parse adds to what earlier loads gathered, so loading two files merges them. A file without
  // any readings still returns true.
  Parse(text);
  return true;
}

void CUnihanReadings::Parse(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Lines may end in CRLF. The '\r' is dropped so that it does not stick to the last reading.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Comment lines and blank lines do not start with "U+", so they are skipped. A record looks
    // like "U+4E00", tab, "kMandarin", tab, "yī".
    if (line.size() < 3 || line.substr(0, 2) != "U+") continue;
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    const std::string_view field = line.substr(tab1 + 1, tab2 - tab1 - 1);
    std::size_t slot = 0;
    while (slot < kFields.size() && kFields[slot] != field) ++slot;
    if (slot == kFields.size()) continue;
    // The hex digits between "U+" and the first tab give the code point; "4E00" gives 0x4E00.
    const char32_t cp = static_cast<char32_t>(
        std::strtoul(std::string(line.substr(2, tab1 - 2)).c_str(), nullptr, 16));
    // operator[] creates the character's entry even when the value yields no letter, so size()
    // counts characters that have a listed field, not only those that have letters.
    AddReadings(initials_[cp][slot], line.substr(tab2 + 1));
  }
}

std::string CUnihanReadings::Initials(char32_t code_point) const {
  const auto found = initials_.find(code_point);
  if (found == initials_.end()) return {};
  std::string letters;
  // Slots are merged in priority order and duplicates are dropped. Example: kMandarin "háng"
  // followed by kHanyuPinyin "xíng,háng" gives "HX".
  for (const std::string& field : found->second) {
    for (const char letter : field) AddLetter(letters, letter);
  }
  return letters;
}

std::filesystem::path DefaultUnihanReadingsFile() {
  const std::filesystem::path plain = "/usr/share/unicode/Unihan_Readings.txt";
  std::error_code ec;
  // The error_code form of exists does not throw, and an error counts as absent. The .bz2 path is
  // returned without checking that it exists, so Load is what reports a missing file.
  if (std::filesystem::exists(plain, ec)) return plain;
  return "/usr/share/unicode/Unihan_Readings.txt.bz2";
}

}  // namespace zr::pinyin
