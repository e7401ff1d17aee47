// The encoder scripts of the compression page: the script's lines, the codec block of each
// quality, and the check that a path can be written into a script unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zr::production {

/// The resize and video rate the quality combo box offers.
enum class CompressionQuality { k320, k480 };

/// The codec configuration block: 3,012 bytes whose second 32-bit value is the video rate in
/// kbit/s (520 for 320, 950 for 480).
std::string CodecBlock(CompressionQuality quality);

/// Builds one script from its parts, in UTF-16; Finish gives the GBK bytes with every backslash
/// doubled. `folder` and `title` name the files the encoder saves ("folder\title.wav").
class CompressionScript {
 public:
  /// Opens `source` and clears its input streams.
  CompressionScript& OpenAndClear(std::u16string_view source);
  /// The first audio stream's settings (MP3, 48 kHz stereo).
  CompressionScript& FirstAudioSettings();
  /// Saves the first audio stream as "folder\title.wav" (`suffix` before ".wav").
  CompressionScript& AudioSave(std::u16string_view folder, std::u16string_view title, std::u16string_view suffix = u"");
  /// The second audio stream from "folder\title.wav".
  CompressionScript& SecondAudioSettings(std::u16string_view folder, std::u16string_view title);
  /// The video settings: xvid, the quality's codec block and resize.
  CompressionScript& VideoSettings(CompressionQuality quality);
  /// Saves the AVI as "folder\title.zrt".
  CompressionScript& VideoSave(std::u16string_view folder, std::u16string_view title);
  /// Closes the encoder.
  CompressionScript& End();
  /// The script in GBK, every backslash doubled.
  std::string Finish() const;
  /// The lines as built, before doubling.
  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
};

/// Whether `text` can stand in a script: no double quote, backslash or control character, and a
/// GBK form that reads back the same. Anything else would end the script's string early, change
/// which file the encoder names, or name another file after the conversion to GBK.
bool FitsScript(std::u16string_view text);

/// Writes the script file anew. False when it cannot be created or written whole.
bool WriteScriptFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace zr::production
