/*
 * Reads and rewrites an INI file as a vector of lines, and keeps no state between calls except the
 * path. Each public call reads the file again through ReadLines and finds a section as its first
 * "[name]" header plus the lines up to the next header. Keys are then matched within that range
 * without regard to case. Writers edit the line vector in memory and hand all of it to WriteLines,
 * which rewrites the whole file with CRLF endings. The order of the other lines is kept.
 */
#include "platform/system/profile_ini.h"

#include "platform/system/replace_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <span>
#include <unordered_map>

namespace zr::system {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Only space, tab, CR and LF count as blank; other control characters stay part of the text.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Lengths are compared first, so std::equal never reads past the end of b; letters fold byte by
// byte through std::tolower.
bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The section name of a "[name]" line, if it is one.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  // The first ']' ends the name and anything after it is ignored, so " [ Main ] ;note" yields
  // "Main". A line such as "[Main" with no ']' is not a header, so it stays inside the section
  // above it.
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, if it is one.
std::optional<std::string_view> KeyOf(std::string_view line) {
  // A line needs an '=' to be a key line, and the key is the trimmed text before the first '='. So
  // "=x" gives an empty key, and "a=b=c" gives key "a".
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view trimmed = Trim(line);
  // A trimmed line that starts with ';' is a comment even when it holds an '='.
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  return Trim(line.substr(0, eq));
}

// The caller must pass a line that KeyOf accepted, so the line holds an '='. One matching pair of
// outer quotes is removed: ` "a b" ` yields `a b`, while `"x'` and a lone `"` are kept as written.
std::string ValueOf(std::string_view line) {
  std::string_view value = Trim(line.substr(line.find('=') + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// Index range [begin, end) of the lines of `section` (after its header), or nothing.
struct SectionRange {
  // The index of the "[name]" line itself; the keys run from header + 1.
  std::size_t header;
  // The index of the next header line, or lines.size() when the section runs to the end of the
  // file.
  std::size_t end;
};

// Only the first header that matches counts, so every reader and writer here ignores a later
// section with the same name.
std::optional<SectionRange> FindSection(const std::vector<std::string>& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto section = SectionOf(lines[i]);
    if (!section || !Same(*section, name)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end])) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

// Folds exactly as Same does, so two keys share one map entry in WriteStrings exactly when Same
// calls them equal.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

CProfileIni::CProfileIni(std::filesystem::path file) : file_(std::move(file)) {}

// A missing or unreadable file yields no lines. Readers then find nothing, and a writer starts a
// new file. Binary mode keeps the '\r' of CRLF so it can be removed here.
std::vector<std::string> CProfileIni::ReadLines() const {
  std::ifstream in(file_, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Editors that save UTF-8 put a byte-order mark before the first section.
    if (lines.empty() && line.starts_with(kUtf8Bom)) line.erase(0, kUtf8Bom.size());
    lines.push_back(line);
  }
  return lines;
}

// The current file is checked for a byte-order mark before it is replaced. Every line, including
// the last one, ends in CRLF, so a file with LF endings comes back with CRLF. The error detail
// from WriteFileReplacing is dropped; only its result is returned.
bool CProfileIni::WriteLines(const std::vector<std::string>& lines) const {
  std::string text;
  // A file that began with a byte-order mark keeps it.
  {
    std::ifstream in(file_, std::ios::binary);
    std::string head(kUtf8Bom.size(), '\0');
    // A missing file, or one shorter than three bytes, fails the read and gets no mark.
    if (in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == kUtf8Bom) text += kUtf8Bom;
  }
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::error_code ignored;
  return WriteFileReplacing(file_, std::span(&bytes, 1), ignored);
}

// Of duplicate keys in the section, the first one wins.
std::optional<std::string> CProfileIni::Find(std::string_view section, std::string_view key) const {
  const auto lines = ReadLines();
  const auto range = FindSection(lines, section);
  if (!range) return std::nullopt;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    auto name = KeyOf(lines[i]);
    if (name && Same(*name, key)) return ValueOf(lines[i]);
  }
  return std::nullopt;
}

// Returns the same line as Find but without removing quotes: `k = "a" ` yields `"a"`. This lets a
// caller tell a quoted value from another kind.
std::optional<std::string> CProfileIni::FindRaw(std::string_view section, std::string_view key) const {
  const auto lines = ReadLines();
  const auto range = FindSection(lines, section);
  if (!range) return std::nullopt;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    auto name = KeyOf(lines[i]);
    if (name && Same(*name, key)) return std::string(Trim(std::string_view(lines[i]).substr(lines[i].find('=') + 1)));
  }
  return std::nullopt;
}

// A key that is present with an empty value returns "", not `fallback`.
std::string CProfileIni::GetString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
  auto value = Find(section, key);
  return value ? *value : std::string(fallback);
}

