/*
 * Turns a tool's argv into a ToolArguments and maps the result to usage output and an exit status.
 * ParseToolArguments reads argv once, putting each word into positional, values, flags or help,
 * and keeps only the first error it meets. The tool then passes that result to ReportUsage. When
 * the positional words fit none of the tool's forms, CommandLineError gives the message for the
 * second ReportUsage overload.
 */
#include "tools/tool_args/tool_args.h"

#include <algorithm>
#include <iostream>

namespace zr::tools {

bool ToolArguments::Has(std::string_view flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

ToolArguments ParseToolArguments(int argc, char** argv, const std::vector<std::string_view>& valueOptions,
                                 const std::vector<std::string_view>& flagOptions) {
  ToolArguments parsed;
  const auto listed = [](const std::vector<std::string_view>& names, std::string_view arg) {
    return std::find(names.begin(), names.end(), arg) != names.end();
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is shorter than 2, so it stays positional and can stand for a missing file. After
    // "--" every word is positional.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.positional.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      parsed.help = true;
    } else if (listed(valueOptions, arg)) {
      // A value option at the end of argv records an error but does not stop the parse.
      if (i + 1 >= argc) {
        if (parsed.error.empty()) parsed.error = std::string(arg) + " needs a value";
      } else {
        // The ++i consumes the value, so "--key -x" stores "-x" rather than treating it as an
        // option. A repeated option keeps its last value.
        parsed.values[std::string(arg)] = argv[++i];
      }
    } else if (listed(flagOptions, arg)) {
      parsed.flags.emplace_back(arg);
    } else if (parsed.error.empty()) {
      parsed.error = "unknown option " + std::string(arg);
    }
  }
  return parsed;
}

std::string CommandLineError(std::string_view command, const std::vector<std::string_view>& known) {
  if (command.empty()) return "give a command";
  if (std::find(known.begin(), known.end(), command) == known.end()) return "unknown command " + std::string(command);
  return "wrong arguments for " + std::string(command);
}

int ReportUsage(std::string_view tool, std::string_view usage, const ToolArguments& arguments) {
  // Help wins only when nothing was wrong: "-h --bogus" prints the error and usage on standard
  // error with status 2.
  if (arguments.help && arguments.error.empty()) {
    std::cout << "usage: " << usage << "\n";
    return 0;
  }
  return ReportUsage(tool, usage, arguments.error);
}

int ReportUsage(std::string_view tool, std::string_view usage, std::string_view error) {
  if (!error.empty()) std::cerr << tool << ": " << error << "\n";
  std::cerr << "usage: " << usage << "\n";
  return kUsageStatus;
}

}  // namespace zr::tools
