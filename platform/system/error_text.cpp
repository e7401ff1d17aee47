/*
 * Turns an errno-style error code into a Chinese message for the user: fixed phrases for common
 * file-operation causes, otherwise the number and the system's text.
 */
#include "platform/system/error_text.h"

#include <cerrno>

#include "platform/system/text_codec.h"

namespace zr::system {

std::u16string SystemErrorText(const std::error_code& error) {
  // Only codes of the generic and system categories are matched against errno values. A code from
  // another category takes the numbered text even when its value matches.
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    switch (error.value()) {
      case ENOSPC: return u"磁盘空间不足";
      case EDQUOT: return u"磁盘配额已用完";
      case EFBIG: return u"文件超过了允许的大小";
      case EROFS: return u"磁盘是只读的";
      case EACCES:
      case EPERM: return u"没有访问权限";
      case EIO: return u"磁盘读写错误";
      case ENOENT: return u"文件或文件夹不存在";
      case EBUSY: return u"文件正被其他程序占用";
      default: break;
    }
  }
  return u"系统错误 " + text::Utf8ToUtf16(std::to_string(error.value()) + ": " + error.message());
}

}  // namespace zr::system
