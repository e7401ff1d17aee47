// Builds GIF files byte by byte for the tests: blocks in any order, image data LZW-encoded from
// colour indexes (with or without clear codes once the table is full) or packed from raw codes,
// split into data sub-blocks of a chosen length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zr::framecut::test {

using Bytes = std::vector<std::uint8_t>;
struct Rgb {
  std::uint8_t r, g, b;
};

struct LzwOptions {
  int min_code_size = 2;
  bool leading_clear = true;
  bool clear_when_full = true;  // false: keep coding with the full table (deferred clear)
  bool end_code = true;
};

/// LZW codes (value, bit width) for `indexes`, as a GIF encoder emits them.
std::vector<std::pair<int, int>> EncodeLzw(const std::vector<std::uint8_t>& indexes,
                                           const LzwOptions& options);
/// Codes packed from the least significant bit.
Bytes PackCodes(const std::vector<std::pair<int, int>>& codes);

class GifBuilder {
 public:
  GifBuilder(int width, int height, std::vector<Rgb> global_table = {}, int background = 0,
             std::string signature = "GIF89a");

  GifBuilder& Control(int disposal, int transparent_index = -1, int delay = 0, bool user_input = false);
  struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<Rgb> local_table;
    std::vector<std::uint8_t> indexes;  // in stream order (interlaced order when interlaced)
    LzwOptions lzw;
    int block_size = 255;
  };
  GifBuilder& AddImage(const Image& image);
  /// An image whose data is given as raw codes (packed) or raw data bytes.
  GifBuilder& AddImageData(int left, int top, int width, int height, int min_code_size,
                           const Bytes& data, int block_size = 255, bool terminator = true);
  GifBuilder& Comment(const std::string& text);
  GifBuilder& Raw(const Bytes& bytes);
  GifBuilder& Trailer();

  const Bytes& bytes() const { return bytes_; }
  /// Writes the bytes to `file` and returns its path.
  std::filesystem::path Write(const std::filesystem::path& file) const;

 private:
  void Put16(int value);
  void PutTable(const std::vector<Rgb>& table);
  void PutSubBlocks(const Bytes& data, int block_size, bool terminator);
  Bytes bytes_;
};

/// Reorders display rows into the stream order of an interlaced image.
std::vector<std::uint8_t> Interlace(const std::vector<std::uint8_t>& rows, int width, int height);

/// A fresh empty folder below the test binary folder, removed at destruction.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// Runs ffmpeg with `arguments` (quiet, overwriting); true when it succeeded.
bool RunFfmpeg(const std::string& arguments);

/// Colour table of `count` distinct colours.
std::vector<Rgb> Palette(int count);

}  // namespace zr::framecut::test
