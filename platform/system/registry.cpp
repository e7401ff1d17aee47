#include "platform/system/registry.h"

#include <cstdlib>
#include <system_error>

#include "platform/system/profile_ini.h"

namespace zr::system {
namespace {

std::string SectionName(RegistryRoot root, std::string_view key) {
  while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.remove_suffix(1);
  while (!key.empty() && (key.front() == '\\' || key.front() == '/')) key.remove_prefix(1);
  std::string section = root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  if (!key.empty()) section.append("\\").append(key);
  return section;
}

// The default value of a key has no name; it is written "@" as in registry export files.
std::string_view ValueName(std::string_view value) { return value.empty() ? std::string_view("@") : value; }

// What an INI line cannot hold: line breaks anywhere, "]" in a section name, "=" in a key name.
bool Storable(std::string_view key, std::string_view value, std::string_view data) {
  const auto has = [](std::string_view s, std::string_view chars) { return s.find_first_of(chars) != s.npos; };
  return !has(key, "]\r\n") && !has(value, "=\r\n") && !has(data, "\r\n");
}

}  // namespace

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
  return CProfileIni(RegistryFile()).Find(SectionName(root, key), ValueName(value));
}

bool WriteRegistryString(RegistryRoot root, std::string_view key, std::string_view value, std::string_view data) {
  if (!Storable(key, value, data)) return false;
  const std::filesystem::path file = RegistryFile();
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  // Quoted, so that blanks and quotes at either end come back as they were written.
  return CProfileIni(file).WriteString(SectionName(root, key), ValueName(value), "\"" + std::string(data) + "\"");
}

bool DeleteRegistryValue(RegistryRoot root, std::string_view key, std::string_view value) {
  const std::filesystem::path file = RegistryFile();
  if (!std::filesystem::exists(file)) return true;
  return CProfileIni(file).DeleteKey(SectionName(root, key), ValueName(value));
}

}  // namespace zr::system
