// An INI file read and written the way the Windows private-profile calls do it: section and key
// names match without case, values are trimmed, a write updates the key's line in place (or adds
// it at the end of its section, or adds the section at the end of the file), other lines and their
// order are kept, and lines end in CRLF. Text is 8-bit and passed through unchanged; a UTF-8
// byte-order mark at the start of the file is skipped on reading and kept on writing.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zr::system {

/// One value to write: its section, key and text.
struct ProfileValue {
  std::string_view section;
  std::string_view key;
  std::string_view value;
};

class CProfileIni {
 public:
  /// Binds to `file`; nothing is read until the first call.
  explicit CProfileIni(std::filesystem::path file);

  /// The value of `key` in `section`, or `fallback` when the file, the section or the key is absent.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view fallback = {}) const;
  /// The value as a decimal integer (leading digits only, like GetPrivateProfileInt), else `fallback`.
  long GetInt(std::string_view section, std::string_view key, long fallback) const;
  /// The value or nothing, for callers that must tell an empty value from a missing key.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  /// The value as it stands in the file (trimmed, quotes kept); nothing when missing.
  std::optional<std::string> FindRaw(std::string_view section, std::string_view key) const;

  /// Whether a line of the file can hold the value: no line break anywhere, no "]" in the section
  /// name, no "=" in the key name (a value with them would read back as other keys or sections).
  static bool CanHold(std::string_view section, std::string_view key, std::string_view value);

  /// Sets `key` in `section` and writes the file at once. Returns false when it cannot be written
  /// or CanHold refuses the value (the file is then left as it was).
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  /// Sets every value as WriteString does (in order, a later value of the same key winning), and
  /// writes the file once. Returns false when it cannot be written or CanHold refuses any value
  /// (nothing is written then).
  bool WriteStrings(std::span<const ProfileValue> values);
  /// Removes `key` from `section` (when present) and writes the file.
  bool DeleteKey(std::string_view section, std::string_view key);
  /// Removes a whole section with its keys and writes the file.
  bool DeleteSection(std::string_view section);

  /// The names of the sections, in file order.
  std::vector<std::string> Sections() const;
  /// The names of the keys of `section`, in file order.
  std::vector<std::string> Keys(std::string_view section) const;

  const std::filesystem::path& File() const { return file_; }

 private:
  std::vector<std::string> ReadLines() const;
  bool WriteLines(const std::vector<std::string>& lines) const;

  std::filesystem::path file_;
};

}  // namespace zr::system
