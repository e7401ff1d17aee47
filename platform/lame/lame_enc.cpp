/*
 * Implements the blade-style encoder functions over libmp3lame. Each stream is a lame encoder kept
 * in a global map under a numeric handle, looked up under one mutex on every call. beInitStream
 * opens it, beEncodeChunk feeds it, beDeinitStream flushes it and marks it the last flushed, the
 * tag functions write lame's tag into the finished file, and beCloseStream erases it, closing the
 * encoder. LoadLameModule hands out these functions unless another loader was set.
 */
#include "platform/lame/lame_enc.h"

#include <lame/lame.h>
#include <strings.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/system/byte_order.h"

namespace zr::lame {
namespace {

constexpr int kPresetQuality = 2;   // preset 4, the high-quality one the recorder asks for
constexpr int kDefaultQuality = 5;  // every other preset

// Deleter for the encoder handle, so erasing a Stream from the map closes its encoder.
struct LameCloser {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

// One open encoder with the sizes beInitStream reported; chunkSamples counts the samples of all
// channels together.
struct Stream {
  std::unique_ptr<lame_global_flags, LameCloser> flags;
  int channels = 2;
  std::uint32_t chunkSamples = 0;
  std::uint32_t bufferBytes = 0;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::mutex g_mutex;
std::map<BeStream, Stream> g_streams;
// Handles start at 1 and skip 0 when the counter wraps, so 0 never names a stream and stands for
// none in g_lastFlushed.
BeStream g_next = 1;
BeStream g_lastFlushed = 0;  // the stream beWriteVBRHeader tags

Stream* FindLocked(BeStream stream) {
  auto found = g_streams.find(stream);
  return found == g_streams.end() ? nullptr : &found->second;
}

// The file must already exist and is opened for update, because lame writes its tag into the first
// frame it kept free. A null name, a file that cannot be opened or a failed flush give
// kBeInvalidFormatParameters, and the file is closed on every return.
std::uint32_t WriteTag(Stream& stream, const char* fileName) {
  if (!fileName) return kBeInvalidFormatParameters;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb+"));
  if (!file) return kBeInvalidFormatParameters;
  lame_mp3_tags_fid(stream.flags.get(), file.get());
  return std::fflush(file.get()) == 0 ? kBeOk : kBeInvalidFormatParameters;
}

std::mutex g_loader_mutex;
LameLoader g_loader;

}  // namespace

std::uint32_t beInitStream(std::span<const std::uint8_t> config, std::uint32_t* samples, std::uint32_t* bufferBytes,
                           BeStream* stream) {
  using zr::system::LoadLe32;
  // The record must hold at least 331 bytes, with kind 256 at offset 0 and its own size 331 at
  // offset 8. Zero rates and modes other than 1 and 3 are refused before any encoder is made.
  if (!samples || !bufferBytes || !stream) return kBeInvalidFormatParameters;
  if (config.size() < kBeConfigSize || LoadLe32(config.data()) != kBeConfigKind ||
      LoadLe32(config.data() + 8) != kBeConfigSize)
    return kBeInvalidFormat;
  const std::uint32_t inputRate = LoadLe32(config.data() + 12);
  const std::uint32_t outputRate = LoadLe32(config.data() + 16);
  const std::uint32_t mode = LoadLe32(config.data() + 20);
  const std::uint32_t bitRate = LoadLe32(config.data() + 24);
  const std::uint32_t preset = LoadLe32(config.data() + 32);
  const std::uint32_t original = LoadLe32(config.data() + 60);
  const std::uint32_t noReservoir = LoadLe32(config.data() + 84);
  if (inputRate == 0 || bitRate == 0 || (mode != 1 && mode != 3)) return kBeInvalidFormatParameters;

  Stream opened;
  opened.flags.reset(lame_init());
  if (!opened.flags) return kBeNoMoreHandles;
  lame_global_flags* flags = opened.flags.get();
  opened.channels = mode == 3 ? 1 : 2;
  lame_set_num_channels(flags, opened.channels);
  lame_set_in_samplerate(flags, static_cast<int>(inputRate));
  if (outputRate != 0) lame_set_out_samplerate(flags, static_cast<int>(outputRate));
  lame_set_mode(flags, mode == 3 ? MONO : JOINT_STEREO);
  lame_set_VBR(flags, vbr_off);
  lame_set_brate(flags, static_cast<int>(bitRate));
  lame_set_quality(flags, preset == 4 ? kPresetQuality : kDefaultQuality);
  lame_set_original(flags, original ? 1 : 0);
  lame_set_disable_reservoir(flags, noReservoir ? 1 : 0);
  // The first frame is kept free for the tag that beWriteInfoTag writes at the end.
  lame_set_bWriteVbrTag(flags, 1);
  if (lame_init_params(flags) < 0) return kBeInvalidFormatParameters;
  // 1152 samples per channel is one MP3 frame, and the buffer follows lame's worst-case bound of
  // 1.25 times the samples plus 7200. In stereo that gives 2304 samples and 2304 * 5 / 4 + 7200 =
  // 10080 bytes; in mono, 1152 samples and 8640 bytes.
  opened.chunkSamples = 1152u * static_cast<std::uint32_t>(opened.channels);
  opened.bufferBytes = opened.chunkSamples * 5 / 4 + 7200;

  // Only the handle counter and the map are shared, so the encoder is fully set up before the lock
  // is taken.
  std::lock_guard lock(g_mutex);
  const BeStream id = g_next++;
  if (g_next == 0) g_next = 1;
  *samples = opened.chunkSamples;
  *bufferBytes = opened.bufferBytes;
  *stream = id;
  g_streams.emplace(id, std::move(opened));
  return kBeOk;
}

std::uint32_t beEncodeChunk(BeStream stream, std::uint32_t samples, const std::int16_t* pcm, std::uint8_t* output,
                            std::uint32_t* written) {
  std::lock_guard lock(g_mutex);
  Stream* found = FindLocked(stream);
  if (!found) return kBeInvalidHandle;
  if (!pcm || !output || !written) return kBeInvalidFormatParameters;
  if (samples > found->chunkSamples) return kBeBufferTooSmall;
  // Samples count every channel while lame takes frames, so 2304 stereo samples are 1152 frames.
  const int frames = static_cast<int>(samples) / found->channels;
  // libmp3lame takes non-const input it only reads.
  short* input = const_cast<short*>(reinterpret_cast<const short*>(pcm));
  const int produced =
      found->channels == 2
          ? lame_encode_buffer_interleaved(found->flags.get(), input, frames, output, static_cast<int>(found->bufferBytes))
          : lame_encode_buffer(found->flags.get(), input, input, frames, output, static_cast<int>(found->bufferBytes));
  if (produced < 0) {
    *written = 0;
    // lame returns -1 when the output buffer is too small; any other negative result is reported
    // as bad parameters.
    return produced == -1 ? kBeBufferTooSmall : kBeInvalidFormatParameters;
  }
  *written = static_cast<std::uint32_t>(produced);
  return kBeOk;
}

std::uint32_t beDeinitStream(BeStream stream, std::uint8_t* output, std::uint32_t* written) {
  std::lock_guard lock(g_mutex);
  Stream* found = FindLocked(stream);
  if (!found) return kBeInvalidHandle;
  if (!output || !written) return kBeInvalidFormatParameters;
  const int produced = lame_encode_flush(found->flags.get(), output, static_cast<int>(found->bufferBytes));
  if (produced < 0) {
    *written = 0;
    return kBeBufferTooSmall;
  }
  *written = static_cast<std::uint32_t>(produced);
  // The stream stays open so its tag can still be written, and beWriteVBRHeader tags whichever
  // stream was flushed last.
  g_lastFlushed = stream;
  return kBeOk;
}

std::uint32_t beCloseStream(BeStream stream) {
  std::lock_guard lock(g_mutex);
  if (g_streams.erase(stream) == 0) return kBeInvalidHandle;
  if (g_lastFlushed == stream) g_lastFlushed = 0;
  return kBeOk;
}

void beVersion(std::span<std::uint8_t> version) {
  // A span that is too small is left untouched; otherwise the whole span is zeroed, so bytes the
  // version does not set read as zero.
  if (version.size() < kBeVersionSize) return;
  std::fill(version.begin(), version.end(), std::uint8_t{0});
  version[0] = 1;   // interface major
  version[1] = 32;  // interface minor
  version[2] = 3;   // engine major
  version[3] = 100; // engine minor
  const char* url = get_lame_url();
  std::strncpy(reinterpret_cast<char*>(version.data()) + 8, url ? url : "", 128);
}

std::uint32_t beWriteVBRHeader(const char* fileName) {
  std::lock_guard lock(g_mutex);
  Stream* found = FindLocked(g_lastFlushed);
  if (!found) return kBeInvalidHandle;
  return WriteTag(*found, fileName);
}

std::uint32_t beWriteInfoTag(BeStream stream, const char* fileName) {
  std::lock_guard lock(g_mutex);
  Stream* found = FindLocked(stream);
  if (!found) return kBeInvalidHandle;
  return WriteTag(*found, fileName);
}

LameFunctions BuiltInLameFunctions() {
  return {&beInitStream, &beEncodeChunk, &beDeinitStream, &beCloseStream,
          &beVersion,    &beWriteVBRHeader, &beWriteInfoTag};
}

std::unique_ptr<LameModule> LoadLameModule(std::string_view name) {
  LameLoader loader;
  {
    std::lock_guard lock(g_loader_mutex);
    // The loader is copied under the lock and called outside it, so a slow loader does not hold up
    // SetLameLoader and a loader may itself call it.
    loader = g_loader;
  }
  if (loader) return loader(name);
  constexpr std::string_view kName = "lame_enc.dll";
  // Without a loader, only the built-in name matches, compared whole and ignoring case:
  // "LAME_ENC.DLL" loads, "lame_enc" does not.
  if (name.size() != kName.size() || strncasecmp(name.data(), kName.data(), kName.size()) != 0) return nullptr;
  return std::make_unique<LameModule>(BuiltInLameFunctions());
}

LameLoader SetLameLoader(LameLoader loader) {
  std::lock_guard lock(g_loader_mutex);
  return std::exchange(g_loader, std::move(loader));
}

}  // namespace zr::lame
