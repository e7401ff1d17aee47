// libFuzzer target: the player's queue file reader on any bytes, with "now" a minute after a
// fixed save time so that the records of a well-formed header are read too.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "player/queue/queue_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  // Whatever the header's save time, some inputs are recent: the fuzzer finds them by the bytes.
  const zr::player::SystemTime now{2026, 12, 2, 15, 20, 1, 0, 0};
  const zr::player::LoadedQueue loaded = zr::player::ReadQueueFile(in, now);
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
