// The command keys of the selection screen and the entries of its right-click menu, as tables:
// the key map slots each command answers to, in the order they are tested, and the menu's ids,
// texts and separators with the slot whose key each entry sends.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "shared/records/settings_records.h"

namespace zr::player {

/// What a command key does.
enum class Command {
  TipDialog, Quit, MainMenu, ClearRequests, Stop, TogglePause, Replay, SwitchVocal,
  VolumeUp, VolumeDown, MicUp, MicDown, Mute, TvOutput, Rewind, Forward, Back,
  DeletePage, FrontPage, PageUp, PageDown, Shortcut, Applause, Boo, Record,
};

/// A slot value no row has (F1's row is tested by its key, not by a slot).
inline constexpr std::size_t kNoSlot = records::kKeySlotCount;
/// F1 (the tip dialog under the remote control's key map) and Backspace (always the back key).
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyBackspace = 8;

struct CommandKeyRow {
  Command command;
  std::size_t slot;       // the slot it answers to; kNoSlot for F1
  std::size_t otherSlot;  // a second slot of the same command, else kNoSlot
  int visibility;         // 0 show the screen, 1 leave it, 10 hide it (the back command decides)
  std::string_view keys;  // the digits a shortcut sends after the main-menu key
};

/// The command keys in the order they are tested: the first row that matches decides.
inline constexpr std::array<CommandKeyRow, 32> kCommandKeyRows = {{
    {Command::TipDialog, kNoSlot, kNoSlot, 1, {}},
    {Command::Quit, records::KeyQuit, kNoSlot, 1, {}},
    {Command::MainMenu, records::KeyMainMenu, kNoSlot, 0, {}},
    {Command::ClearRequests, records::KeyClearQueue, kNoSlot, 1, {}},
    {Command::Stop, records::KeyStop, kNoSlot, 1, {}},
    {Command::TogglePause, records::KeyPause, kNoSlot, 1, {}},
    {Command::Replay, records::KeyReplay, kNoSlot, 1, {}},
    {Command::SwitchVocal, records::KeyVocal, kNoSlot, 1, {}},
    {Command::VolumeUp, records::KeyVolumeUp, kNoSlot, 1, {}},
    {Command::VolumeDown, records::KeyVolumeDown, kNoSlot, 1, {}},
    {Command::MicUp, records::KeyMicUp, kNoSlot, 1, {}},
    {Command::MicDown, records::KeyMicDown, kNoSlot, 1, {}},
    {Command::Mute, records::KeyMute, kNoSlot, 1, {}},
    {Command::TvOutput, records::KeyTv, kNoSlot, 1, {}},
    {Command::Rewind, records::KeyRewind, kNoSlot, 1, {}},
    {Command::Forward, records::KeyForward, kNoSlot, 1, {}},
    {Command::Back, records::KeyBack, kNoSlot, 0, {}},
    {Command::DeletePage, records::KeyDeleteSong, kNoSlot, 0, {}},
    {Command::FrontPage, records::KeyPrioritize, records::KeyQueued, 0, {}},
    {Command::PageUp, records::KeyPageUp, kNoSlot, 0, {}},
    {Command::PageDown, records::KeyPageDown, kNoSlot, 0, {}},
    {Command::Shortcut, records::KeyPinyin, kNoSlot, 1, "2"},
    {Command::Shortcut, records::KeySinger, kNoSlot, 1, "5"},
    {Command::Shortcut, records::KeyLanguage, kNoSlot, 1, "1"},
    {Command::Shortcut, records::KeySongType, kNoSlot, 1, "3"},
    {Command::Shortcut, records::KeyWordCount, kNoSlot, 1, "7"},
    {Command::Shortcut, records::KeySongNumber, kNoSlot, 1, "4"},
    {Command::Shortcut, records::KeyCharts, kNoSlot, 1, "6"},
    {Command::Shortcut, records::KeyShutdown, kNoSlot, 1, "93"},
    {Command::Applause, records::KeyApplause, kNoSlot, 1, {}},
    {Command::Boo, records::KeyBoo, kNoSlot, 1, {}},
    {Command::Record, records::KeyRecord, kNoSlot, 1, {}},
}};

/// One entry of the right-click menu: id 0 is a separator; `slot` is the key the entry sends
/// (kNoSlot for the quit entry, which posts the quit request).
struct PopupMenuEntry {
  int id;
  std::u16string_view text;
  std::size_t slot;
};

/// The quit entry of the right-click menu.
inline constexpr int kMenuQuit = 1239;

/// The right-click menu in its order; the texts keep their spaces, which centre them.
inline constexpr std::array<PopupMenuEntry, 24> kPopupMenu = {{
    {1224, u" 主菜单 ", records::KeyMainMenu},
    {0, {}, kNoSlot},
    {1229, u" 删  歌 ", records::KeyDeleteSong},
    {1230, u" 优  先 ", records::KeyPrioritize},
    {1231, u" 清点播列表 ", records::KeyClearQueue},
    {0, {}, kNoSlot},
    {1232, u" 重  唱 ", records::KeyReplay},
    {1233, u" 原唱/伴唱 ", records::KeyVocal},
    {1234, u" 停  唱 ", records::KeyStop},
    {1235, u" 暂停/播放 ", records::KeyPause},
    {0, {}, kNoSlot},
    {1240, u" 快  进 ", records::KeyForward},
    {1241, u" 快  退 ", records::KeyRewind},
    {0, {}, kNoSlot},
    {1242, u" 喝  彩 ", records::KeyApplause},
    {1243, u" 倒  彩 ", records::KeyBoo},
    {0, {}, kNoSlot},
    {1244, u" 录  音 ", records::KeyRecord},
    {0, {}, kNoSlot},
    {1236, u" 静  音 ", records::KeyMute},
    {1237, u" 增大音量 ", records::KeyVolumeUp},
    {1238, u" 减小音量 ", records::KeyVolumeDown},
    {0, {}, kNoSlot},
    {kMenuQuit, u" 退  出 ", kNoSlot},
}};

}  // namespace zr::player
