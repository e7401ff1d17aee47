// libFuzzer target: the player's queue file reader on any bytes, with "now" a minute after a
// fixed save time so that the records of a well-formed header are read too.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "player/queue/queue_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The time every input is read at, and a save a minute before it.
constexpr zr::player::SystemTime kNow{2026, 12, 2, 15, 20, 1, 0, 0};
constexpr zr::player::SystemTime kMinuteBefore{2026, 12, 2, 15, 20, 0, 0, 0};

}  // namespace

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() {
  records::SongRecord first;
  first.SongID = u"100001";
  first.Name = u"月亮代表我的心";
  first.Singer = u"邓丽君";
  first.FileName = u"D:\\Songs\\100001.zrv";
  first.WavCount = 2;
  first.WavType = 1;
  records::SongRecord second = first;
  second.SongID = u"900001";
  second.FileName = std::u16string(200, u'x');  // cut to its buffer in the file
  auto file = [](std::int32_t count, const std::vector<records::SongRecord>& songs) {
    player::QueueFileHeader header;
    header.Signature = std::u16string(player::QueueFileHeader::kSignature);
    header.Saved = 1;
    header.SavedAt = kMinuteBefore;
    header.RecordCount = count;
    const auto head = header.ToBytes();
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    for (const auto& song : songs) {
      const auto record = song.ToBytes();
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
  };
  std::vector<std::uint8_t> partial = file(2, {first, second});
  partial.resize(partial.size() - 100);
  return {{"two-records", file(2, {first, second})},
          {"count-past-the-end", file(5, {first})},
          {"partial-last-record", partial},
          {"header-only", file(0, {})}};
}
}  // namespace zr::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  // Whatever the header's save time, some inputs are recent: the fuzzer finds them by the bytes.
  const zr::player::LoadedQueue loaded = zr::player::ReadQueueFile(in, kNow);
  const std::size_t whole = size >= 52 ? (size - 52) / 432 : 0;
  if (loaded.Records.size() > whole) __builtin_trap();
  for (const auto& record : loaded.Records) {
    if (record.SongID.size() > 16 || record.Name.size() > 32 || record.Singer.size() > 32 ||
        record.FileName.size() > 128) {
      __builtin_trap();
    }
  }
  return 0;
}
