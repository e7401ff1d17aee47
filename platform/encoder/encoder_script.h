// Reading the encoder scripts the compression page writes: the source it opens, the audio file it
// saves, the WAV it adds as the second audio stream, the resize and the video rate of the codec
// block, and the AVI it saves. Script text is GBK with every backslash doubled; paths in it use
// the backslash as the separator between folder and file name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zr::encoder {

/// What one script asks the encoder to do. Paths are UTF-8 with '/' separators.
struct EncoderScript {
  std::string source;                      // VirtualDub.Open
  std::optional<std::string> saveWav;      // stream[0].SaveWAV
  std::optional<std::string> secondAudio;  // stream[1].SetSource (a WAV file)
  std::optional<std::string> saveAvi;      // VirtualDub.SaveAVI
  int resizeWidth = 0;                     // filters.instance[0].Config; 0 when absent
  int resizeHeight = 0;
  int videoKbps = 0;                       // second 32-bit value of the SetCompData block; 0 when absent
};

/// Parses a script. Returns nothing, with `error` set, when it opens no source or a line it relies
/// on is malformed.
std::optional<EncoderScript> ParseEncoderScript(std::string_view gbkText, std::string& error);

/// The first file `script` saves (SaveWAV, SaveAVI) that is not directly inside `folder`, the
/// target folder where the script itself lies: a path that leaves it through "..", names a folder
/// below or beside it, or no file at all. Nothing when every output lies inside. ffmpeg replaces
/// what it writes, so an output elsewhere would overwrite a file the run was never about.
std::optional<std::string> OutputOutsideFolder(const EncoderScript& script, const std::filesystem::path& folder);

/// The bytes of standard base64 text; nothing when it holds other characters.
std::optional<std::string> DecodeBase64(std::string_view text);
/// Standard base64 with padding.
std::string EncodeBase64(std::string_view bytes);

}  // namespace zr::encoder
