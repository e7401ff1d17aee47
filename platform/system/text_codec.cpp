#include "platform/system/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zr::text {

// One iconv descriptor, for a conversion or an encoder's life.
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

namespace {

// Converts `size` bytes at `data` with the descriptor `cd`; on an invalid or unconvertible unit
// writes `replacement` (in the target encoding) and skips `unit` input bytes.
std::string ConvertWith(iconv_t cd, const char* data, std::size_t size, std::string_view replacement,
                        std::size_t unit) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a kept descriptor starts each text afresh
  std::string out;
  std::vector<char> buffer(4 * size + 16);
  char* in = const_cast<char*>(data);
  std::size_t in_left = size;
  while (in_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer.data(), dst - buffer.data());
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a truncated sequence at the end): replace one unit and go on.
    out.append(replacement);
    std::size_t skip = std::min(unit, in_left);
    in += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string Convert(const char* to, const char* from, const char* data, std::size_t size,
                    std::string_view replacement, std::size_t unit) {
  IconvHandle cd(to, from);
  return ConvertWith(cd.get(), data, size, replacement, unit);
}

std::string Utf16ToGbkWith(iconv_t cd, std::u16string_view text) {
  const std::string bytes = Utf16ToLeBytes(text);
  return ConvertWith(cd, bytes.data(), bytes.size(), "?", 2);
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
  IconvHandle cd("GBK", "UTF-16LE");
  return Utf16ToGbkWith(cd.get(), text);
}

std::u16string GbkToUtf16(std::string_view text) {
  return FromConverted(Convert("UTF-16LE", "GBK", text.data(), text.size(), std::string("?\0", 2), 1));
}

bool HasGbkForm(std::u16string_view text) { return GbkToUtf16(Utf16ToGbk(text)) == text; }

// UTF-8 and UTF-16 are converted here directly rather than through iconv: every field value of
// the database passes through them, and opening a descriptor per call cost more than the
// database's own work. The results are iconv's: an unpaired surrogate is one U+FFFD, and so is
// each byte that does not begin a whole, shortest-form UTF-8 sequence of a scalar value.
std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  const auto put = [&out](char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0xD800 || unit > 0xDFFF) {
      put(unit);
    } else if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      put(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      put(0xFFFD);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  AppendUtf8ToUtf16(out, text);
  return out;
}


std::string GbkToUtf8(std::string_view text) { return Utf16ToUtf8(GbkToUtf16(text)); }

std::string Utf8ToGbk(std::string_view text) { return Utf16ToGbk(Utf8ToUtf16(text)); }

namespace {

// The characters that stand for single bytes of a file name that are no UTF-8.
constexpr char16_t kRawByteBase = 0xEF00;
bool IsRawByteCharacter(char32_t c) { return c >= 0xEF80 && c <= 0xEFFF; }

// The length of the well-formed UTF-8 sequence at the start of `bytes` and its code point, or 0.
std::size_t Utf8Sequence(std::string_view bytes, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The GBK text of `bytes` when every byte belongs to a GBK character and the text turns back
// into the same bytes; nothing otherwise.
std::optional<std::u16string> StrictGbk(std::string_view bytes) {
  std::u16string text = GbkToUtf16(bytes);
  if (text.find(u'?') != std::u16string::npos && bytes.find('?') == std::string_view::npos) return std::nullopt;
  if (Utf16ToGbk(text) != bytes) return std::nullopt;
  return text;
}

}  // namespace

void AppendUtf8ToUtf16(std::u16string& out, std::string_view text) {
  // Written through a pointer into room for the longest result (one unit a byte), then cut.
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char16_t* to = out.data() + start;
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = Utf8Sequence(text, c);
    if (length == 0) {
      *to++ = u'\uFFFD';
      text.remove_prefix(1);
      continue;
    }
    if (c < 0x10000) {
      *to++ = static_cast<char16_t>(c);
    } else {
      *to++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    text.remove_prefix(length);
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

bool IsValidUtf8(std::string_view bytes) {
  char32_t code = 0;
  while (!bytes.empty()) {
    const std::size_t length = Utf8Sequence(bytes, code);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::u16string FileNameToUtf16(std::string_view name) {
  std::u16string text;
  text.reserve(name.size());
  char32_t code = 0;
  while (!name.empty()) {
    std::size_t length = Utf8Sequence(name, code);
    if (length != 0 && !IsRawByteCharacter(code)) {
      AppendUtf16(text, code);
    } else {
      // A byte that is no UTF-8, or a character that would read back as one: byte by byte.
      length = std::max<std::size_t>(length, 1);
      for (std::size_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char16_t>(kRawByteBase + static_cast<unsigned char>(name[i])));
      }
    }
    name.remove_prefix(length);
  }
  return text;
}

std::string Utf16ToFileName(std::u16string_view text) {
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsRawByteCharacter(unit)) {
      name.push_back(static_cast<char>(unit - kRawByteBase));
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      AppendUtf8(name, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(name, 0xFFFD);
    } else {
      AppendUtf8(name, unit);
    }
  }
  return name;
}

namespace {

// `convert` applied to each part of a path between '/', the separators kept: a path may join
// UTF-8 folders and a GBK name ('/' is no byte of a GBK pair).
template <typename Text, typename Convert>
Text ByPart(std::string_view path, Convert convert) {
  Text text;
  while (true) {
    const std::size_t slash = path.find('/');
    text += convert(path.substr(0, slash));
    if (slash == std::string_view::npos) return text;
    text.push_back('/');
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

std::u16string FileNameToDisplayText(std::string_view name) {
  return ByPart<std::u16string>(name, [](std::string_view part) {
    if (IsValidUtf8(part)) return Utf8ToUtf16(part);
    if (auto gbk = StrictGbk(part)) return *std::move(gbk);
    return FileNameToUtf16(part);
  });
}

namespace {

// FileNameToGbk with `encode` for the UTF-8 parts.
template <typename Encode>
std::string FileNameToGbkWith(std::string_view name, Encode encode) {
  // A part that is no UTF-8 is taken to be GBK already.
  return ByPart<std::string>(name, [&](std::string_view part) {
    // ASCII is the same in both (and needs no converter).
    if (std::all_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      return std::string(part);
    return IsValidUtf8(part) ? encode(Utf8ToUtf16(part)) : std::string(part);
  });
}

}  // namespace

std::string FileNameToGbk(std::string_view name) {
  return FileNameToGbkWith(name, [](std::u16string_view text) { return Utf16ToGbk(text); });
}

GbkEncoder::GbkEncoder() : converter_(std::make_unique<IconvHandle>("GBK", "UTF-16LE")) {}

GbkEncoder::~GbkEncoder() = default;

std::string GbkEncoder::FromUtf16(std::u16string_view text) { return Utf16ToGbkWith(converter_->get(), text); }

std::string GbkEncoder::FromFileName(std::string_view name) {
  return FileNameToGbkWith(name, [this](std::u16string_view text) { return FromUtf16(text); });
}

std::size_t BoundedLength(const char16_t* buffer, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && buffer[n] != u'\0') ++n;
  return n;
}

}  // namespace zr::text
