/*
 * Builds a per-computer identifier that is usable in file names. The host name is tried first,
 * then the first line of the machine-id file, then a fixed name. FileNameSafe replaces characters
 * one for one and keeps the length, so "pc.local" becomes "pc_local".
 */
#include "player/app/machine_identifier.h"

#include <unistd.h>

#include <array>
#include <fstream>

namespace {

std::string FileNameSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
    if (!keep) c = '_';
  }
  return out;
}

}  // namespace

std::string MachineIdentifierFrom(std::string_view hostName, const std::filesystem::path& machineIdFile) {
  if (!hostName.empty()) return FileNameSafe(hostName);
  std::ifstream file(machineIdFile);
  std::string line;
  if (file && std::getline(file, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) return FileNameSafe(line);
  }
  return "ZRPlayer";
}

std::string MachineIdentifier() {
  std::array<char, 256> host{};
  // Zeroed storage and size - 1 keep a terminating null even for a truncated name; on failure, the
  // empty name makes the file the source.
  if (gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
  return MachineIdentifierFrom(host.data(), "/etc/machine-id");
}
