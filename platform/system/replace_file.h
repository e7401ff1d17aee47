// Writing a whole file in place of an older one of its name. The bytes go to a temporary file
// beside it, renamed over the name only once every byte is written, so a failure (a full disk)
// leaves neither a partial file nor a changed older one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace zr::system {

/// Writes the bytes of `parts`, one after the other, as the file `file`. The parts reach the
/// kernel in one writev call per IOV_MAX (1024) of them. On failure the temporary file is
/// removed, `error` tells why and false is returned; `file` is then as it was.
bool WriteFileReplacing(const std::filesystem::path& file, std::span<const std::span<const std::uint8_t>> parts,
                        std::error_code& error);

/// The cause of a failed write in words for the user: "磁盘空间不足" for a full disk or an
/// exhausted quota, the system's text otherwise.
std::string DescribeWriteError(const std::error_code& error);

}  // namespace zr::system
