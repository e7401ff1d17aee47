/*
 * Reads an encoder script written in GBK into an EncoderScript: source, audio and video output
 * paths, a second audio source, a resize and a video bitrate. ParseEncoderScript converts the text
 * to UTF-8, splits it into lines and picks each line by a fixed prefix, using QuotedArgument and
 * ScriptPath for paths, IntegerArguments for the resize and DecodeBase64 for the codec block;
 * lines with no known prefix are skipped. OutputOutsideFolder checks the parsed output paths
 * against a folder, and EncodeBase64 is the counterpart of DecodeBase64.
 */
#include "platform/encoder/encoder_script.h"

#include <array>
#include <charconv>
#include <vector>

#include "platform/system/byte_order.h"
#include "platform/system/text_codec.h"

namespace zr::encoder {
namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The text between the first pair of double quotes after `from`, or nothing.
std::optional<std::string_view> QuotedArgument(std::string_view line, std::size_t from = 0) {
  // Quotes are not escaped: the first quote after the opening one ends the argument.
  const std::size_t open = line.find('"', from);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return line.substr(open + 1, close - open - 1);
}

// A script path: backslashes were doubled when the script was written, and a single backslash
// separates folder and file name.
std::string ScriptPath(std::string_view quoted) {
  std::string path;
  path.reserve(quoted.size());
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    // C:\\dir\\a.avi in the script text becomes C:/dir/a.avi; a lone backslash also becomes a
    // slash.
    if (quoted[i] == '\\') {
      if (i + 1 < quoted.size() && quoted[i + 1] == '\\') ++i;
      path += '/';
    } else {
      path += quoted[i];
    }
  }
  return path;
}

// The integers of "(a,b,c)" after `name`.
std::vector<int> IntegerArguments(std::string_view line, std::string_view name) {
  std::vector<int> values;
  // The first occurrence of name anchors the search, and arguments are split on commas up to the
  // first ')'.
  std::size_t at = line.find(name);
  if (at == std::string_view::npos) return values;
  at = line.find('(', at);
  if (at == std::string_view::npos) return values;
  const std::size_t end = line.find(')', at);
  if (end == std::string_view::npos) return values;
  std::string_view args = line.substr(at + 1, end - at - 1);
  while (!args.empty()) {
    const std::size_t comma = args.find(',');
    std::string_view item = args.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    int value = 0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (ec != std::errc()) break;
    values.push_back(value);
    if (comma == std::string_view::npos) break;
    args.remove_prefix(comma + 1);
  }
  return values;
}

bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::array<int, 256> values{};
  // -1 marks bytes outside the alphabet; any such byte, blanks and line ends included, makes the
  // decode fail.
  values.fill(-1);
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int>(i);
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const int value = values[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    // Each character adds six bits and a byte is emitted whenever eight are held: four characters
    // give three bytes, and two give one byte with four bits left over and dropped.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  // Each group of three bytes gives four characters; a last group of one byte gives two characters
  // and "==", of two bytes three characters and "=".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    text += kBase64Alphabet[(group >> 18) & 63];
    text += kBase64Alphabet[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? kBase64Alphabet[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kBase64Alphabet[group & 63] : '=';
  }
  return text;
}

std::optional<std::string> OutputOutsideFolder(const EncoderScript& script, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The folder and each output are made absolute and normalised lexically, without touching the
  // disk, so a/../b compares as b.
  const fs::path base = fs::absolute(folder, error).lexically_normal();
  // "/t/" and "/t" are one folder.
  const fs::path inside = base.has_filename() ? base : base.parent_path();
  // SaveWAV is checked before SaveAVI, unset outputs are skipped, and the first output that fails
  // is returned as written in the script.
  for (const auto* output : {&script.saveWav, &script.saveAvi}) {
    if (!*output) continue;
    const fs::path path = fs::absolute(fs::path(**output), error).lexically_normal();
    // An output is inside only when its parent is exactly the folder: for folder /t, /t/a.avi
    // passes while /t/sub/a.avi and /t/../a.avi do not.
    if (error || !path.has_filename() || path.filename() == ".." || path.parent_path() != inside) return **output;
  }
  return std::nullopt;
}

std::optional<EncoderScript> ParseEncoderScript(std::string_view gbkText, std::string& error) {
  // Converted once, so every prefix, quote and path below works on UTF-8.
  const std::string text = zr::text::GbkToUtf8(gbkText);
  EncoderScript script;
  bool opened = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    // The last line need not end with '\n'; a trailing '\r' is dropped so CRLF scripts read the
    // same.
    rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // Shared by the path lines: sets error, naming the line kind, when no quoted argument is
    // found.
    auto quoted = [&](std::string_view what) -> std::optional<std::string> {
      const auto argument = QuotedArgument(line);
      if (!argument) {
        error = "malformed " + std::string(what) + " line";
        return std::nullopt;
      }
      return ScriptPath(*argument);
    };

    // Prefixes match only at the very start of a line, and a repeated line overwrites the earlier
    // value.
    if (StartsWith(line, "VirtualDub.Open(")) {
      const auto path = quoted("Open");
      if (!path) return std::nullopt;
      script.source = *path;
      opened = true;
    } else if (StartsWith(line, "VirtualDub.stream[0].SaveWAV(")) {
      script.saveWav = quoted("SaveWAV");
      if (!script.saveWav) return std::nullopt;
    } else if (StartsWith(line, "VirtualDub.stream[1].SetSource(\"")) {
      script.secondAudio = quoted("SetSource");
      if (!script.secondAudio) return std::nullopt;
    } else if (StartsWith(line, "VirtualDub.SaveAVI(")) {
      script.saveAvi = quoted("SaveAVI");
      if (!script.saveAvi) return std::nullopt;
    } else if (StartsWith(line, "VirtualDub.video.filters.instance[0].Config(")) {
      const auto values = IntegerArguments(line, "Config");
      // Width and height must both be present and positive; further arguments are ignored.
      if (values.size() < 2 || values[0] <= 0 || values[1] <= 0) {
        error = "malformed resize line";
        return std::nullopt;
      }
      script.resizeWidth = values[0];
      script.resizeHeight = values[1];
    } else if (StartsWith(line, "VirtualDub.video.SetCompData(")) {
      const auto block = QuotedArgument(line);
      const auto bytes = block ? DecodeBase64(*block) : std::nullopt;
      if (!bytes || bytes->size() < 8) {
        error = "malformed codec block";
        return std::nullopt;
      }
      // Bytes 4 to 7 of the decoded block, read little-endian, give the bitrate, which is why
      // fewer than eight bytes fail.
      script.videoKbps = static_cast<int>(zr::system::LoadLe32(reinterpret_cast<const std::uint8_t*>(bytes->data()) + 4));
    }
  }
  // Only an Open line is required; every other field keeps the value EncoderScript starts with.
  if (!opened) {
    error = "the script opens no source";
    return std::nullopt;
  }
  return script;
}

}  // namespace zr::encoder
