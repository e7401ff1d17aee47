/*
 * Makes the venue's applause and boo as 16-bit samples and writes them as mono WAVE files.
 * Applause sums 420 short noise bursts, started at random points by a fixed-seed generator, into a
 * mix of doubles that is then shaped and scaled. Boo builds a tone with two overtones on a
 * falling, wavering pitch. Both pass through ToSample, and WriteVenueSound stores them
 * little-endian.
 */
#include "tools/make-venue/venue_sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "platform/system/byte_order.h"
#include "player/recording/riff_wave_writer.h"

namespace zr::tools {
namespace {

// Clamping first makes a mix louder than 1 stop at ±32767 rather than wrap; 0.5 gives
// lround(16383.5) = 16384.
std::int16_t ToSample(double value) {
  return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

}  // namespace

std::vector<std::int16_t> ApplauseSamples() {
  // 22050 * 5 / 2 = 55125 samples, 2.5 s.
  const std::size_t count = kVenueSoundRate * 5 / 2;
  std::vector<double> mix(count, 0.0);
  std::mt19937 random(20261216);  // fixed: every venue gets the same file
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::uniform_int_distribution<std::size_t> start(0, count - 1);
  // Each clap: 25 ms of noise that dies away fast, brightened by a first difference.
  const std::size_t clapLength = kVenueSoundRate / 40;
  for (int clap = 0; clap < 420; ++clap) {
    const std::size_t at = start(random);
    const double loudness = 0.15 + 0.25 * (noise(random) + 1.0) / 2.0;
    double previous = 0.0;
    // A clap that starts near the end is cut off at count.
    for (std::size_t i = 0; i < clapLength && at + i < count; ++i) {
      const double white = noise(random);
      const double bright = white - 0.6 * previous;
      previous = white;
      mix[at + i] += loudness * bright * std::exp(-static_cast<double>(i) / (clapLength / 5.0));
    }
  }
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Swells in over 0.2 s and fades over the last 0.6 s.
    const double t = static_cast<double>(i) / kVenueSoundRate;
    const double total = static_cast<double>(count) / kVenueSoundRate;
    // At t = 0.1 s the envelope is 0.5, and it falls to 0 at the last sample.
    const double envelope = std::min({1.0, t / 0.2, (total - t) / 0.6});
    samples[i] = ToSample(0.8 * envelope * mix[i]);
  }
  return samples;
}

std::vector<std::int16_t> BooSamples() {
  const std::size_t count = kVenueSoundRate * 9 / 5;
  std::vector<std::int16_t> samples(count);
  double phase = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kVenueSoundRate;
    const double total = static_cast<double>(count) / kVenueSoundRate;
    // A voice that sinks from 190 to 120 Hz and wavers 5 times a second.
    const double frequency = 190.0 - 70.0 * t / total + 6.0 * std::sin(2 * std::numbers::pi * 5.0 * t);
    // Summing the phase, not computing 2πft, keeps the wave unbroken while the pitch moves.
    phase += 2 * std::numbers::pi * frequency / kVenueSoundRate;
    const double voice = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
    const double envelope = std::min({1.0, t / 0.15, (total - t) / 0.4});
    samples[i] = ToSample(0.35 * envelope * voice);
  }
  return samples;
}

bool WriteVenueSound(const std::filesystem::path& file, const std::vector<std::int16_t>& samples) {
  audio::PcmFormat format;
  format.channels = 1;
  format.samplesPerSec = kVenueSoundRate;
  format.bitsPerSample = 16;
  format.blockAlign = 2;
  format.avgBytesPerSec = kVenueSoundRate * 2;
  CRiffWaveWriter writer;
  if (!writer.Create(file, format)) return false;
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    system::StoreLe16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
  }
  const bool written = writer.Write(bytes.data(), bytes.size()) == bytes.size();
  // Close runs even after a short write; either failure gives false.
  return writer.Close() && written;
}

}  // namespace zr::tools
