#include "platform/system/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/system/profile_ini.h"

namespace zr::system {
namespace {

std::string RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::kCurrentUser: return "HKEY_CURRENT_USER";
    case RegistryRoot::kClassesRoot: return "HKEY_CLASSES_ROOT";
  }
  return "HKEY_LOCAL_MACHINE";
}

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

bool DeleteRegistryKey(RegistryRoot root, std::string_view key) {
  const std::filesystem::path file = RegistryFile();
  if (!std::filesystem::exists(file)) return true;
  const std::string section = SectionName(root, key);
  if (section == RootName(root)) return false;  // a root itself is never removed
  CProfileIni ini(file);
  for (const std::string& name : ini.Sections()) {
    const bool below = name.size() > section.size() && name[section.size()] == '\\' &&
                       EqualIgnoringCase(std::string_view(name).substr(0, section.size()), section);
    if (below && !ini.DeleteSection(name)) return false;
  }
  return ini.DeleteSection(section);
}

}  // namespace zr::system
