// The player's settings records, stored as binary values of the Setup table's rows "win",
// "key" and "other": fixed little-endian layouts with built-in defaults. A stored value is laid
// over the defaults, so a shorter value keeps the defaults of the rest of the record and bytes
// past the record's size are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zr::records {

/// Row "win": where the player puts its song selection window.
struct MenuWindowSettings {
  static constexpr std::size_t kSize = 24;

  std::int32_t PositionAuto = 1;  // the player places the window itself
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t SizeAuto = 1;  // the player sizes the window itself
  std::int32_t Width = 0;
  std::int32_t Height = 0;

  std::array<std::uint8_t, kSize> ToBytes() const;
  /// The defaults with `stored` laid over their start.
  static MenuWindowSettings FromBytes(std::span<const std::uint8_t> stored);
  bool operator==(const MenuWindowSettings&) const = default;
};

/// Slots of the key map: Windows virtual-key codes, 0 = no key.
enum KeySlot : std::size_t {
  KeyMainMenu, KeyBack, KeyConfirm, KeyQuit, KeyClearQueue, KeyPageUp, KeyPageDown,
  KeyDeleteSong, KeyPrioritize, KeyQueued, KeyReplay, KeyVocal, KeyStop, KeyPause, KeyMute,
  KeyVolumeUp, KeyVolumeDown, KeyMicUp, KeyMicDown, KeyTv, KeyForward, KeyRewind, KeyPinyin,
  KeySinger, KeyWordCount, KeyLanguage, KeySongType, KeySongNumber,
  KeySpare,  // no edit; written as 0
  KeyApplause, KeyRecord, KeyShutdown, KeyBoo, KeyCharts,
  kKeySlotCount
};

/// Row "key": the command keys of the player.
struct KeyMapSettings {
  static constexpr std::size_t kSize = 72;

  std::array<std::uint16_t, kKeySlotCount> Keys = Preset(0);
  std::int32_t KeyMapKind = 0;  // 0 "遥控器" (remote control), 1 "键盘/控制面版" (keyboard)

  /// The key column of a preset: kind 1 the keyboard column, any other kind the remote one
  /// (which is also the default). Slot KeySpare is 0 in both.
  static std::array<std::uint16_t, kKeySlotCount> Preset(int kind);
  /// Puts the preset of `kind` into every slot but KeySpare; KeyMapKind is left as it is.
  void ApplyPreset(int kind);

  std::array<std::uint8_t, kSize> ToBytes() const;
  static KeyMapSettings FromBytes(std::span<const std::uint8_t> stored);
  bool operator==(const KeyMapSettings&) const = default;
};

/// Row "other": the player's options. Choices are rows of the Other page's drop-down lists.
struct OtherSettings {
  static constexpr std::size_t kSize = 1548;
  // Text buffers in UTF-16 units, terminator included.
  static constexpr std::size_t kCodeUnits = 8;
  static constexpr std::size_t kSkinFileUnits = 64;
  static constexpr std::size_t kSubtitleUnits = 512;
  static constexpr std::size_t kRecordingFolderUnits = 128;
  /// The longest recording folder the Other page takes from the administrator, in UTF-16
  /// units; a default the system chooses is never longer.
  static constexpr std::size_t kRecordingFolderChars = 60;

  std::int32_t DefaultTrack = 1;  // 0 sung track, 1 accompaniment
  std::int32_t TrackFollow = 1;
  std::int32_t FullVolume = 0;
  std::int32_t SingerListMode = 0;
  std::int32_t ShowHelpAtStart = 1;
  std::int32_t AutoStart = 0;
  std::int32_t TopMost = 0;
  std::int32_t ForceSingleScreen = 0;
  std::int32_t SwapScreens = 0;
  std::int32_t ShowProgressBar = 1;
  std::int32_t ShowScreensaverPictures = 1;
  std::int32_t ForceSoftwareDecoding = 0;
  std::int32_t CardTvSystem = 0;
  std::int32_t CardTvScreen = 0;
  std::int32_t DecoderChoice = 0;
  std::u16string ExitCode = std::u16string(kDefaultExitCode);
  std::u16string ShutdownCode = std::u16string(kDefaultShutdownCode);
  std::int32_t UseSongBuffer = 1;
  std::int32_t UseMenuBuffer = 1;
  std::int32_t RightClickMenu = 1;
  std::int32_t SkinChangeMode = 0;
  std::u16string SkinFile = std::u16string(kDefaultSkinFile);
  std::int32_t SongOrder = 0;
  std::int32_t SingerOrder = 0;
  std::int32_t IdlePlayMode = 0;
  std::int32_t SubtitleFrequency = 0;
  std::u16string SubtitleText;
  std::int32_t ThirdGenCardCompat = 1;
  std::array<std::uint8_t, 8> Reserved{};
  std::int32_t RecordingEnabled = 0;
  std::u16string RecordingFolder = DefaultRecordingFolder();

  /// The built-in exit and shutdown codes the player's code pages compare against until the
  /// venue sets its own.
  static constexpr std::u16string_view kDefaultExitCode = u"13579";
  static constexpr std::u16string_view kDefaultShutdownCode = u"24680";
  static constexpr std::u16string_view kDefaultSkinFile = u"JD_gb.zrn";
  /// DefaultRecordingFolderFor the running program's venue folder.
  static std::u16string DefaultRecordingFolder();
  /// The folder "Record" of `venue_folder` (which ends in a separator; none is added after
  /// "Record") when that fits kRecordingFolderChars; otherwise "d:\" (drive D, wherever the
  /// path mapper puts it), so that the page takes every default it is given.
  static std::u16string DefaultRecordingFolderFor(std::string_view venue_folder);
  static constexpr std::u16string_view kShortRecordingFolder = u"d:\\";

  std::array<std::uint8_t, kSize> ToBytes() const;
  static OtherSettings FromBytes(std::span<const std::uint8_t> stored);
  bool operator==(const OtherSettings&) const = default;
};

}  // namespace zr::records
