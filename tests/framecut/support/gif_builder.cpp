/*
 * Produces GIF byte streams for tests by appending blocks to one byte vector in the order the
 * builder's methods are called, so a test can make well-formed or deliberately odd files. The
 * constructor writes the signature, the logical screen descriptor and the global table. Control,
 * AddImage, AddImageData, Comment and Raw then append blocks, and Trailer ends the stream.
 * AddImage turns colour indexes into codes with EncodeLzw, packs them with PackCodes and splits
 * the bytes into sub-blocks with PutSubBlocks.
 */
#include "support/gif_builder.h"

#include <cstdlib>
#include <fstream>

namespace zr::framecut::test {
namespace {

// Number of significant bits: 0 for 0, 3 for 6, 4 for 8; the code width is derived from this.
int BitLength(int value) {
  int bits = 0;
  while (value > 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

}  // namespace

std::vector<std::pair<int, int>> EncodeLzw(const std::vector<std::uint8_t>& indexes,
                                           const LzwOptions& options) {
  const int m = options.min_code_size;
  const int clear = 1 << m;
  std::vector<std::pair<int, int>> codes;
  // Maps prefix code * 256 + next index to the code for that string, or -1 when absent; codes stay
  // below 4096, so every pair has a slot.
  std::vector<int> dictionary(4096 * 256, -1);
  int encoder_next = clear + 2;
  // The decoder's next free code and state, which fix the width of every code.
  int decoder_next = clear + 2;
  // A decoder adds no table entry for the first code after a clear, so decoder_next stays put for
  // that code and the encoder's table runs one entry ahead.
  bool decoder_after_clear = true;
  // The width follows the decoder, not the encoder: with min code size 2, decoder_next 6 gives 3
  // bits and 8 gives 4, capped at 12.
  auto width = [&] { return std::min(12, std::max(m + 1, BitLength(decoder_next))); };
  auto emit_data = [&](int code) {
    codes.emplace_back(code, width());
    if (decoder_after_clear) {
      decoder_after_clear = false;
    } else if (decoder_next < 4096) {
      ++decoder_next;
    }
  };
  // The clear is written at the width the decoder expects before it resets; both tables then
  // restart at clear + 2.
  auto emit_clear = [&] {
    codes.emplace_back(clear, width());
    std::fill(dictionary.begin(), dictionary.end(), -1);
    encoder_next = decoder_next = clear + 2;
    decoder_after_clear = true;
  };
  // The leading clear uses m + 1 bits, the width a decoder starts with.
  if (options.leading_clear) codes.emplace_back(clear, m + 1);
  if (!indexes.empty()) {
    int prefix = indexes[0];
    for (std::size_t i = 1; i < indexes.size(); ++i) {
      const int k = indexes[i];
      const int entry = dictionary[static_cast<std::size_t>(prefix) * 256 + k];
      if (entry >= 0) {
        prefix = entry;
        continue;
      }
      emit_data(prefix);
      // Once 4096 codes exist nothing more is added; without clear_when_full, coding goes on with
      // the full table in 12-bit codes.
      if (encoder_next < 4096) {
        dictionary[static_cast<std::size_t>(prefix) * 256 + k] = encoder_next++;
      } else if (options.clear_when_full) {
        emit_clear();
      }
      prefix = k;
    }
    emit_data(prefix);
  }
  if (options.end_code) codes.emplace_back(clear + 1, width());
  return codes;
}

Bytes PackCodes(const std::vector<std::pair<int, int>>& codes) {
  Bytes out;
  std::uint32_t buffer = 0;
  int count = 0;
  for (const auto& [code, bits] : codes) {
    // Codes go in from the least significant bit; count is below 8 between codes, so a 12-bit code
    // always fits the 32-bit buffer.
    buffer |= static_cast<std::uint32_t>(code) << count;
    count += bits;
    while (count >= 8) {
      out.push_back(buffer & 0xFF);
      buffer >>= 8;
      count -= 8;
    }
  }
  // A final partial byte keeps zero high bits.
  if (count > 0) out.push_back(buffer & 0xFF);
  return out;
}

GifBuilder::GifBuilder(int width, int height, std::vector<Rgb> global_table, int background,
                       std::string signature) {
  bytes_.assign(signature.begin(), signature.end());
  Put16(width);
  Put16(height);
  int flags = 0;
  if (!global_table.empty()) {
    int code = 0;
    while ((2 << code) < static_cast<int>(global_table.size())) ++code;
    // 0x80 marks a global table and 0x70 sets the colour resolution field to its highest value.
    flags = 0x80 | 0x70 | code;
    global_table.resize(static_cast<std::size_t>(2) << code, Rgb{0, 0, 0});
  }
  bytes_.push_back(static_cast<std::uint8_t>(flags));
  bytes_.push_back(static_cast<std::uint8_t>(background));
  // The pixel aspect ratio byte, left at 0.
  bytes_.push_back(0);
  PutTable(global_table);
}

void GifBuilder::Put16(int value) {
  bytes_.push_back(value & 0xFF);
  bytes_.push_back((value >> 8) & 0xFF);
}

void GifBuilder::PutTable(const std::vector<Rgb>& table) {
  for (const Rgb& c : table) {
    bytes_.push_back(c.r);
    bytes_.push_back(c.g);
    bytes_.push_back(c.b);
  }
}

// Each sub-block is a length byte followed by up to block_size bytes, so block_size has to be at
// most 255 to fit in the length byte; empty data writes only the terminator, when one is asked
// for.
void GifBuilder::PutSubBlocks(const Bytes& data, int block_size, bool terminator) {
  for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(block_size)) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(block_size), data.size() - at);
    bytes_.push_back(static_cast<std::uint8_t>(n));
    bytes_.insert(bytes_.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                  data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  if (terminator) bytes_.push_back(0);
}

GifBuilder& GifBuilder::Control(int disposal, int transparent_index, int delay, bool user_input) {
  bytes_.insert(bytes_.end(), {0x21, 0xF9, 0x04});
  // Packed byte: disposal in bits 2 to 4, user input in bit 1 and the transparency flag in bit 0;
  // disposal 2 with index 3 gives 9.
  bytes_.push_back(static_cast<std::uint8_t>((disposal << 2) | (user_input ? 2 : 0) |
                                             (transparent_index >= 0 ? 1 : 0)));
  Put16(delay);
  // Without transparency the index byte is still written, as 0.
  bytes_.push_back(static_cast<std::uint8_t>(transparent_index >= 0 ? transparent_index : 0));
  bytes_.push_back(0);
  return *this;
}

GifBuilder& GifBuilder::AddImage(const Image& image) {
  bytes_.push_back(0x2C);
  Put16(image.left);
  Put16(image.top);
  Put16(image.width);
  Put16(image.height);
  // Local tables carry no colour resolution field, unlike the global table.
  int flags = image.interlaced ? 0x40 : 0;
  std::vector<Rgb> table = image.local_table;
  if (!table.empty()) {
    int code = 0;
    while ((2 << code) < static_cast<int>(table.size())) ++code;
    flags |= 0x80 | code;
    table.resize(static_cast<std::size_t>(2) << code, Rgb{0, 0, 0});
  }
  bytes_.push_back(static_cast<std::uint8_t>(flags));
  PutTable(table);
  bytes_.push_back(static_cast<std::uint8_t>(image.lzw.min_code_size));
  PutSubBlocks(PackCodes(EncodeLzw(image.indexes, image.lzw)), image.block_size, true);
  return *this;
}

// Writes no local table and takes the data bytes as given; with terminator false, the data ends
// without its closing empty sub-block.
GifBuilder& GifBuilder::AddImageData(int left, int top, int width, int height, int min_code_size,
                                     const Bytes& data, int block_size, bool terminator) {
  bytes_.push_back(0x2C);
  Put16(left);
  Put16(top);
  Put16(width);
  Put16(height);
  bytes_.push_back(0);
  bytes_.push_back(static_cast<std::uint8_t>(min_code_size));
  PutSubBlocks(data, block_size, terminator);
  return *this;
}

GifBuilder& GifBuilder::Comment(const std::string& text) {
  bytes_.insert(bytes_.end(), {0x21, 0xFE});
  PutSubBlocks(Bytes(text.begin(), text.end()), 255, true);
  return *this;
}

GifBuilder& GifBuilder::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifBuilder& GifBuilder::Trailer() {
  bytes_.push_back(0x3B);
  return *this;
}

// Stream errors are not checked, and the path is returned either way.
std::filesystem::path GifBuilder::Write(const std::filesystem::path& file) const {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  return file;
}

// Rows are taken by pass: every 8th row from 0, every 8th from 4, every 4th from 2, then every 2nd
// from 1, so height 5 gives the order 0, 4, 2, 1, 3. rows must hold width * height indexes.
std::vector<std::uint8_t> Interlace(const std::vector<std::uint8_t>& rows, int width, int height) {
  std::vector<std::uint8_t> out;
  out.reserve(rows.size());
  const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const auto& pass : passes) {
    for (int y = pass[0]; y < height; y += pass[1]) {
      out.insert(out.end(), rows.begin() + y * width, rows.begin() + (y + 1) * width);
    }
  }
  return out;
}

TempFolder::TempFolder(const std::string& name)
    : path_(std::filesystem::path(ZR_TEST_BINARY_DIR) / "framecut-tests" / name) {
  // Content left over from an earlier run is removed first, so each test starts with an empty
  // folder.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // Errors are ignored, so the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool RunFfmpeg(const std::string& arguments) {
  // The command runs through the shell, so callers must quote any paths inside arguments; success
  // means exit status 0.
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
  return std::system(command.c_str()) == 0;
}

std::vector<Rgb> Palette(int count) {
  std::vector<Rgb> table;
  for (int i = 0; i < count; ++i) {
    // Red equals i, so the colours are distinct while count is at most 256.
    table.push_back(Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                        static_cast<std::uint8_t>((i * 7 + 3) & 0xFF)});
  }
  return table;
}

}  // namespace zr::framecut::test
