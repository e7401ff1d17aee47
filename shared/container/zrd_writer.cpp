/*
 * Writes a .zrd into an atomic output that is committed only after a complete pass. Each pass
 * draws random codes, writes the header with the codes enciphered, enciphers the first piece and
 * replaces start codes in every later piece. If a piece would not restore byte for byte with the
 * drawn codes, the whole pass is redone with a new pair, up to kCodeAttempts times. The piece and
 * check buffers are allocated once and reused on each attempt.
 */
#include "shared/container/zrd_writer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "platform/system/text_codec.h"
#include "shared/container/container_file.h"
#include "shared/container/container_formats.h"

namespace zr::container {

namespace {

constexpr int kCodeAttempts = 8;

enum class Attempt { kDone, kRedraw, kReadFailed, kHeadCipherFailed, kCipherFailed, kWriteFailed };

ZrdCodes DrawCodes(std::mt19937& random) {
  ZrdCodes codes;
  codes.filler = random();
  // Both codes share their first byte. It is never 0x00, 0x01 or 0xFF, the bytes MPEG data is
  // full of (start codes, padding), so a code is rarely met in the source and the writer seldom
  // has to draw again.
  auto usable = [](std::uint32_t code) {
    const std::uint32_t first = code & 0xFFu;
    return first != 0x00 && first != 0x01 && first != 0xFF;
  };
  do {
    codes.code1 = random();
    // code2 keeps code1's low byte and takes its other 24 bits from a fresh draw. For example,
    // code1 0x12345678 and a draw of 0xAABBCCDD give code2 0xAABBCC78. The loop redraws until that
    // shared byte is usable and the two codes differ.
    codes.code2 = (random() & 0xFFFFFF00u) | (codes.code1 & 0xFFu);
  } while (!usable(codes.code1) || codes.code1 == codes.code2);
  return codes;
}

Attempt WriteOnce(const CContainerFile& in, CContainerFile& out, const ZrdCodes& codes,
                  const ContainerKeyBytes& key, std::vector<std::uint8_t>& piece,
                  std::vector<std::uint8_t>& check) {
  std::uint8_t header[kZrdHeaderSize + 4] = {};
  StoreMagic(header, FileKind::kZrd1);
  std::uint8_t plain[24];
  codes.Serialize(plain);
  if (!EncipherBlocks(key, plain, kZrdHeaderCodesSize, header + 8)) return Attempt::kHeadCipherFailed;
  // Resizing to zero empties the output first, so a redrawn attempt starts from an empty file and
  // keeps no tail of a longer earlier attempt.
  if (!out.Resize(0) || !out.WriteAt(0, header, kZrdHeaderSize)) return Attempt::kWriteFailed;

  std::uint64_t position = 0;
  for (bool first = true;; first = false) {
    const std::int64_t got = in.ReadAt(position, piece.data(), kZrdPieceSize);
    if (got < 0) return Attempt::kReadFailed;
    // A source whose length is a multiple of the piece size ends here, on the empty read after its
    // last piece. An empty source gives a file holding only the header.
    if (got == 0) return Attempt::kDone;
    const std::size_t n = std::size_t(got);
    if (first) {
      // Whole blocks only: a cut last block of a short file stays plain so that it can be restored.
      const std::size_t whole = n / 8 * 8;
      if (whole > 0 && !EncipherBlocks(key, piece.data(), whole, piece.data())) return Attempt::kCipherFailed;
    } else {
      // The first half of check keeps the piece as read, and the second half gets the replaced
      // piece restored again. If the two differ, the codes met source bytes that would not restore
      // exactly, so the pass is abandoned for a new pair.
      std::memcpy(check.data(), piece.data(), n);
      ReplaceStartCodes(piece.data(), n, codes);
      std::memcpy(check.data() + kZrdPieceSize, piece.data(), n);
      RestoreStartCodes(check.data() + kZrdPieceSize, n, codes);
      if (std::memcmp(check.data(), check.data() + kZrdPieceSize, n) != 0) return Attempt::kRedraw;
    }
    if (!out.WriteAt(kZrdHeaderSize + position, piece.data(), n)) return Attempt::kWriteFailed;
    position += n;
    // A short read ends the source. For example, 150,000 bytes are written as pieces of 64,000,
    // 64,000 and 22,000.
    if (n < kZrdPieceSize) return Attempt::kDone;
  }
}

}  // namespace

ZrdWriteResult WriteZrdFile(const std::filesystem::path& source, const std::filesystem::path& target,
                            const ZrdWriteOptions& options) {
  // The source path in UTF-16, used only in the log lines below.
  const std::u16string sourceText = text::Utf8ToUtf16(source.string());
  CContainerFile in;
  if (!in.OpenRead(source)) return {false, u"错误:打开原DVD文件错误!", {}};
  CAtomicOutput output(target);
  if (!output.Create()) return {false, u"错误:创建目标ZRD文件错误!", {}};
  output.SetNoReplace(options.noReplace);

  // An explicit seed makes the filler and codes repeatable. Otherwise the clock's tick count, cut
  // to 32 bits, seeds the generator.
  std::mt19937 random(options.seed ? *options.seed
                                   : std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::vector<std::uint8_t> piece(kZrdPieceSize), check(2 * kZrdPieceSize);
  for (int attempt = 0; attempt < kCodeAttempts; ++attempt) {
    switch (WriteOnce(in, output.File(), DrawCodes(random), options.key, piece, check)) {
      case Attempt::kDone:
        // The target appears under its name only when Commit succeeds. A name clash is reported
        // apart from other write errors.
        if (!output.Commit()) {
          if (output.CommitError() == std::errc::file_exists)
            return {false, u"错误:目标文件已存在!", u"目标文件已存在：" + sourceText + u"\r\n"};
          return {false, u"错误:写入目标ZRD文件错误!", u"写入文件错：" + sourceText + u"\r\n"};
        }
        return {true, u"加密成功", {}};
      case Attempt::kRedraw: continue;
      case Attempt::kHeadCipherFailed: return {false, u"错误:加密Head错误!", u"加密Head错：" + sourceText + u"\r\n"};
      case Attempt::kCipherFailed: return {false, u"错误:加密文件头错误!", u"加密错：" + sourceText + u"\r\n"};
      case Attempt::kReadFailed: return {false, u"错误:打开原DVD文件错误!", {}};
      case Attempt::kWriteFailed: return {false, u"错误:写入目标ZRD文件错误!", u"写入文件错：" + sourceText + u"\r\n"};
    }
  }
  // Every drawn pair of codes met its own bytes in the source: practically impossible.
  return {false, u"错误:加密文件头错误!", u"加密错：" + sourceText + u"\r\n"};
}

}  // namespace zr::container
