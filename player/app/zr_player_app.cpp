/*
 * Handles the registration switches. It joins the arguments into one line, looks for a switch
 * after each '-' or '/', and writes or deletes the application's AppID keys under the classes
 * root. A handled switch ends start-up with a status for the caller, and no switch lets the
 * program go on.
 */
#include "player/app/zr_player_app.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "platform/system/registry.h"

namespace {

using zr::system::RegistryRoot;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Compares byte by byte without case. The unsigned char cast keeps bytes above 127 valid for
  // tolower.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// For example, AppIdKey(kExeName) gives "AppID\ZRPlayer.EXE".
std::string AppIdKey(std::string_view name) { return "AppID\\" + std::string(name); }

}  // namespace

bool CZRPlayerApp::RegisterAppId() {
  return zr::system::WriteRegistryString(RegistryRoot::kClassesRoot, AppIdKey(kAppId), "", kAppName) &&
         zr::system::WriteRegistryString(RegistryRoot::kClassesRoot, AppIdKey(kExeName), "AppID", kAppId);
}

bool CZRPlayerApp::UnregisterAppId() {
  // Both deletions are tried even when the first fails; the result is true only when both succeed.
  const bool id = zr::system::DeleteRegistryKey(RegistryRoot::kClassesRoot, AppIdKey(kAppId));
  const bool exe = zr::system::DeleteRegistryKey(RegistryRoot::kClassesRoot, AppIdKey(kExeName));
  return id && exe;
}

int CZRPlayerApp::StartAtlModule(const std::vector<std::string>& arguments) {
  started_ = true;
  // The command line as one text: a switch is the rest of the line after '-' or '/'.
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  bool handled = false;
  bool written = true;
  // Each '-' or '/' starts a candidate, and the whole rest of the line must match. The arguments
  // {"x", "/RegServer"} give "x /RegServer", which matches at the '/'. "-RegServer more" matches
  // nothing.
  for (std::size_t at = line.find_first_of("-/"); at != std::string::npos && !handled;
       at = line.find_first_of("-/", at + 1)) {
    const std::string_view rest = std::string_view(line).substr(at + 1);
    if (SameIgnoringCase(rest, "UnregServer")) {
      written = UnregisterAppId();
      handled = true;
    } else if (SameIgnoringCase(rest, "RegServer")) {
      written = RegisterAppId();
      handled = true;
    }
  }
  // A handled switch that wrote its keys leaves status 0.
  switch_status_ = 0;
  if (handled) {
    // An installer reads the status: a registration that did not happen is not reported done.
    if (!written) {
      std::cerr << "ZRPlayer: cannot write the application entry to " << zr::system::RegistryFile().string() << "\n";
      switch_status_ = 1;
    }
    // A handled switch leaves the module not started, and the 0 return tells the caller to end
    // without a window.
    started_ = false;
    return 0;
  }
  return 1;
}
