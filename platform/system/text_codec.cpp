#include "platform/system/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace zr::text {
namespace {

// One iconv descriptor for the duration of a conversion.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~IconvHandle() { iconv_close(handle_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

// Converts `size` bytes at `data`; on an invalid or unconvertible unit writes `replacement` (in the
// target encoding) and skips `unit` input bytes.
std::string Convert(const char* to, const char* from, const char* data, std::size_t size,
                    std::string_view replacement, std::size_t unit) {
  IconvHandle cd(to, from);
  std::string out;
  std::vector<char> buffer(4 * size + 16);
  char* in = const_cast<char*>(data);
  std::size_t in_left = size;
  while (in_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    std::size_t rc = iconv(cd.get(), &in, &in_left, &dst, &dst_left);
    out.append(buffer.data(), dst - buffer.data());
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a truncated sequence at the end): replace one unit and go on.
    out.append(replacement);
    std::size_t skip = std::min(unit, in_left);
    in += skip;
    in_left -= skip;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::u16string FromConverted(const std::string& bytes) {
  return LeBytesToUtf16({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace

std::string Utf16ToLeBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

std::u16string LeBytesToUtf16(std::span<const std::uint8_t> bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return text;
}

std::string Utf16ToGbk(std::u16string_view text) {
  std::string bytes = Utf16ToLeBytes(text);
  return Convert("GBK", "UTF-16LE", bytes.data(), bytes.size(), "?", 2);
}

std::u16string GbkToUtf16(std::string_view text) {
  return FromConverted(Convert("UTF-16LE", "GBK", text.data(), text.size(), std::string("?\0", 2), 1));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string bytes = Utf16ToLeBytes(text);
  return Convert("UTF-8", "UTF-16LE", bytes.data(), bytes.size(), "\xEF\xBF\xBD", 2);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  return FromConverted(
      Convert("UTF-16LE", "UTF-8", text.data(), text.size(), std::string("\xFD\xFF", 2), 1));
}

std::string GbkToUtf8(std::string_view text) { return Utf16ToUtf8(GbkToUtf16(text)); }

std::string Utf8ToGbk(std::string_view text) { return Utf16ToGbk(Utf8ToUtf16(text)); }

std::size_t BoundedLength(const char16_t* buffer, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && buffer[n] != u'\0') ++n;
  return n;
}

}  // namespace zr::text
