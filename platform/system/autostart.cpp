/*
 * Builds, writes or removes the XDG autostart desktop entry that starts the player at login.
 * AutostartEntryPath picks the config folder. AutostartEntryText quotes the program, and the
 * optional folder passed through env, into the Exec line. SetStartAtLogin writes that text through
 * a temporary file and renames it into place.
 */
#include "platform/system/autostart.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace zr::system {

std::filesystem::path AutostartEntryPath() {
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::filesystem::path(home) / ".config";
  }
  // When neither variable holds a non-empty value, the path is empty and SetStartAtLogin fails.
  return config.empty() ? std::filesystem::path() : config / "autostart" / "ZRPlayer.desktop";
}

namespace {

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Inside a quoted argument '"', '`', '$' and '\' take a backslash.
std::string QuotedArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string AutostartEntryText(const std::string& program, const std::string& venue_folder) {
  if (program.empty() || HasLineBreak(program) || HasLineBreak(venue_folder)) return {};
  std::string command = QuotedArgument(program);
  // With a folder, the command becomes env "ZR_PROGRAM_FOLDER=/srv/v" "/opt/zr".
  if (!venue_folder.empty()) command = "env " + QuotedArgument("ZR_PROGRAM_FOLDER=" + venue_folder) + " " + command;
  // The value's own escaping then doubles every backslash.
  std::string value;
  // Example: the program /opt/a$b is quoted to "/opt/a\$b" and then written as "/opt/a\\$b".
  for (const char c : command) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return "[Desktop Entry]\nType=Application\nName=ZRPlayer\nExec=" + value +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

bool SetStartAtLogin(bool on, const std::string& program, const std::string& venue_folder) {
  const std::filesystem::path entry = AutostartEntryPath();
  if (entry.empty()) return false;
  std::error_code ec;
  if (!on) {
    // remove reports no error for a missing file, so turning off an entry that does not exist
    // succeeds.
    std::filesystem::remove(entry, ec);
    return !ec;
  }
  const std::string text = AutostartEntryText(program, venue_folder);
  if (text.empty()) return false;
  std::filesystem::create_directories(entry.parent_path(), ec);
  if (ec) return false;
  // The temporary file sits beside the entry, so the rename stays within one folder and replaces
  // the entry whole. The pid keeps two processes from writing the same temporary file.
  const std::filesystem::path temporary = entry.string() + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // The stream is checked after the flush, so a failed write is caught before the rename. The
    // block closes the file before it is renamed.
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, entry, ec);
  if (!ec) return true;
  std::filesystem::remove(temporary, ec);
  return false;
}

}  // namespace zr::system
