// The MP3 encoder library the recorder loads by name: the seven functions of the blade-style
// encoder interface over libmp3lame. Streams are handles; a call on a closed handle fails.
//
// The configuration record (kind 256, 331 bytes, little-endian) is read at these offsets:
// 12 input rate, 16 output rate (0: the library's choice), 20 mode (1 joint stereo, 3 mono),
// 24 bit rate in kbit/s, 32 preset, 60 original, 84 reservoir off. Other kinds and sizes are
// refused. Preset 4, the one the recorder asks for, encodes at lame quality 2; other presets at 5.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace zr::lame {

/// Results (0 = success).
enum BeResult : std::uint32_t {
  kBeOk = 0,
  kBeInvalidFormat = 1,
  kBeInvalidFormatParameters = 2,
  kBeNoMoreHandles = 3,
  kBeInvalidHandle = 4,
  kBeBufferTooSmall = 5,
};

using BeStream = std::uint32_t;
inline constexpr std::uint32_t kBeConfigKind = 256;
inline constexpr std::size_t kBeConfigSize = 331;
inline constexpr std::size_t kBeVersionSize = 265;

/// Opens a stream; out: samples per chunk (all channels), output buffer bytes, the stream.
std::uint32_t beInitStream(std::span<const std::uint8_t> config, std::uint32_t* samples, std::uint32_t* bufferBytes,
                           BeStream* stream);
/// Encodes `samples` 16-bit samples (all channels counted) into `output`; out: bytes written.
std::uint32_t beEncodeChunk(BeStream stream, std::uint32_t samples, const std::int16_t* pcm, std::uint8_t* output,
                            std::uint32_t* written);
/// Flushes the last MP3 bytes into `output`; out: bytes written.
std::uint32_t beDeinitStream(BeStream stream, std::uint8_t* output, std::uint32_t* written);
/// Releases the stream.
std::uint32_t beCloseStream(BeStream stream);
/// Fills the version record (at least kBeVersionSize bytes): major, minor, engine major, minor.
void beVersion(std::span<std::uint8_t> version);
/// Writes the tag of the stream flushed last into the finished file `fileName`.
std::uint32_t beWriteVBRHeader(const char* fileName);
/// Writes the tag of `stream` (flushed, not yet closed) into the finished file `fileName`.
std::uint32_t beWriteInfoTag(BeStream stream, const char* fileName);

/// The library's functions as a loader hands them out; a missing one is null.
struct LameFunctions {
  decltype(&beInitStream) initStream = nullptr;
  decltype(&beEncodeChunk) encodeChunk = nullptr;
  decltype(&beDeinitStream) deinitStream = nullptr;
  decltype(&beCloseStream) closeStream = nullptr;
  decltype(&beVersion) version = nullptr;
  decltype(&beWriteVBRHeader) writeVbrHeader = nullptr;
  decltype(&beWriteInfoTag) writeInfoTag = nullptr;
};

/// The library's own functions, all present.
LameFunctions BuiltInLameFunctions();

/// A loaded library: its functions while the object lives.
class LameModule {
 public:
  explicit LameModule(LameFunctions functions) : functions_(functions) {}
  const LameFunctions& Functions() const { return functions_; }

 private:
  LameFunctions functions_;
};

/// Loads the library by name ("lame_enc.dll", any case); null when it cannot be loaded.
using LameLoader = std::function<std::unique_ptr<LameModule>(std::string_view name)>;
std::unique_ptr<LameModule> LoadLameModule(std::string_view name);
/// Replaces the loader (tests: a failing one, or one that strips a function); an empty function
/// restores the built-in one. Returns the previous loader.
LameLoader SetLameLoader(LameLoader loader);

}  // namespace zr::lame
