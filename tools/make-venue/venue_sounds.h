// The two sound effects of a new venue, made here rather than shipped: applause (bursts of
// shaped noise, like many hands) and boo (a falling, wavering low voice), 16-bit mono WAVE.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zr::tools {

inline constexpr std::uint32_t kVenueSoundRate = 22050;

/// About 2.5 s of applause at kVenueSoundRate, the same samples on every run.
std::vector<std::int16_t> ApplauseSamples();
/// About 1.8 s of booing at kVenueSoundRate.
std::vector<std::int16_t> BooSamples();

/// Writes `samples` (mono, kVenueSoundRate) as a RIFF WAVE file; false when it cannot be written.
bool WriteVenueSound(const std::filesystem::path& file, const std::vector<std::int16_t>& samples);

}  // namespace zr::tools
