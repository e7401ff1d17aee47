// Windows virtual-key codes and the table that turns a Qt key event into one. The programs'
// key settings store these codes, so every key the windows receive is converted here first.
#pragma once

#include <Qt>

namespace zr::widgets {

/// The virtual-key codes the programs name (Windows values).
enum VirtualKey : int {
  kVkBack = 0x08, kVkTab = 0x09, kVkClear = 0x0C, kVkReturn = 0x0D, kVkShift = 0x10,
  kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14, kVkEscape = 0x1B,
  kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
  kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkSelect = 0x29,
  kVkPrint = 0x2A, kVkSnapshot = 0x2C, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkHelp = 0x2F,
  kVk0 = 0x30, kVkA = 0x41, kVkLWin = 0x5B, kVkRWin = 0x5C, kVkApps = 0x5D, kVkSleep = 0x5F,
  kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSeparator = 0x6C, kVkSubtract = 0x6D,
  kVkDecimal = 0x6E, kVkDivide = 0x6F, kVkF1 = 0x70, kVkF24 = 0x87, kVkNumLock = 0x90,
  kVkScroll = 0x91, kVkBrowserBack = 0xA6, kVkBrowserForward = 0xA7, kVkVolumeMute = 0xAD,
  kVkVolumeDown = 0xAE, kVkVolumeUp = 0xAF, kVkMediaNextTrack = 0xB0, kVkMediaPrevTrack = 0xB1,
  kVkMediaStop = 0xB2, kVkMediaPlayPause = 0xB3,
  kVkOem1 = 0xBA,       // ;:
  kVkOemPlus = 0xBB,    // =+
  kVkOemComma = 0xBC,   // ,<
  kVkOemMinus = 0xBD,   // -_
  kVkOemPeriod = 0xBE,  // .>
  kVkOem2 = 0xBF,       // /?
  kVkOem3 = 0xC0,       // `~
  kVkOem4 = 0xDB,       // [{
  kVkOem5 = 0xDC,       // \|
  kVkOem6 = 0xDD,       // ]}
  kVkOem7 = 0xDE,       // '"
};

/// The virtual-key code of a Qt key (QKeyEvent::key()) with its modifiers; 0 for a key the
/// table does not know. Keys of the numeric keypad (Qt::KeypadModifier) give the keypad codes
/// (digits 0x60–0x69, operators 0x6A–0x6F), or the navigation codes when Num Lock is off; a
/// shifted symbol gives the code of the key that carries it on a US keyboard ('!' gives '1').
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace zr::widgets
