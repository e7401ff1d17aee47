/*
 * Makes seed inputs for the container fuzzers by writing fixture files into the scratch folder,
 * running the ZRV and ZRD writers on them and reading the results back. FakeProgramStream builds a
 * synthetic program stream of an exact size from fixed header bytes and filler. ZrvSeeds combines
 * one AVI with zero, one or two WAV tracks, and ZrdSeeds converts a long and a short stream and
 * also adds a raw one. A converted seed is kept only when its writer reports success.
 */
#include "tests/fuzz/container_seeds.h"

#include <fstream>

#include "shared/container/zrd_writer.h"
#include "shared/container/zrv_writer.h"
#include "shared/fixtures/avi_builder.h"

namespace zr::fuzz {
namespace {

// Overwrites any earlier file with that name; write errors are not checked.
std::filesystem::path WriteScratch(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path file = ScratchFolder() / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file;
}

// Appends the same 14 fixed header bytes on every call.
void PutPack(std::vector<std::uint8_t>& out) {
  const std::uint8_t pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
  out.insert(out.end(), std::begin(pack), std::end(pack));
}

}  // namespace

std::vector<std::uint8_t> FakeProgramStream(std::size_t size) {
  std::vector<std::uint8_t> out;
  PutPack(out);
  // Sequence header: 720 x 576, aspect 4:3, 25 frames a second.
  const std::uint8_t sequence[] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0x00, 0x00, 0x10, 0x00};
  out.insert(out.end(), std::begin(sequence), std::end(sequence));
  const std::vector<std::uint8_t> filler = fixtures::Pattern(2000, 7);
  // Each filler block is a pack header plus 2000 pattern bytes. For size 3000 the stream grows
  // from 26 to 2040 to 4054 bytes, and the resize then cuts it to 3000, ending partway through a
  // block; a size below 26 cuts into the headers themselves.
  while (out.size() < size) {
    PutPack(out);
    out.insert(out.end(), filler.begin(), filler.end());
  }
  out.resize(size);
  return out;
}

std::vector<Seed> ZrvSeeds() {
  std::vector<fixtures::AviChunk> chunks;
  for (std::uint32_t i = 0; i < 6; ++i) {
    // Six chunks alternate the tags 00dc and 01wb, with 100, 137 and so on up to 285 bytes; only i
    // == 3 gets 5 in the third field, and only i == 4 gets false in the fourth.
    chunks.push_back({i % 2 ? "01wb" : "00dc", fixtures::Pattern(100 + 37 * i, i), i == 3 ? 5u : 0u, i != 4});
  }
  const auto avi = WriteScratch("seed.avi", fixtures::BuildAvi(chunks).bytes);
  const auto wav1 = WriteScratch("seed1.wav", fixtures::FakeWav(5000, 1));
  const auto wav2 = WriteScratch("seed2.wav", fixtures::FakeWav(4200, 2));
  container::ZrvWriteOptions options;
  options.seed = 11;
  std::vector<Seed> seeds;
  struct Shape {
    const char* name;
    const std::filesystem::path* first;
    const std::filesystem::path* second;
  } shapes[] = {{"video-only.zrv", nullptr, nullptr},
                {"one-track.zrv", &wav1, nullptr},
                {"two-tracks.zrv", &wav1, &wav2}};
  for (const Shape& shape : shapes) {
    const auto target = ScratchFolder() / shape.name;
    // A shape whose writer does not return 1 is left out of the seeds.
    if (container::WriteZrvContainer(target, avi, shape.first, shape.second, options) == 1) {
      seeds.push_back({shape.name, ReadAll(target)});
    }
  }
  return seeds;
}

std::vector<Seed> ZrdSeeds() {
  std::vector<Seed> seeds;
  const auto source = WriteScratch("seed.mpg", FakeProgramStream(140000));
  container::ZrdWriteOptions options;
  options.seed = 5;
  const auto zrd = ScratchFolder() / "seed.zrd";
  if (container::WriteZrdFile(source, zrd, options).ok) seeds.push_back({"zrd001.zrd", ReadAll(zrd)});
  const auto short_source = WriteScratch("short.mpg", FakeProgramStream(3000));
  const auto short_zrd = ScratchFolder() / "short.zrd";
  if (container::WriteZrdFile(short_source, short_zrd, options).ok) {
    seeds.push_back({"zrd001-short.zrd", ReadAll(short_zrd)});
  }
  // Added as it is, without conversion, so the fuzzer also starts from a plain stream.
  seeds.push_back({"plain.mpg", FakeProgramStream(5000)});
  return seeds;
}

}  // namespace zr::fuzz
