/*
 * Makes test media with ffmpeg from lavfi sources: a 320x240, 25 fps test pattern and 44100 Hz
 * sine tones. The argument string is split into words, and the output path goes last. File names
 * carry the duration, plus the frequency for tones, so clips of different lengths never share a
 * file. ReadFile loads a made file whole for the in-memory stream tests.
 */
#include "media_test_support.h"

#include <gtest/gtest.h>

#include "tests/shared/fixtures/media_fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace media_test {

namespace fs = std::filesystem;

std::string MakeMedia(const std::string& name, const std::string& ffmpegArguments) {
  const fs::path target = fs::path(ZR_TEST_BINARY_DIR) / "media_fixtures" / name;
  std::vector<std::string> arguments;
  std::istringstream words(ffmpegArguments);
  // Splitting on whitespace means no single ffmpeg argument can contain a space.
  for (std::string word; words >> word;) arguments.push_back(word);
  // The callback receives the path to write and appends it as ffmpeg's final argument, the output
  // file.
  const bool made = zr::fixtures::MakeFileOnce(target, [&](const fs::path& partial) {
    std::vector<std::string> all = arguments;
    all.push_back(partial.string());
    return zr::fixtures::Ffmpeg(all);
  });
  if (!made) {
    ADD_FAILURE() << "ffmpeg failed: " << ffmpegArguments << " " << target;
    // The failure is non-fatal and the path is empty, so the caller's own open or render then
    // fails too.
    return {};
  }
  return target.string();
}

namespace {
std::string Seconds(int s) { return std::to_string(s); }
// Each fragment ends with a space so the fragments concatenate into one argument string.
std::string Pattern(int s) { return "-f lavfi -i testsrc=size=320x240:rate=25:duration=" + Seconds(s) + " "; }
std::string Sine(int f, int s) { return "-f lavfi -i sine=frequency=" + std::to_string(f) + ":sample_rate=44100:duration=" + Seconds(s) + " "; }
}  // namespace

std::string Mpeg2TwoAudio(int s) {
  return MakeMedia("two_audio_" + Seconds(s) + ".mpg",
                   Pattern(s) + Sine(440, s) + Sine(880, s) +
                       "-map 0 -map 1 -map 2 -c:v mpeg2video -b:v 1M -c:a mp2 -b:a 128k -ar 44100 -f vob");
}

std::string Mpeg1Plain(int s) {
  return MakeMedia("plain_" + Seconds(s) + ".mpg",
                   Pattern(s) + Sine(440, s) + "-map 0 -map 1 -c:v mpeg1video -b:v 1M -c:a mp2 -ar 44100 -f mpeg");
}

std::string AviTwoAudio(int s) {
  return MakeMedia("two_audio_" + Seconds(s) + ".avi",
                   Pattern(s) + Sine(440, s) + Sine(880, s) + "-map 0 -map 1 -map 2 -c:v mpeg4 -g 25 -c:a pcm_s16le");
}

std::string AviVideoOnly(int s) {
  return MakeMedia("video_only_" + Seconds(s) + ".avi", Pattern(s) + "-c:v mpeg4 -g 25");
}

std::string WavTone(int f, int s) {
  return MakeMedia("tone_" + std::to_string(f) + "_" + Seconds(s) + ".wav", Sine(f, s) + "-c:a pcm_s16le");
}

std::string WavStereoSplit(int s) {
  // amerge joins the two mono tones into one stereo stream, the first input taking the first
  // channel.
  return MakeMedia("split_" + Seconds(s) + ".wav",
                   Sine(440, s) + Sine(880, s) + "-filter_complex amerge=inputs=2 -c:a pcm_s16le");
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace media_test
