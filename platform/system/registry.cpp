/*
 * Stores registry keys and values in one INI file in the user's configuration folder. A key path
 * becomes the section "ROOT\sub\key" and a value name becomes a key of that section, with the
 * unnamed default value written "@". Strings are written quoted, and binary data is written as
 * "hex:" followed by comma-separated bytes. Readers look at the raw text through FindRaw to tell
 * the two apart before reading a string through Find, which removes the quotes. Each call opens
 * the file again through CProfileIni.
 */
#include "platform/system/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/system/profile_ini.h"

namespace zr::system {
namespace {

// An enumerator outside the three listed falls back to the local-machine root.
std::string RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::kCurrentUser: return "HKEY_CURRENT_USER";
    case RegistryRoot::kClassesRoot: return "HKEY_CLASSES_ROOT";
  }
  return "HKEY_LOCAL_MACHINE";
}

// Slashes of either kind are removed at both ends, but inner '/' characters are kept. For example,
// (kCurrentUser, "\Software\Zr\") gives "HKEY_CURRENT_USER\Software\Zr", and an empty key gives
// the bare root name.
std::string SectionName(RegistryRoot root, std::string_view key) {
  while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.remove_suffix(1);
  while (!key.empty() && (key.front() == '\\' || key.front() == '/')) key.remove_prefix(1);
  std::string section = RootName(root);
  if (!key.empty()) section.append("\\").append(key);
  return section;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The default value of a key has no name; it is written "@" as in registry export files.
std::string_view ValueName(std::string_view value) { return value.empty() ? std::string_view("@") : value; }

// A key is a section of the file, a value a key of it.
bool Storable(std::string_view key, std::string_view value, std::string_view data) {
  // The check runs on the caller's key and value names. The root prefix and "@" hold none of the
  // refused characters.
  return CProfileIni::CanHold(key, value, data);
}

constexpr std::string_view kHexPrefix = "hex:";

// The match is case-sensitive. A string that starts with "hex:" is stored quoted, so its raw text
// starts with '"' and is not taken for binary.
bool IsBinaryText(std::string_view raw) { return raw.substr(0, kHexPrefix.size()) == kHexPrefix; }

// Each item between commas, with its spaces trimmed, must be exactly two hex digits. "hex:0a, ff"
// gives {0x0a, 0xff}, and "hex:" alone gives no bytes. A trailing comma is accepted, but an empty
// item such as ",0a", or a one-digit item, rejects the whole value.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view raw) {
  std::vector<std::uint8_t> bytes;
  raw.remove_prefix(kHexPrefix.size());
  while (!raw.empty()) {
    const std::size_t comma = raw.find(',');
    std::string_view item = raw.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.size() != 2 || !std::isxdigit(static_cast<unsigned char>(item[0])) ||
        !std::isxdigit(static_cast<unsigned char>(item[1])))
      return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(item), nullptr, 16)));
    raw = comma == std::string_view::npos ? std::string_view() : raw.substr(comma + 1);
  }
  return bytes;
}

}  // namespace

// XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise the file goes under
// $HOME/.config, or under the temporary folder when HOME is unset.
std::filesystem::path RegistryFile() {
  std::filesystem::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / "zr-karaoke" / "registry.ini";
}

std::optional<std::string> ReadRegistryString(RegistryRoot root, std::string_view key, std::string_view value) {
  const CProfileIni ini(RegistryFile());
  const std::optional<std::string> raw = ini.FindRaw(SectionName(root, key), ValueName(value));
  // A binary value reads as missing here.
  if (!raw || IsBinaryText(*raw)) return std::nullopt;
  return ini.Find(SectionName(root, key), ValueName(value));
}

std::optional<RegistryValue> ReadRegistryValue(RegistryRoot root, std::string_view key, std::string_view value) {
  const CProfileIni ini(RegistryFile());
  const std::optional<std::string> raw = ini.FindRaw(SectionName(root, key), ValueName(value));
  if (!raw) return std::nullopt;
  // Malformed hex reads as missing rather than as text.
  if (IsBinaryText(*raw)) {
    std::optional<std::vector<std::uint8_t>> bytes = ParseHex(*raw);
    if (!bytes) return std::nullopt;
    return RegistryValue{RegistryType::kBinary, std::move(*bytes)};
  }
  const std::string text = ini.Find(SectionName(root, key), ValueName(value)).value_or("");
  // The bytes carry no terminator.
  return RegistryValue{RegistryType::kString, std::vector<std::uint8_t>(text.begin(), text.end())};
}

bool WriteRegistryBinary(RegistryRoot root, std::string_view key, std::string_view value,
                         std::span<const std::uint8_t> data) {
  // The data is checked as empty, because the hex text never holds line breaks. Empty data is
  // stored as "hex:".
  if (!Storable(key, value, "")) return false;
  std::string text(kHexPrefix);
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) text += ',';
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0xF];
  }
  const std::filesystem::path file = RegistryFile();
  std::error_code error;
  // A failure here is ignored, and WriteString then reports the failed write.
  std::filesystem::create_directories(file.parent_path(), error);
  return CProfileIni(file).WriteString(SectionName(root, key), ValueName(value), text);
}

bool RegistryKeyExists(RegistryRoot root, std::string_view key) {
  const std::string section = SectionName(root, key);
  // Only an exact section counts. A key whose only sections belong to its subkeys reads as absent.
  for (const std::string& name : CProfileIni(RegistryFile()).Sections())
    if (EqualIgnoringCase(name, section)) return true;
  return false;
}

bool WriteRegistryString(RegistryRoot root, std::string_view key, std::string_view value, std::string_view data) {
  if (!Storable(key, value, data)) return false;
  const std::filesystem::path file = RegistryFile();
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // Quoted, so that blanks and quotes at either end come back as they were written.
  return CProfileIni(file).WriteString(SectionName(root, key), ValueName(value), "\"" + std::string(data) + "\"");
}

// No file means nothing to delete, and none is created.
bool DeleteRegistryValue(RegistryRoot root, std::string_view key, std::string_view value) {
  const std::filesystem::path file = RegistryFile();
  if (!std::filesystem::exists(file)) return true;
  return CProfileIni(file).DeleteKey(SectionName(root, key), ValueName(value));
}

// Subkeys are removed first, then the key itself. Each DeleteSection rewrites the file.
bool DeleteRegistryKey(RegistryRoot root, std::string_view key) {
  const std::filesystem::path file = RegistryFile();
  if (!std::filesystem::exists(file)) return true;
  const std::string section = SectionName(root, key);
  if (section == RootName(root)) return false;  // a root itself is never removed
  CProfileIni ini(file);
  for (const std::string& name : ini.Sections()) {
    // The '\' check makes removing "...\A" take "...\A\B" but leave "...\AB" in place.
    const bool below = name.size() > section.size() && name[section.size()] == '\\' &&
                       EqualIgnoringCase(std::string_view(name).substr(0, section.size()), section);
    if (below && !ini.DeleteSection(name)) return false;
  }
  // This returns true when the section itself was already absent.
  return ini.DeleteSection(section);
}

}  // namespace zr::system
