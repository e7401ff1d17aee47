// Turning one MPEG-2 program stream into a scrambled .zrd ("ZRD001"): a header with two
// enciphered replacement codes, the first 64,000 data bytes enciphered, and in every later
// 64,000-byte piece the pack and sequence start codes replaced by those codes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "shared/container/container_cipher.h"

namespace zr::container {

struct ZrdWriteOptions {
  ContainerKeyBytes key = DefaultContainerKey();
  /// Seed of the filler and the codes; the clock when absent.
  std::optional<std::uint32_t> seed;
  /// Refuse to replace a file of the target's name ("错误:目标文件已存在!").
  bool noReplace = false;
};

struct ZrdWriteResult {
  bool ok = false;
  std::u16string status;   // the row status: "加密成功" or the error text
  std::u16string logLine;  // a line for error.txt ("写入文件错：%s\r\n" ...), empty when none
};

/// Scrambles `source` into `target`. The codes are redrawn when the source holds bytes that would
/// not restore exactly with them, so the reader always gets the source back. On failure no file of
/// the target's name is created or changed.
ZrdWriteResult WriteZrdFile(const std::filesystem::path& source, const std::filesystem::path& target,
                            const ZrdWriteOptions& options = {});

}  // namespace zr::container
