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
  return config.empty() ? std::filesystem::path() : config / "autostart" / "ZRPlayer.desktop";
}

std::string AutostartEntryText(const std::string& program) {
  if (program.empty() || program.find_first_of("\r\n") != std::string::npos) return {};
  // Inside a quoted argument '"', '`', '$' and '\' take a backslash; then the value's own
  // escaping doubles every backslash.
  std::string quoted = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return "[Desktop Entry]\nType=Application\nName=ZRPlayer\nExec=" + value +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

bool SetStartAtLogin(bool on, const std::string& program) {
  const std::filesystem::path entry = AutostartEntryPath();
  if (entry.empty()) return false;
  std::error_code ec;
  if (!on) {
    std::filesystem::remove(entry, ec);
    return !ec;
  }
  const std::string text = AutostartEntryText(program);
  if (text.empty()) return false;
  std::filesystem::create_directories(entry.parent_path(), ec);
  if (ec) return false;
  const std::filesystem::path temporary = entry.string() + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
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
