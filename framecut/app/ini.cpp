/*
 * Reads and writes single INI values through CProfileIni, converting the program's UTF-8 text to
 * GBK on the way in and GBK back to UTF-8 on the way out. Every call resolves its file through
 * FileFor, so a call naming no file uses the one kept by SetINIFile. With neither set, writes
 * return false and reads return empty without opening anything.
 */
#include "framecut/app/ini.h"

#include <vector>

#include "framecut/app/splitter.h"

#include "platform/system/profile_ini.h"
#include "platform/system/text_codec.h"

namespace zr::framecut {
void clsINI::SetINIFile(std::string_view file) { ini_file_ = std::string(TrimSpaces(file)); }

// An empty name picks ini_file_; any other name is used as given, without trimming.
std::string clsINI::FileFor(std::string_view file_name) const {
  return file_name.empty() ? ini_file_ : std::string(file_name);
}

bool clsINI::SaveSetting(std::string_view section, std::string_view key, std::string_view value,
                         std::string_view file_name) const {
  const std::string file = FileFor(file_name);
  if (file.empty()) return false;
  system::CProfileIni ini(file);
  return ini.WriteString(text::Utf8ToGbk(section), text::Utf8ToGbk(key), text::Utf8ToGbk(value));
}

bool clsINI::SaveSettings(std::span<const Setting> settings, std::string_view file_name) const {
  const std::string file = FileFor(file_name);
  if (file.empty()) return false;
  std::vector<Setting> stored;
  stored.reserve(settings.size());
  for (const Setting& s : settings) {
    stored.push_back({text::Utf8ToGbk(s.section), text::Utf8ToGbk(s.key), text::Utf8ToGbk(s.value)});
  }
  std::vector<system::ProfileValue> values;
  values.reserve(stored.size());
  for (const Setting& s : stored) values.push_back({s.section, s.key, s.value});
  system::CProfileIni ini(file);
  return ini.WriteStrings(values);
}

std::string clsINI::GetSetting(std::string_view section, std::string_view key,
                               std::string_view file_name) const {
  const std::string file = FileFor(file_name);
  if (file.empty()) return {};
  system::CProfileIni ini(file);
  std::u16string value =
      text::GbkToUtf16(ini.GetString(text::Utf8ToGbk(section), text::Utf8ToGbk(key)));
  // The cut counts UTF-16 code units before the value goes back to UTF-8: a 1500-unit value
  // returns its first 1024.
  if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
  return text::Utf16ToUtf8(value);
}

}  // namespace zr::framecut
