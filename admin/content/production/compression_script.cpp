/*
 * Builds the encoder's script text in UTF-16, one chained call per group of lines. The callers
 * order the calls as OpenAndClear, the audio or video settings, a save, then End. Quoted inserts
 * folder, title and source text without escaping, so callers first check each with FitsScript.
 * Finish converts to GBK and doubles backslashes that stand alone, and WriteScriptFile stores the
 * result. VideoSettings carries CodecBlock in base64.
 */
#include "admin/content/production/compression_script.h"

#include <fstream>

#include "platform/encoder/encoder_script.h"
#include "platform/system/byte_order.h"
#include "platform/system/text_codec.h"

namespace zr::production {
namespace {

// Also the length given to SetCompData.
constexpr std::size_t kCodecBlockSize = 3012;

// Joins up to three parts inside one pair of double quotes, with nothing escaped.
std::u16string Quoted(std::u16string_view a, std::u16string_view b = {}, std::u16string_view c = {}) {
  std::u16string text = u"\"";
  text.append(a).append(b).append(c);
  return text + u"\"";
}

}  // namespace

// A zero-filled block with two little-endian 32-bit values at offsets 0 and 4. The value at offset
// 4 is 520 for k320 and 950 for any other quality.
std::string CodecBlock(CompressionQuality quality) {
  std::string block(kCodecBlockSize, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
  zr::system::StoreLe32(bytes, 1);  // single-pass, fixed rate
  zr::system::StoreLe32(bytes + 4, quality == CompressionQuality::k320 ? 520 : 950);
  return block;
}

CompressionScript& CompressionScript::OpenAndClear(std::u16string_view source) {
  text_ += u"VirtualDub.Open(" + Quoted(source) + u",0,0);\r\n";
  text_ += u"VirtualDub.RemoveInputStreams();\r\n";
  return *this;
}

CompressionScript& CompressionScript::FirstAudioSettings() {
  text_ += u"VirtualDub.stream[0].SetSource(0x73647561,0);\r\n"
           u"VirtualDub.stream[0].SetMode(1);\r\n"
           u"VirtualDub.stream[0].SetInterleave(1,500,1,0,0);\r\n"
           u"VirtualDub.stream[0].SetClipMode(1,0);\r\n"
           u"VirtualDub.stream[0].SetConversion(48000,2,2,0,1);\r\n"
           u"VirtualDub.stream[0].SetVolume();\r\n"
           u"VirtualDub.stream[0].SetCompression(85,48000,2,0,16000,1,12,\"AQAEAAAAgAEBAAAA\");\r\n"
           u"VirtualDub.stream[0].EnableFilterGraph(0);\r\n"
           u"VirtualDub.stream[0].filters.Clear();\r\n";
  return *this;
}

// Folder "/out", title "A01" and suffix "_2" give "/out\A01_2.wav" in the text. Finish later
// doubles that backslash.
CompressionScript& CompressionScript::AudioSave(std::u16string_view folder, std::u16string_view title,
                                                std::u16string_view suffix) {
  std::u16string name(title);
  name.append(suffix).append(u".wav");
  text_ += u"VirtualDub.stream[0].SaveWAV(" + Quoted(folder, u"\\", name) + u");\r\n";
  return *this;
}

CompressionScript& CompressionScript::SecondAudioSettings(std::u16string_view folder, std::u16string_view title) {
  // Reads title.wav, the name AudioSave writes when no suffix is given. The two calls must use the
  // same folder and title.
  text_ += u"VirtualDub.stream[1].SetSource(" + Quoted(folder, u"\\", std::u16string(title) + u".wav") + u");\r\n";
  text_ += u"VirtualDub.stream[1].SetMode(0);\r\n"
           u"VirtualDub.stream[1].SetInterleave(1,500,1,0,0);\r\n"
           u"VirtualDub.stream[1].SetClipMode(1,0);\r\n"
           u"VirtualDub.stream[1].SetConversion(0,0,0,0,0);\r\n"
           u"VirtualDub.stream[1].SetVolume();\r\n"
           u"VirtualDub.stream[1].SetCompression();\r\n"
           u"VirtualDub.stream[1].EnableFilterGraph(0);\r\n"
           u"VirtualDub.stream[1].filters.Clear();\r\n";
  return *this;
}

CompressionScript& CompressionScript::VideoSettings(CompressionQuality quality) {
  text_ += u"VirtualDub.video.SetDepth(24,24);\r\n"
           u"VirtualDub.video.SetMode(3);\r\n"
           u"VirtualDub.video.SetFrameRate(0,1);\r\n"
           u"VirtualDub.video.SetIVTC(0,0,-1,0);\r\n"
           u"VirtualDub.video.SetRange(0,0);\r\n"
           u"VirtualDub.video.SetCompression(0x64697678,0,10000,0);\r\n";
  const std::string block = CodecBlock(quality);
  // The size given is 3012, the block's length before base64 encoding.
  text_ += u"VirtualDub.video.SetCompData(" + zr::text::Utf8ToUtf16(std::to_string(block.size())) + u"," +
           Quoted(zr::text::Utf8ToUtf16(zr::encoder::EncodeBase64(block))) + u");\r\n";
  text_ += u"VirtualDub.video.filters.Clear();\r\n"
           u"VirtualDub.video.filters.Add(\"resize\");\r\n";
  // The resize follows the quality: 320×240 for k320 and 480×360 otherwise.
  text_ += quality == CompressionQuality::k320 ? u"VirtualDub.video.filters.instance[0].Config(320,240,3);\r\n"
                                               : u"VirtualDub.video.filters.instance[0].Config(480,360,3);\r\n";
  return *this;
}

CompressionScript& CompressionScript::VideoSave(std::u16string_view folder, std::u16string_view title) {
  text_ += u"VirtualDub.SaveAVI(" + Quoted(folder, u"\\", std::u16string(title) + u".zrt") + u");\r\n";
  return *this;
}

CompressionScript& CompressionScript::End() {
  text_ += u"VirtualDub.Close();\r\n";
  return *this;
}

// A byte from 0x81 to 0xFE that has a following byte is copied together with it, unchanged. So
// 0x81 0x5C stays as it is, while a lone 0x5C becomes 0x5C 0x5C. A lead byte in the last position
// is copied alone.
std::string CompressionScript::Finish() const {
  const std::string gbk = zr::text::Utf16ToGbk(text_);
  std::string doubled;
  doubled.reserve(gbk.size() + 64);
  // GBK trail bytes can be 0x5C; only a lone byte below 0x80 is a character of its own.
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(gbk[i]);
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < gbk.size()) {
      doubled += gbk[i];
      doubled += gbk[++i];
      continue;
    }
    doubled += gbk[i];
    if (gbk[i] == '\\') doubled += '\\';
  }
  return doubled;
}

// Rejects double quotes, backslashes, C0 controls and DEL, then requires a GBK form. For example,
// "a\b" and "x\"y" both return false.
bool FitsScript(std::u16string_view text) {
  for (const char16_t c : text)
    if (c == u'"' || c == u'\\' || c < 0x20 || c == 0x7F) return false;
  return zr::text::HasGbkForm(text);
}

bool WriteScriptFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The stream state is read after close, so a short write or a failed close returns false.
  return static_cast<bool>(out);
}

}  // namespace zr::production
