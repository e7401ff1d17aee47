/*
 * Drives the encoder's stream calls as a caller would. A config block built byte by byte goes to
 * beInitStream, which reports the samples per chunk and the output buffer size, and those sizes
 * then size the buffers for one beEncodeChunk, beDeinitStream and beCloseStream. After the close,
 * every call on the handle reports kBeInvalidHandle. Other tests split config faults into format
 * and parameter errors and swap the module loader out and back.
 */
#include "platform/lame/lame_enc.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/system/byte_order.h"

namespace zr::lame {
namespace {

// Writes each 32-bit field little-endian whatever the host order: the kind at 0, the block's own
// size at 8, the rate at 12 and the mode at 20. The remaining fixed values make a block that
// opens, and bytes left unwritten stay zero.
std::array<std::uint8_t, kBeConfigSize> Config(std::uint32_t rate = 88200, std::uint32_t mode = 1) {
  std::array<std::uint8_t, kBeConfigSize> c{};
  system::StoreLe32(c.data() + 0, kBeConfigKind);
  system::StoreLe32(c.data() + 4, 1);
  system::StoreLe32(c.data() + 8, kBeConfigSize);
  system::StoreLe32(c.data() + 12, rate);
  system::StoreLe32(c.data() + 20, mode);
  system::StoreLe32(c.data() + 24, 192);
  system::StoreLe32(c.data() + 32, 4);
  system::StoreLe32(c.data() + 36, 1);
  system::StoreLe32(c.data() + 60, 1);
  system::StoreLe32(c.data() + 84, 1);
  return c;
}

TEST(LameEnc, OpensStreamsWithTheChunkAndBufferSizes) {
  struct Case {
    std::uint32_t mode, samples, buffer;
  };
  for (const Case& c : {Case{1, 2304, 10080}, Case{3, 1152, 8640}}) {
    std::uint32_t samples = 0, buffer = 0;
    BeStream stream = 0;
    ASSERT_EQ(beInitStream(Config(88200, c.mode), &samples, &buffer, &stream), kBeOk);
    EXPECT_EQ(samples, c.samples);
    EXPECT_EQ(buffer, c.buffer);
    std::vector<std::int16_t> pcm(samples, 0);
    std::vector<std::uint8_t> out(buffer);
    std::uint32_t written = 0;
    EXPECT_EQ(beEncodeChunk(stream, samples, pcm.data(), out.data(), &written), kBeOk);
    EXPECT_EQ(beDeinitStream(stream, out.data(), &written), kBeOk);
    EXPECT_EQ(beCloseStream(stream), kBeOk);
    // A closed handle is no stream any more.
    EXPECT_EQ(beEncodeChunk(stream, samples, pcm.data(), out.data(), &written), kBeInvalidHandle);
    EXPECT_EQ(beDeinitStream(stream, out.data(), &written), kBeInvalidHandle);
    EXPECT_EQ(beCloseStream(stream), kBeInvalidHandle);
    EXPECT_EQ(beWriteInfoTag(stream, "/nonexistent"), kBeInvalidHandle);
  }
}

TEST(LameEnc, RefusesOtherKindsAndSizes) {
  std::uint32_t samples = 0, buffer = 0;
  BeStream stream = 0;
  auto kind = Config();
  system::StoreLe32(kind.data(), 1);
  EXPECT_EQ(beInitStream(kind, &samples, &buffer, &stream), kBeInvalidFormat);
  auto size = Config();
  system::StoreLe32(size.data() + 8, 330);
  EXPECT_EQ(beInitStream(size, &samples, &buffer, &stream), kBeInvalidFormat);
  const auto full = Config();
  EXPECT_EQ(beInitStream(std::span(full).first(300), &samples, &buffer, &stream), kBeInvalidFormat);
  // A zero rate or mode 2 passes the structural checks and fails with the separate parameter code.
  EXPECT_EQ(beInitStream(Config(0), &samples, &buffer, &stream), kBeInvalidFormatParameters);
  EXPECT_EQ(beInitStream(Config(88200, 2), &samples, &buffer, &stream), kBeInvalidFormatParameters);
}

TEST(LameEnc, LoaderByNameAndReplaceable) {
  EXPECT_NE(LoadLameModule("LAME_ENC.DLL"), nullptr);
  EXPECT_EQ(LoadLameModule("other.dll"), nullptr);
  // SetLameLoader hands back the loader it replaces, so setting that again restores normal loading
  // for the lines after it.
  const LameLoader previous = SetLameLoader([](std::string_view) { return nullptr; });
  EXPECT_EQ(LoadLameModule("lame_enc.dll"), nullptr);
  SetLameLoader(previous);
  auto module = LoadLameModule("lame_enc.dll");
  ASSERT_NE(module, nullptr);
  std::array<std::uint8_t, kBeVersionSize> version{};
  module->Functions().version(version);
  EXPECT_EQ(version[2], 3);
  EXPECT_EQ(version[3], 100);
}

}  // namespace
}  // namespace zr::lame
