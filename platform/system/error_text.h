// The causes of failed file operations, as the programs tell them to the user.
#pragma once

#include <string>
#include <system_error>

namespace zr::system {

/// The cause of a failed file operation in the user's words ("磁盘空间不足" for a full disk);
/// causes without words of their own give their number and the system's text.
std::u16string SystemErrorText(const std::error_code& error);

}  // namespace zr::system
