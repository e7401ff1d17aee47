// GIF87a/GIF89a reader: walks the file block by block and decodes one image at a time into colour
// indexes, with the image's place, size, colour table and graphic control values. The file stays
// open from Init until the next Init or the reader's end.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framecut/gif/gif_input.h"
#include "framecut/gif/lzw_decoder.h"

namespace zr::framecut {

/// (value AND mask) shifted down to the mask's lowest set bit; 0 for a mask of 0 or less.
int GetBitField(int value, int mask);

// What one file can make the splitter allocate is bounded before anything is allocated: a logical
// screen or an image is refused when a side is over 16,384 pixels or it holds over 64 Mi pixels
// (each composed frame is 3 bytes a pixel on three canvases), and an image is refused when it
// covers over four times its screen's area (at least 65,536 pixels, for tiny screens): drawn, it is
// clipped to the screen anyway, so such an image only asks for memory.
inline constexpr int kMaxGifSide = 16384;
inline constexpr std::uint64_t kMaxGifPixels = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kImageAreaPerScreen = 4;
inline constexpr std::uint64_t kMinImageAllowance = 65536;

/// True when a screen or image of `width` x `height` is within the side and pixel limits.
bool WithinGifLimits(int width, int height);

/// A colour as a number with red in the lowest byte, green in the second, blue in the third.
using RgbColor = std::uint32_t;
inline constexpr RgbColor MakeRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return r | (static_cast<RgbColor>(g) << 8) | (static_cast<RgbColor>(b) << 16);
}
inline constexpr std::uint8_t RedOf(RgbColor c) { return c & 0xFF; }
inline constexpr std::uint8_t GreenOf(RgbColor c) { return (c >> 8) & 0xFF; }
inline constexpr std::uint8_t BlueOf(RgbColor c) { return (c >> 16) & 0xFF; }

class cGIF {
 public:
  using ColorTable = std::array<std::uint8_t, 768>;  // 256 entries of red, green, blue

  cGIF() = default;
  cGIF(const cGIF&) = delete;
  cGIF& operator=(const cGIF&) = delete;

  /// Opens `file_name` and reads its header and global colour table. False (without an error)
  /// when no such file exists; raises 9 "损坏的Gif文件" for a file that is not a GIF and
  /// kErrImageTooLarge for a logical screen over the limits above.
  bool Init(const std::filesystem::path& file_name);
  /// Reads up to and including the next image and decodes it. False at the trailer, without a
  /// file, or once EOF is set. A failure sets EOF and raises.
  bool MoveNext();
  /// Back to the first block: FrameIndex -1, EOF false. False without a file.
  bool MoveFirst();
  /// Walks the remaining blocks without decoding and sets EOF; FrameIndex then counts the images
  /// met. True at once when EOF is already set; false without a file.
  bool MoveLast();

  std::string SigVersion() const;
  int ScreenWidth() const { return U16(header_, 6); }
  int ScreenHeight() const { return U16(header_, 8); }
  bool HasGlobalLut() const { return GetBitField(header_[10], 0x80) != 0; }
  int GlobalLutSize() const { return 2 << GetBitField(header_[10], 0x07); }
  int BackgroundIndex() const { return header_[11]; }
  RgbColor BackgroundColor() const { return ColorAt(BackgroundIndex()); }

  int ImageLeft() const { return U16(descriptor_, 0); }
  int ImageTop() const { return U16(descriptor_, 2); }
  int ImageWidth() const { return U16(descriptor_, 4); }
  int ImageHeight() const { return U16(descriptor_, 6); }
  bool HasLocalLut() const { return GetBitField(descriptor_[8], 0x80) != 0; }
  bool IsInterlaced() const { return GetBitField(descriptor_[8], 0x40) != 0; }
  int LocalLutSize() const { return 2 << GetBitField(descriptor_[8], 0x07); }

  bool IsTransparent() const { return GetBitField(control_[1], 0x01) != 0; }
  bool UserInput() const { return GetBitField(control_[1], 0x02) != 0; }
  int DisposalMethod() const { return GetBitField(control_[1], 0x1C); }
  int TransparentIndex() const { return control_[4]; }
  RgbColor TransparentColor() const { return ColorAt(TransparentIndex()); }
  int DelayTime() const { return U16(control_, 2); }

  ColorTable ImageLut() const { return current_lut_; }
  std::vector<std::uint8_t> ImageBits() const { return bits_; }
  /// The decoded indexes without a copy: ImageWidth x ImageHeight entries, row by row in stream
  /// order, and one spare entry.
  const std::vector<std::uint8_t>& Bits() const { return bits_; }
  const ColorTable& Lut() const { return current_lut_; }

  int FrameIndex() const { return frame_index_; }
  /// The pixels of the images met since the first block (by MoveNext or MoveLast), each image's
  /// area cut to the logical screen: what the images themselves put on the screen.
  std::uint64_t ScreenPixelsMet() const { return screen_pixels_met_; }
  // (EOF itself is a macro of the C library.)
  bool Eof() const { return eof_; }
  const std::string& FileName() const { return file_name_; }
  /// The size in bytes of the file opened by Init (0 when none is open).
  std::uint64_t FileBytes() const { return input_.Size(); }

  /// Raised with the row reached while an image is decoded, and after each image.
  std::function<void(int)> Progress;
  std::function<void()> ImageComplete;

 private:
  template <std::size_t N>
  static int U16(const std::array<std::uint8_t, N>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8);
  }
  RgbColor ColorAt(int index) const {
    return MakeRgb(current_lut_[index * 3], current_lut_[index * 3 + 1], current_lut_[index * 3 + 2]);
  }
  void ClearImageValues();
  void ReadImage();
  void ReadImageHead();
  void CheckImageSize() const;
  void SkipSubBlocks();

  std::string file_name_;
  cGifInput input_;
  std::uint64_t first_block_ = 0;
  bool eof_ = false;
  int frame_index_ = -1;
  std::uint64_t screen_pixels_met_ = 0;
  std::array<std::uint8_t, 13> header_{};
  std::array<std::uint8_t, 9> descriptor_{};
  std::array<std::uint8_t, 6> control_{};
  ColorTable global_lut_{};
  ColorTable current_lut_{};
  std::vector<std::uint8_t> bits_;
  cLzwDecoder lzw_;
};

}  // namespace zr::framecut
