// Command lines of the developer tools. Every tool answers -h and --help with its usage on
// standard output and exit 0, and an unknown option or a wrong argument count with its usage on
// standard error and exit 2, before it makes anything. "--" ends the options, so a file or a
// password may begin with '-'.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zr::tools {

/// The exit status of a tool whose command line was wrong.
inline constexpr int kUsageStatus = 2;

struct ToolArguments {
  std::vector<std::string> positional;        ///< the arguments that are not options, in order
  std::map<std::string, std::string> values;  ///< options that take a value, by name ("--key")
  std::vector<std::string> flags;             ///< options without a value that were given
  bool help = false;                          ///< -h or --help was given
  std::string error;                          ///< what was wrong; empty when the line parsed

  bool Has(std::string_view flag) const;
};

/// Parses argv[1..]: `valueOptions` take the next argument as their value, `flagOptions` none.
ToolArguments ParseToolArguments(int argc, char** argv, const std::vector<std::string_view>& valueOptions,
                                 const std::vector<std::string_view>& flagOptions = {});

/// What is wrong with a command line whose first word is `command` and that matched none of the
/// tool's forms: no command, a command it does not have, or the wrong arguments for one of `known`.
std::string CommandLineError(std::string_view command, const std::vector<std::string_view>& known);

/// Prints the usage for help (standard output, status 0) or for a wrong command line (the error
/// and the usage on standard error, status 2), and returns that status.
int ReportUsage(std::string_view tool, std::string_view usage, const ToolArguments& arguments);

/// The same for a command line that parsed but whose arguments do not fit the usage.
int ReportUsage(std::string_view tool, std::string_view usage, std::string_view error);

}  // namespace zr::tools
