// The application object: prepares the process, answers the registration switches and runs the
// main window; the program ends when the main window ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CZRPlayerApp {
 public:
  /// The player's application identifier and the names it is registered under.
  static constexpr std::string_view kAppId = "{89AE0D9F-8CA7-4E76-B99C-F11CE1133976}";
  static constexpr std::string_view kAppName = "ZRPlayer";
  static constexpr std::string_view kExeName = "ZRPlayer.EXE";

  /// Scans the command line for "-RegServer"/"/RegServer" or "UnregServer" (any case, to the
  /// end of the line) and registers or removes the application entry. 0 when a switch was
  /// handled (the program ends without a window, with SwitchExitStatus), 1 to go on.
  int StartAtlModule(const std::vector<std::string>& arguments);
  /// Whether the module is started (no switch was given).
  bool Started() const { return started_; }
  /// After a handled switch: 0 when the registry file took the change, 1 when it could not be
  /// written (said on standard error).
  int SwitchExitStatus() const { return switch_status_; }

  /// Writes the application entry: AppID\{id} = "ZRPlayer", AppID\ZRPlayer.EXE AppID = "{id}".
  static bool RegisterAppId();
  /// Removes both subkeys of AppID (AppID itself stays).
  static bool UnregisterAppId();

 private:
  bool started_ = false;
  int switch_status_ = 0;
};
