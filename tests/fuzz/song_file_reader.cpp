// The song file reader in direct mode on any file: open, then read each stream it offers at its
// start, in its middle, across its end and past it, before and after a track switch.
#include <algorithm>
#include <vector>

#include "shared/container/song_file_reader.h"
#include "tests/fuzz/container_seeds.h"
#include "tests/fuzz/fuzz_support.h"

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() {
  std::vector<Seed> seeds = ZrvSeeds();
  for (Seed& seed : ZrdSeeds()) seeds.push_back(std::move(seed));
  return seeds;
}
}  // namespace zr::fuzz

namespace {

constexpr std::uint32_t kWindow = 70000;  // more than one .zrd piece

using Getter = int (CSongFileReader::*)(std::uint64_t, std::uint32_t, std::uint8_t*, std::uint32_t*);

void ReadAround(CSongFileReader& reader, Getter get, std::uint64_t size, std::vector<std::uint8_t>& buffer) {
  const std::uint64_t places[] = {0, size / 2, size > kWindow / 2 ? size - kWindow / 2 : 0, size, size + 10};
  for (const std::uint64_t at : places) {
    std::uint32_t got = 0;
    (reader.*get)(at, kWindow, buffer.data(), &got);
    if (got > kWindow) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zr::fuzz::MemoryFile memory;
  static std::vector<std::uint8_t> buffer(kWindow);
  // One reader for the run: its rings are megabytes, allocated once; Open closes the last song.
  static CSongFileReader& reader = *[] {
    static CSongFileReader one;
    one.SetThreaded(false);
    return &one;
  }();
  const int fixed_track = static_cast<int>(size % 3);
  const int swap = static_cast<int>((size / 3) % 2);
  int dvd_flag = -1;
  const int opened = reader.Open(memory.Hold(data, size).string(), fixed_track, swap, &dvd_flag);
  if (opened == 0) return 0;
  reader.SetStreaming(true);
  for (int pass = 0; pass < 2; ++pass) {
    if (reader.HasVideo()) ReadAround(reader, &CSongFileReader::GetAviData, reader.GetAviSize(), buffer);
    if (reader.HasWav()) ReadAround(reader, &CSongFileReader::GetWavData, reader.GetWavSize(), buffer);
    if (opened == 2) ReadAround(reader, &CSongFileReader::GetZrdData, reader.GetZrdSize(), buffer);
    reader.SelectTrack(0);
  }
  reader.Close();
  return 0;
}
