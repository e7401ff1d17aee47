// A stable text per computer that is valid inside a file name: it names the queue file and the
// recordings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

/// `hostName` with every character outside A-Z a-z 0-9 '-' '_' as '_'; when it is empty, the
/// first line of `machineIdFile` treated the same way; "ZRPlayer" when both are empty.
std::string MachineIdentifierFrom(std::string_view hostName, const std::filesystem::path& machineIdFile);

/// This computer's identifier (its host name, else /etc/machine-id).
std::string MachineIdentifier();
