// Switching the computer off, as the shutdown page asks for it.
#pragma once

namespace zr::system {

/// The variable that names a command to run instead of asking the system to power off.
inline constexpr const char* kPowerOffCommandVariable = "ZR_POWER_OFF_COMMAND";

/// Asks the system to power the computer off without asking the user: logind's PowerOff over
/// the system bus, or, when ZR_POWER_OFF_COMMAND is set, that command (split into its arguments
/// as a shell would, but run without one). Returns false when the request is refused or fails.
bool PowerOff();

}  // namespace zr::system
