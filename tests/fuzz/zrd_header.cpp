// The .zrd header and head as the reader meets them. The input is in plain form and enciphered
// here as the writer does it, so that mutations reach the checks behind the cipher:
//   byte 0        bit 0 picks ZRD002 over ZRD001
//   bytes 1-20    the header's codes (filler, code 1, code 2 and the rest of the header), plain
//   bytes 21-     the data: its first 64,000 bytes plain (enciphered here), the rest as stored
#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/container/container_cipher.h"
#include "shared/container/container_formats.h"
#include "shared/container/song_file_reader.h"
#include "tests/fuzz/container_seeds.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace zr::container;
constexpr std::size_t kPlainHead = 1 + kZrdHeaderCodesSize;

// The stored file for a plain-form input.
std::vector<std::uint8_t> StoredForm(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(kZrdHeaderSize, 0);
  StoreMagic(file.data(), (data[0] & 1) ? FileKind::kZrd2 : FileKind::kZrd1);
  std::uint8_t codes[24] = {};
  std::memcpy(codes, data + 1, kZrdHeaderCodesSize);
  EncipherBlocks(DefaultContainerKey(), codes, kZrdHeaderCodesSize, codes);
  std::memcpy(file.data() + 8, codes, kZrdHeaderCodesSize);
  file.insert(file.end(), data + kPlainHead, data + size);
  const std::size_t head = std::min(size - kPlainHead, kZrdHeadLength) / 8 * 8;
  if (head > 0) EncipherBlocks(DefaultContainerKey(), file.data() + kZrdHeaderSize, head, file.data() + kZrdHeaderSize);
  return file;
}

}  // namespace

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() {
  // The plain form of ZRD001 and ZRD002 files as the writer makes them.
  std::vector<Seed> seeds;
  const std::vector<std::uint8_t> stream = FakeProgramStream(140000);
  for (const std::uint8_t kind : {0, 1}) {
    ZrdCodes codes{0x1234567u, 0x9ABCDEF1u, 0x0FEDCBA9u};
    std::uint8_t plain[24];
    codes.Serialize(plain);
    std::vector<std::uint8_t> seed{kind};
    seed.insert(seed.end(), plain, plain + kZrdHeaderCodesSize);
    std::vector<std::uint8_t> data = stream;
    for (std::size_t at = kZrdHeadLength; at < data.size(); at += kZrdPieceSize) {
      const std::size_t n = std::min(kZrdPieceSize, data.size() - at);
      if (kind == 0) {
        ReplaceStartCodes(data.data() + at, n, codes);
      } else {
        ApplyMask(data.data() + at, n, ZrdMask(codes));
      }
    }
    seed.insert(seed.end(), data.begin(), data.end());
    seeds.push_back({kind == 0 ? "zrd001" : "zrd002", std::move(seed)});
  }
  return seeds;
}
}  // namespace zr::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kPlainHead) return 0;
  static zr::fuzz::MemoryFile memory;
  static std::vector<std::uint8_t> buffer(70000);
  const std::vector<std::uint8_t> file = StoredForm(data, size);
  // One reader for the run: its rings are megabytes, allocated once; Open closes the last song.
  static CSongFileReader& reader = *[] {
    static CSongFileReader one;
    one.SetThreaded(false);
    return &one;
  }();
  int dvd_flag = -1;
  if (reader.Open(memory.Hold(file.data(), file.size()).string(), 0, 0, &dvd_flag) != 2) return 0;
  reader.SetStreaming(true);
  const std::uint64_t total = reader.GetZrdSize();
  for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{kZrdHeadLength - 5}, total / 2, total}) {
    std::uint32_t got = 0;
    reader.GetZrdData(at, static_cast<std::uint32_t>(buffer.size()), buffer.data(), &got);
    if (got > buffer.size()) __builtin_trap();
  }
  return 0;
}
