// The settings records' Load on any stored value: byte 0 picks the record ("win", "key",
// "other"), the rest is the stored value. Loading what a record saved must save the same bytes.
#include <cstdlib>
#include <span>

#include "shared/records/settings_records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A text that fills its buffer without a terminator loads whole and saves cut by its last unit,
// so the check is on what one save made: loading and saving that changes nothing.
template <class Record>
void LoadAndCheck(std::span<const std::uint8_t> stored) {
  const auto saved = Record::FromBytes(stored).ToBytes();
  if (Record::FromBytes(saved).ToBytes() != saved) std::abort();
}

template <class Record>
zr::fuzz::Seed SeedOf(std::uint8_t which, const Record& record, const char* name) {
  const auto bytes = record.ToBytes();
  std::vector<std::uint8_t> seed{which};
  seed.insert(seed.end(), bytes.begin(), bytes.end());
  return {name, seed};
}

}  // namespace

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() {
  using namespace zr::records;
  OtherSettings other;
  other.SubtitleText = u"欢迎光临";
  other.ExitCode = u"1234567";
  KeyMapSettings keys;
  keys.ApplyPreset(1);
  keys.KeyMapKind = 1;
  MenuWindowSettings window;
  window.PositionAuto = 0;
  window.X = -20;
  return {SeedOf(0, window, "win"), SeedOf(1, keys, "key"), SeedOf(2, other, "other"),
          SeedOf(2, OtherSettings{}, "other-defaults"), {"short-other", {2, 1, 0, 0}}};
}
}  // namespace zr::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr::records;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> stored(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: LoadAndCheck<MenuWindowSettings>(stored); break;
    case 1: LoadAndCheck<KeyMapSettings>(stored); break;
    default: LoadAndCheck<OtherSettings>(stored); break;
  }
  return 0;
}
