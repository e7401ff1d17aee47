/*
 * Converts the three player settings records to and from their fixed byte layouts. Each ToBytes
 * starts from a zeroed array and writes the fields at fixed offsets. Each FromBytes first lays the
 * stored bytes over the defaults' own ToBytes and then reads every field back, so a short or empty
 * stored value yields the defaults of the fields it does not reach. The key map also offers two
 * preset columns, remote and keyboard, in KeySlot order.
 */
#include "shared/records/settings_records.h"

#include <algorithm>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/records/record_bytes.h"

namespace zr::records {
namespace {

// Windows virtual-key codes of the presets.
enum : std::uint16_t {
  // F2 to F11 count on from VkF1 = 112, so VkF11 is 122.
  VkPause = 19, VkReturn = 13, VkEscape = 27, VkPrior = 33, VkNext = 34, VkEnd = 35, VkHome = 36,
  VkDelete = 46, VkNumpad5 = 101, VkNumpad6 = 102, VkNumpad8 = 104, VkNumpad9 = 105,
  VkMultiply = 106, VkAdd = 107, VkSubtract = 109, VkF1 = 112, VkF2, VkF3, VkF4, VkF5, VkF6,
  VkF7, VkF8, VkF9, VkF10, VkF11, VkSemicolon = 186, VkEquals = 187, VkComma = 188,
  VkMinus = 189, VkPeriod = 190, VkQuote = 222,
};

// Slot order: see KeySlot.
constexpr std::array<std::uint16_t, kKeySlotCount> kRemotePreset = {
    'M',      VkEscape, VkReturn, 'Q',      'C',    VkPrior,  VkNext,   'D',      'I',
    'G',      'R',      'Y',      'S',      'P',    'U',      VkPeriod, VkComma,  VkEquals,
    VkMinus,  'T',      'X',      'Z',      VkF2,   VkF3,     VkF4,     VkF5,     VkF6,
    VkF7,     0,        'A',      'L',      'N',    'K',      VkF9,
};

// Both presets hold kKeySlotCount (34) entries in KeySlot order, so the 0 at index 28 in each is
// slot KeySpare.
constexpr std::array<std::uint16_t, kKeySlotCount> kKeyboardPreset = {
    VkF7,     VkEscape, VkReturn,  VkSemicolon, VkComma,   VkPrior,   VkNext,    VkF6,
    VkF5,     VkF10,    VkF4,      VkF3,        VkF1,      VkF2,      VkMultiply, VkAdd,
    VkSubtract, VkEquals, VkMinus, VkNumpad5,   'X',       'Z',       VkPeriod,  VkQuote,
    VkEnd,    VkHome,   VkPause,   VkDelete,    0,         VkNumpad8, VkNumpad6, VkF8,
    VkNumpad9, VkF11,
};

// Lays `stored` over the start of `defaults` (a longer stored value is cut to the record).
template <std::size_t N>
std::array<std::uint8_t, N> Overlay(std::array<std::uint8_t, N> defaults,
                                    std::span<const std::uint8_t> stored) {
  // Only min(stored.size(), N) bytes are copied: an empty value keeps every default, and a 20-byte
  // "win" value leaves Height at the default's 0.
  std::copy_n(stored.begin(), std::min(stored.size(), N), defaults.begin());
  return defaults;
}

// Offsets of "other".
enum : std::size_t {
  // The offsets follow from the field sizes. 15 ints end at 60, and ExitCode's 8 units (16 bytes)
  // end at 76, ShutdownCode's at 92. Four ints end at 108 and SkinFile's 64 units at 236. Four
  // more ints end at 252, SubtitleText's 1024 bytes at 1276, ThirdGen at 1280 and Reserved at
  // 1288. RecordingEnabled ends at 1292, and the folder's 256 bytes end at 1548, which is kSize.
  kOffExitCode = 60, kOffShutdownCode = 76, kOffUseSongBuffer = 92, kOffSkinFile = 108,
  kOffSongOrder = 236, kOffSubtitleText = 252, kOffThirdGen = 1276, kOffReserved = 1280,
  kOffRecordingEnabled = 1288, kOffRecordingFolder = 1292,
};

}  // namespace

std::array<std::uint8_t, MenuWindowSettings::kSize> MenuWindowSettings::ToBytes() const {
  std::array<std::uint8_t, kSize> bytes{};
  // The array's order is the byte order of the record: six ints of 4 bytes fill kSize 24.
  const std::int32_t fields[] = {PositionAuto, X, Y, SizeAuto, Width, Height};
  for (std::size_t i = 0; i < 6; ++i) PutInt32(bytes, 4 * i, fields[i]);
  return bytes;
}

MenuWindowSettings MenuWindowSettings::FromBytes(std::span<const std::uint8_t> stored) {
  // An empty span gives exactly the defaults, PositionAuto and SizeAuto 1.
  const auto bytes = Overlay(MenuWindowSettings().ToBytes(), stored);
  MenuWindowSettings s;
  std::int32_t* fields[] = {&s.PositionAuto, &s.X, &s.Y, &s.SizeAuto, &s.Width, &s.Height};
  for (std::size_t i = 0; i < 6; ++i) *fields[i] = GetInt32(bytes, 4 * i);
  return s;
}

std::array<std::uint16_t, kKeySlotCount> KeyMapSettings::Preset(int kind) {
  // Any kind other than 1, including an odd code read from storage, selects the remote column.
  return kind == 1 ? kKeyboardPreset : kRemotePreset;
}

void KeyMapSettings::ApplyPreset(int kind) {
  const auto preset = Preset(kind);
  for (std::size_t slot = 0; slot < kKeySlotCount; ++slot) {
    // Slot KeySpare is skipped, so it keeps what it held; SavePlayerSettings writes it as 0.
    if (slot != KeySpare) Keys[slot] = preset[slot];
  }
}

std::array<std::uint8_t, KeyMapSettings::kSize> KeyMapSettings::ToBytes() const {
  std::array<std::uint8_t, kSize> bytes{};
  for (std::size_t slot = 0; slot < kKeySlotCount; ++slot) PutUInt16(bytes, 2 * slot, Keys[slot]);
  // The 34 keys fill bytes 0 to 67, so the kind sits at 68 and ends at kSize 72.
  PutInt32(bytes, 68, KeyMapKind);
  return bytes;
}

KeyMapSettings KeyMapSettings::FromBytes(std::span<const std::uint8_t> stored) {
  const auto bytes = Overlay(KeyMapSettings().ToBytes(), stored);
  KeyMapSettings s;
  for (std::size_t slot = 0; slot < kKeySlotCount; ++slot) s.Keys[slot] = GetUInt16(bytes, 2 * slot);
  s.KeyMapKind = GetInt32(bytes, 68);
  return s;
}

std::u16string OtherSettings::DefaultRecordingFolder() { return DefaultRecordingFolderFor(system::ProgramFolder()); }

std::u16string OtherSettings::DefaultRecordingFolderFor(std::string_view venue_folder) {
  std::u16string folder = text::Utf8ToUtf16(std::string(venue_folder) + "Record");
  // The length is counted in UTF-16 units after conversion. A 55-byte ASCII venue folder plus
  // "Record" gives 61 units, which is over 60, so "d:\" is returned.
  return folder.size() <= kRecordingFolderChars ? folder : std::u16string(kShortRecordingFolder);
}

std::array<std::uint8_t, OtherSettings::kSize> OtherSettings::ToBytes() const {
  std::array<std::uint8_t, kSize> bytes{};
  const std::int32_t head[] = {DefaultTrack,     TrackFollow,          FullVolume,
                               SingerListMode,   ShowHelpAtStart,      AutoStart,
                               TopMost,          ForceSingleScreen,    SwapScreens,
                               ShowProgressBar,  ShowScreensaverPictures, ForceSoftwareDecoding,
                               CardTvSystem,     CardTvScreen,         DecoderChoice};
  for (std::size_t i = 0; i < 15; ++i) PutInt32(bytes, 4 * i, head[i]);
  PutText(bytes, kOffExitCode, kCodeUnits, ExitCode);
  PutText(bytes, kOffShutdownCode, kCodeUnits, ShutdownCode);
  const std::int32_t middle[] = {UseSongBuffer, UseMenuBuffer, RightClickMenu, SkinChangeMode};
  for (std::size_t i = 0; i < 4; ++i) PutInt32(bytes, kOffUseSongBuffer + 4 * i, middle[i]);
  PutText(bytes, kOffSkinFile, kSkinFileUnits, SkinFile);
  const std::int32_t orders[] = {SongOrder, SingerOrder, IdlePlayMode, SubtitleFrequency};
  for (std::size_t i = 0; i < 4; ++i) PutInt32(bytes, kOffSongOrder + 4 * i, orders[i]);
  PutText(bytes, kOffSubtitleText, kSubtitleUnits, SubtitleText);
  PutInt32(bytes, kOffThirdGen, ThirdGenCardCompat);
  // Reserved is copied as raw bytes, so its contents go through unchanged.
  std::copy(Reserved.begin(), Reserved.end(), bytes.begin() + kOffReserved);
  PutInt32(bytes, kOffRecordingEnabled, RecordingEnabled);
  PutText(bytes, kOffRecordingFolder, kRecordingFolderUnits, RecordingFolder);
  return bytes;
}

OtherSettings OtherSettings::FromBytes(std::span<const std::uint8_t> stored) {
  // A value ending before byte 1548 keeps, for example, the default recording folder; text fields
  // stop at their first zero unit.
  const auto bytes = Overlay(OtherSettings().ToBytes(), stored);
  OtherSettings s;
  std::int32_t* head[] = {&s.DefaultTrack,     &s.TrackFollow,          &s.FullVolume,
                          &s.SingerListMode,   &s.ShowHelpAtStart,      &s.AutoStart,
                          &s.TopMost,          &s.ForceSingleScreen,    &s.SwapScreens,
                          &s.ShowProgressBar,  &s.ShowScreensaverPictures, &s.ForceSoftwareDecoding,
                          &s.CardTvSystem,     &s.CardTvScreen,         &s.DecoderChoice};
  for (std::size_t i = 0; i < 15; ++i) *head[i] = GetInt32(bytes, 4 * i);
  s.ExitCode = GetText(bytes, kOffExitCode, kCodeUnits);
  s.ShutdownCode = GetText(bytes, kOffShutdownCode, kCodeUnits);
  std::int32_t* middle[] = {&s.UseSongBuffer, &s.UseMenuBuffer, &s.RightClickMenu, &s.SkinChangeMode};
  for (std::size_t i = 0; i < 4; ++i) *middle[i] = GetInt32(bytes, kOffUseSongBuffer + 4 * i);
  s.SkinFile = GetText(bytes, kOffSkinFile, kSkinFileUnits);
  std::int32_t* orders[] = {&s.SongOrder, &s.SingerOrder, &s.IdlePlayMode, &s.SubtitleFrequency};
  for (std::size_t i = 0; i < 4; ++i) *orders[i] = GetInt32(bytes, kOffSongOrder + 4 * i);
  s.SubtitleText = GetText(bytes, kOffSubtitleText, kSubtitleUnits);
  s.ThirdGenCardCompat = GetInt32(bytes, kOffThirdGen);
  std::copy_n(bytes.begin() + kOffReserved, s.Reserved.size(), s.Reserved.begin());
  s.RecordingEnabled = GetInt32(bytes, kOffRecordingEnabled);
  s.RecordingFolder = GetText(bytes, kOffRecordingFolder, kRecordingFolderUnits);
  return s;
}

}  // namespace zr::records
