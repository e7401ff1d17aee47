#include "platform/system/program_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

namespace zr::system {
namespace {

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string ProgramFolder() {
  if (const char* env = std::getenv("ZR_PROGRAM_FOLDER"); env != nullptr && *env != '\0') {
    return WithTrailingSlash(env);
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return WithTrailingSlash(std::filesystem::current_path().string());
  return WithTrailingSlash(exe.parent_path().string());
}

std::string MapStoredPath(std::string_view stored) {
  std::string path(stored);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string variable = std::string("ZR_DRIVE_") + drive;
    std::string root;
    if (const char* env = std::getenv(variable.c_str()); env != nullptr && *env != '\0') {
      root = env;
    } else {
      root = std::string("/mnt/") + static_cast<char>(std::tolower(drive));
    }
    std::string rest = path.substr(2);
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    path = WithTrailingSlash(root) + rest;
  }
  return path;
}

std::filesystem::path FindIgnoringCase(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  std::filesystem::path found = path.has_root_path() ? path.root_path() : std::filesystem::path(".");
  for (const auto& part : path.relative_path()) {
    if (part.empty()) continue;
    std::filesystem::path candidate = found / part;
    if (!std::filesystem::exists(candidate, ec)) {
      bool matched = false;
      for (const auto& entry : std::filesystem::directory_iterator(found, ec)) {
        if (SameIgnoringAsciiCase(entry.path().filename().string(), part.string())) {
          candidate = entry.path();
          matched = true;
          break;
        }
      }
      if (!matched) return {};
    }
    found = candidate;
  }
  return path.has_root_path() ? found : found.lexically_relative(".");
}

}  // namespace zr::system