// Find has already removed quotes, so `"12"` reads as 12. strtol skips leading blanks, takes a
// sign and stops at the first non-digit: "42abc" gives 42, and "abc" gives `fallback`.
long CProfileIni::GetInt(std::string_view section, std::string_view key, long fallback) const {
  auto value = Find(section, key);
  if (!value || value->empty()) return fallback;
  const char* begin = value->c_str();
  char* end = nullptr;
  long number = std::strtol(begin, &end, 10);
  return end == begin ? fallback : number;
}

bool CProfileIni::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const ProfileValue one{section, key, value};
  return WriteStrings(std::span(&one, 1));
}

// Checked before anything is read, so a refused value never changes the file.
bool CProfileIni::CanHold(std::string_view section, std::string_view key, std::string_view value) {
  const auto has = [](std::string_view s, std::string_view chars) { return s.find_first_of(chars) != s.npos; };
  return !has(section, "]\r\n") && !has(key, "=\r\n") && !has(value, "\r\n");
}

// Every value is validated first, so a refusal writes nothing at all.
bool CProfileIni::WriteStrings(std::span<const ProfileValue> values) {
  if (!std::all_of(values.begin(), values.end(),
                   [](const ProfileValue& v) { return CanHold(v.section, v.key, v.value); })) {
    return false;
  }
  auto lines = ReadLines();
  // Sections are compared without case. A new header uses the spelling of the first value that
  // named it.
  std::vector<std::string_view> sections;  // in the order they are first named
  for (const ProfileValue& v : values) {
    if (std::none_of(sections.begin(), sections.end(), [&](std::string_view s) { return Same(s, v.section); })) {
      sections.push_back(v.section);
    }
  }
  for (const std::string_view section : sections) {
    // This is looked up again on each pass, because the lines inserted for an earlier section
    // shift the indices of later ones.
    auto range = FindSection(lines, section);
    if (!range) {
      // A section that is missing is added at the end of the file. Its range then holds only the
      // header.
      lines.push_back("[" + std::string(section) + "]");
      range = SectionRange{lines.size() - 1, lines.size()};
    }
    // Keys are looked up in maps, so many values cost one pass over the section, not one each.
    std::unordered_map<std::string, std::size_t> existing;  // lower-case key -> its first line
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
      // emplace keeps the first line of a key that appears twice, which is the same line Find
      // reads.
      if (auto name = KeyOf(lines[i])) existing.emplace(Lower(*name), i);
    }
    std::vector<std::string> added;
    std::unordered_map<std::string, std::size_t> added_at;
    for (const ProfileValue& v : values) {
      if (!Same(v.section, section)) continue;
      // The whole line is replaced with "key=value" with no spaces, so its old spacing and quotes
      // are lost.
      std::string entry = std::string(v.key) + "=" + std::string(v.value);
      const std::string key = Lower(v.key);
      // A later value of the same key replaces the earlier one. With (S,a,1) and (S,A,2) and no
      // "a" in S, `added` holds "a=1" first and then "A=2".
      if (auto line = existing.find(key); line != existing.end()) {
        lines[line->second] = std::move(entry);
      } else if (auto at = added_at.find(key); at != added_at.end()) {
        added[at->second] = std::move(entry);
      } else {
        added_at.emplace(key, added.size());
        added.push_back(std::move(entry));
      }
    }
    // New keys go after the section's last non-blank line, before any blank separator lines.
    std::size_t insert_at = range->end;
    while (insert_at > range->header + 1 && Trim(lines[insert_at - 1]).empty()) --insert_at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), added.begin(), added.end());
  }
  // An empty span still rewrites the file.
  return WriteLines(lines);
}

// Only the first matching line is removed, so a duplicate key below it then becomes the value that
// Find returns. A missing section or key returns true without writing.
bool CProfileIni::DeleteKey(std::string_view section, std::string_view key) {
  auto lines = ReadLines();
  auto range = FindSection(lines, section);
  if (!range) return true;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    auto name = KeyOf(lines[i]);
    if (name && Same(*name, key)) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      return WriteLines(lines);
    }
  }
  return true;
}

// Removes the first matching header and all the lines up to the next header. A later section with
// the same name survives.
bool CProfileIni::DeleteSection(std::string_view section) {
  auto lines = ReadLines();
  auto range = FindSection(lines, section);
  if (!range) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
              lines.begin() + static_cast<std::ptrdiff_t>(range->end));
  return WriteLines(lines);
}

// Returns names as spelt in the file, including duplicates and empty names.
std::vector<std::string> CProfileIni::Keys(std::string_view section) const {
  const auto lines = ReadLines();
  std::vector<std::string> keys;
  auto range = FindSection(lines, section);
  if (!range) return keys;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    if (auto name = KeyOf(lines[i])) keys.emplace_back(*name);
  }
  return keys;
}

// Every header is listed, duplicates included.
std::vector<std::string> CProfileIni::Sections() const {
  std::vector<std::string> sections;
  for (const std::string& line : ReadLines()) {
    if (auto name = SectionOf(line)) sections.emplace_back(*name);
  }
  return sections;
}

}  // namespace zr::system
