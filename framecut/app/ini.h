// INI access for the splitter: one value at a time, as the Windows private-profile calls do it
// (updated in place, other keys kept, CRLF). The file holds 8-bit text in the system code page
// (GBK); the program's own text is UTF-8 and is converted at this edge.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zr::framecut {

class clsINI {
 public:
  struct Setting {
    std::string section;
    std::string key;
    std::string value;
  };

  /// The file used when a call names none; kept trimmed.
  void SetINIFile(std::string_view file);
  const std::string& INIFile() const { return ini_file_; }

  /// Writes `value` under `section` / `key` of `file_name` (INIFile when empty). True when written.
  bool SaveSetting(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view file_name = {}) const;
  /// Writes every setting to `file_name` (INIFile when empty) with one read and one write of the
  /// file, as SaveSetting one after another would leave it. True when written.
  bool SaveSettings(std::span<const Setting> settings, std::string_view file_name = {}) const;
  /// The value under `section` / `key` (at most 1024 characters), empty when absent.
  std::string GetSetting(std::string_view section, std::string_view key,
                         std::string_view file_name = {}) const;

  static constexpr std::size_t kMaxValueLength = 1024;

 private:
  std::string FileFor(std::string_view file_name) const;

  std::string ini_file_;
};

}  // namespace zr::framecut
