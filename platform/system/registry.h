// Registry values, kept in one INI file instead of the Windows registry: each key is a section
// named after its root and path ("HKEY_LOCAL_MACHINE\SOFTWARE\..."), each value a line in it.
// Key and value names match without case, as in the registry. Values are UTF-8 text, written
// quoted, or binary, written as in registry export files: hex:02,00,00,00 (no quotes).
#pragma once

#include <filesystem>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zr::system {

enum class RegistryRoot { kLocalMachine, kCurrentUser, kClassesRoot };

/// The file that holds the values: $XDG_CONFIG_HOME/zr-karaoke/registry.ini, with
/// $HOME/.config in place of an unset or relative $XDG_CONFIG_HOME.
std::filesystem::path RegistryFile();

/// The text of `value` under `key`; nothing when the key or the value is missing. An empty
/// value name is the key's default value.
std::optional<std::string> ReadRegistryString(RegistryRoot root, std::string_view key, std::string_view value);
/// The kinds of value, by their Windows numbers.
enum class RegistryType : std::uint32_t { kString = 1, kBinary = 3 };

/// One value: its kind and its bytes (a string's UTF-8 text).
struct RegistryValue {
  RegistryType type = RegistryType::kString;
  std::vector<std::uint8_t> bytes;
};

/// The value with its kind; nothing when the key or the value is missing.
std::optional<RegistryValue> ReadRegistryValue(RegistryRoot root, std::string_view key, std::string_view value);
/// Creates the key when needed and sets a binary value. False when the file cannot be written.
bool WriteRegistryBinary(RegistryRoot root, std::string_view key, std::string_view value,
                         std::span<const std::uint8_t> data);
/// Whether the key exists.
bool RegistryKeyExists(RegistryRoot root, std::string_view key);

/// Creates the key when needed and sets the value. False when the file cannot be written or
/// a name or the data holds what the file cannot keep (line breaks, "]" in a key, "=" in a name).
bool WriteRegistryString(RegistryRoot root, std::string_view key, std::string_view value, std::string_view data);
/// Removes the value (nothing happens when it is missing). False when the file cannot be written.
bool DeleteRegistryValue(RegistryRoot root, std::string_view key, std::string_view value);
/// Removes the key with its values and every key below it (nothing happens when it is missing).
/// False when the file cannot be written.
bool DeleteRegistryKey(RegistryRoot root, std::string_view key);

}  // namespace zr::system
