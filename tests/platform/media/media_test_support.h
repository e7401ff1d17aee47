// Test helpers for media: ffmpeg-made material, a recording owner window and a tone meter.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/media/graph.h"
#include "platform/media/owner_window.h"
#include "platform/media/test_probes.h"

namespace media_test {

/// Path of a media file made once by ffmpeg with the given arguments (inputs, codecs, format),
/// cached under the build folder by name.
std::string MakeMedia(const std::string& name, const std::string& ffmpegArguments);

/// Common material: test pattern video and sine tones (440 Hz first, 880 Hz second).
std::string Mpeg2TwoAudio(int seconds = 12);   // MPEG-2 program stream, two MP2 audio streams
std::string Mpeg1Plain(int seconds = 6);       // MPEG-1 system stream, one audio stream
std::string AviTwoAudio(int seconds = 6);      // AVI, MPEG-4 video and two PCM audio streams
std::string AviVideoOnly(int seconds = 6);     // AVI without audio
std::string WavTone(int frequency, int seconds = 6);  // mono PCM WAV
std::string WavStereoSplit(int seconds = 6);   // stereo WAV: 440 Hz left, 880 Hz right

std::vector<std::uint8_t> ReadFile(const std::string& path);

using media::HeadlessWith;
using media::RecordingOwner;
using media::ToneMeter;

using media::WaitUntil;

}  // namespace media_test
