/*
 * Reads a GIF file block by block through cGifInput. Init opens the file, checks the signature and
 * screen size, reads the global colour table and leaves the position at the first block. MoveNext
 * reads extensions up to an image descriptor, checks the image size, picks its colour table and
 * hands the data to cLzwDecoder; MoveLast walks the rest without decoding. Graphic control values
 * stay in control_ until the next control extension or ClearImageValues, so they apply to the
 * images that follow. Init, MoveNext and MoveLast catch any failure, close the input or set EOF,
 * and raise it on with their name.
 */
#include "framecut/gif/gif.h"

#include <algorithm>
#include <system_error>

#include "framecut/errors/splitter_error.h"

namespace zr::framecut {

int GetBitField(int value, int mask) {
  if (mask <= 0) return 0;
  value &= mask;
  // Shifts value and mask down together until the mask's lowest bit is 1. For example, value 0x1D
  // with mask 0x1C gives 0x1C after the AND, and two shifts give 7.
  while ((mask & 1) == 0) {
    mask >>= 1;
    value >>= 1;
  }
  return value;
}

namespace {

std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

bool WithinGifLimits(int width, int height) {
  // For example, 16384 x 4096 = 67,108,864 pixels is just allowed, while 16384 x 4097 is refused.
  return width <= kMaxGifSide && height <= kMaxGifSide &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxGifPixels;
}

// The first six header bytes hold the signature and version, such as "GIF89a".
std::string cGIF::SigVersion() const { return std::string(header_.begin(), header_.begin() + 6); }

void cGIF::ClearImageValues() {
  descriptor_.fill(0);
  control_.fill(0);
}

bool cGIF::Init(const std::filesystem::path& file_name) {
  file_name_ = file_name.string();
  ClearImageValues();
  // -1, so the first image read makes FrameIndex 0.
  frame_index_ = -1;
  screen_pixels_met_ = 0;
  eof_ = false;
  std::error_code ec;
  const auto status = std::filesystem::status(file_name, ec);
  // An error from status counts as no file, so Init returns false rather than raising.
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
    // The file asked for is not there: the reader is closed rather than left on the last file.
    input_.Close();
    return false;
  }
  try {
    header_.fill(0);
    global_lut_.fill(0);
    current_lut_.fill(0);
    bits_.clear();
    if (!input_.Open(file_name)) Fail(kErrFileIo, "路径/文件访问错误");
    input_.ReadBuffer(header_);
    const std::string signature = SigVersion();
    if (signature != "GIF89a" && signature != "GIF87a") {
      input_.Close();
      header_.fill(0);
      Fail(kErrSubscript, "损坏的Gif文件");
    }
    if (!WithinGifLimits(ScreenWidth(), ScreenHeight())) {
      const std::string size = SizeText(ScreenWidth(), ScreenHeight());
      input_.Close();
      header_.fill(0);  // nothing may size a canvas from the refused screen
      Fail(kErrImageTooLarge, "Gif逻辑屏幕过大(" + size + "): 每边最多16384像素, 每帧最多67108864像素");
    }
    if (HasGlobalLut()) {
      // The table has 2 << n entries of three bytes each: n = 7 gives 256 entries, which is 768
      // bytes, the whole array. A smaller table leaves the rest of global_lut_ at 0.
      input_.ReadBuffer(std::span(global_lut_).first(3 * static_cast<std::size_t>(GlobalLutSize())));
    }
    // MoveFirst seeks back here, past the header and the global table.
    first_block_ = input_.Tell();
    return true;
  } catch (...) {
    input_.Close();
    RaiseWithSource("cGIF", "Init");
  }
}

bool cGIF::MoveFirst() {
  if (!input_.IsOpen()) return false;
  input_.Seek(first_block_);
  frame_index_ = -1;
  screen_pixels_met_ = 0;
  eof_ = false;
  // Every pass from the first block sees the same graphic control values as the first pass.
  ClearImageValues();
  return true;
}

void cGIF::SkipSubBlocks() {
  // Each sub-block is a length byte and then that many bytes; a length of 0 ends the run. Skip may
  // go past the end of the file, and the next ReadByte then raises.
  for (int length = input_.ReadByte(); length != 0; length = input_.ReadByte()) input_.Skip(length);
}

void cGIF::CheckImageSize() const {
  const int width = ImageWidth();
  const int height = ImageHeight();
  if (!WithinGifLimits(width, height)) {
    Fail(kErrImageTooLarge,
         "Gif图像过大(" + SizeText(width, height) + "): 每边最多16384像素, 每帧最多67108864像素");
  }
  const std::uint64_t screen = static_cast<std::uint64_t>(ScreenWidth()) * ScreenHeight();
  // For example, a 100 x 100 screen allows max(40,000, 65,536) = 65,536 pixels, so a 300 x 300
  // image (90,000 pixels) is refused even though it is within the side and pixel limits.
  const std::uint64_t allowed = std::max(screen * kImageAreaPerScreen, kMinImageAllowance);
  if (static_cast<std::uint64_t>(width) * height > allowed) {
    Fail(kErrImageTooLarge, "Gif图像(" + SizeText(width, height) + ")远大于逻辑屏幕(" +
                                SizeText(ScreenWidth(), ScreenHeight()) + ")");
  }
}

void cGIF::ReadImageHead() {
  ++frame_index_;
  input_.ReadBuffer(descriptor_);
  CheckImageSize();
  // Gives the part of one axis that lies on the screen. Start 90, length 20 and screen 100 give
  // min(110, 100) - 90 = 10; an image starting past the screen gives 0 rather than a negative
  // count.
  const auto on_screen = [](int start, int length, int screen) {
    return static_cast<std::uint64_t>(std::max(0, std::min(start + length, screen) - start));
  };
  screen_pixels_met_ += on_screen(ImageLeft(), ImageWidth(), ScreenWidth()) *
                        on_screen(ImageTop(), ImageHeight(), ScreenHeight());
  if (HasLocalLut()) {
    input_.ReadBuffer(std::span(current_lut_).first(3 * static_cast<std::size_t>(LocalLutSize())));
  } else {
    // Without a local table the image uses the global one, so Lut and the colour getters can
    // always read current_lut_.
    current_lut_ = global_lut_;
  }
}

void cGIF::ReadImage() {
  ReadImageHead();
  const int min_code_size = input_.ReadByte();
  const int width = ImageWidth();
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(ImageHeight());
  // One spare entry past the image, as Expand allows. All entries start at 0, so pixels the data
  // never reaches stay index 0.
  bits_.assign(pixels + 1, 0);
  if (pixels == 0) {
    // An empty image has nothing to decode (and no row width to count progress by).
    SkipSubBlocks();
    return;
  }
  lzw_.Expand(input_, min_code_size, bits_, pixels, width, Progress);
  // When the image filled before its data ended, this skips the rest of the current sub-block and
  // the sub-blocks after it, leaving the input at the next block.
  if (!lzw_.DataEnded()) {
    input_.Skip(static_cast<std::uint64_t>(lzw_.BytesLeftInSubBlock()));
    SkipSubBlocks();
  }
}

bool cGIF::MoveNext() {
  if (!input_.IsOpen() || eof_) return false;
  try {
    for (;;) {
      // 0x2C starts an image descriptor, 0x21 an extension and 0x3B the trailer; 0x00 bytes
      // between blocks are passed over.
      switch (input_.ReadByte()) {
        case 0x2C:
          ReadImage();
          if (ImageComplete) ImageComplete();
          return true;
        case 0x21:
          if (input_.ReadByte() == 0xF9) {
            // The graphic control block is read whole, six bytes: its size byte, the packed flags,
            // the delay, the transparent index and the zero terminator. Other extensions are
            // skipped.
            input_.ReadBuffer(control_);
          } else {
            SkipSubBlocks();
          }
          break;
        case 0x3B:
          eof_ = true;
          // The trailer sets EOF, so MoveNext returns false until MoveFirst clears it.
          return false;
        case 0x00:
          break;
        default:
          Fail(kErrUnexpectedBlock, "不可预料的图块");
      }
    }
  } catch (...) {
    eof_ = true;
    RaiseWithSource("cGIF", "MoveNext");
  }
}

bool cGIF::MoveLast() {
  if (!input_.IsOpen()) return false;
  if (eof_) return true;
  try {
    for (;;) {
      switch (input_.ReadByte()) {
        case 0x2C:
          // ReadImageHead still checks the size, counts the frame and adds the screen pixels, so
          // FrameIndex and ScreenPixelsMet end as a decoding pass would leave them.
          ReadImageHead();
          input_.ReadByte();  // minimum code size
          SkipSubBlocks();
          break;
        case 0x21:
          // The label is not looked at, so control_ keeps its values.
          input_.ReadByte();  // label
          SkipSubBlocks();
          break;
        case 0x3B:
          eof_ = true;
          return true;
        case 0x00:
          break;
        default:
          Fail(kErrUnexpectedBlock, "不可预料的图块");
      }
    }
  } catch (...) {
    eof_ = true;
    RaiseWithSource("cGIF", "MoveLast");
  }
}

}  // namespace zr::framecut
