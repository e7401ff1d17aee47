/*
 * Turns a Qt key code and its modifiers into a Windows virtual-key code, or 0 when none fits.
 * Keypad keys are tried first through KeypadKey, then the contiguous runs of digits, letters and
 * function keys are mapped by offset, and only then is the named table scanned. The order matters
 * because a keypad digit carries the same Qt code as a main-row digit, told apart only by
 * Qt::KeypadModifier; checked the other way round, keypad 5 would give kVk0 + 5 instead of
 * kVkNumpad0 + 5.
 */
#include "platform/widgets/virtual_keys.h"

#include <utility>

namespace zr::widgets {
namespace {

// Keys whose code does not follow from a range; shifted symbols map to the key carrying them.
constexpr std::pair<int, int> kNamedKeys[] = {
    {Qt::Key_Backspace, kVkBack}, {Qt::Key_Tab, kVkTab}, {Qt::Key_Backtab, kVkTab},
    {Qt::Key_Clear, kVkClear}, {Qt::Key_Return, kVkReturn}, {Qt::Key_Enter, kVkReturn},
    {Qt::Key_Shift, kVkShift}, {Qt::Key_Control, kVkControl}, {Qt::Key_Alt, kVkMenu},
    {Qt::Key_Pause, kVkPause}, {Qt::Key_CapsLock, kVkCapital}, {Qt::Key_Escape, kVkEscape},
    {Qt::Key_Space, kVkSpace}, {Qt::Key_PageUp, kVkPrior}, {Qt::Key_PageDown, kVkNext},
    {Qt::Key_End, kVkEnd}, {Qt::Key_Home, kVkHome}, {Qt::Key_Left, kVkLeft}, {Qt::Key_Up, kVkUp},
    {Qt::Key_Right, kVkRight}, {Qt::Key_Down, kVkDown}, {Qt::Key_Select, kVkSelect},
    {Qt::Key_Print, kVkSnapshot}, {Qt::Key_Printer, kVkPrint}, {Qt::Key_Insert, kVkInsert},
    {Qt::Key_Delete, kVkDelete}, {Qt::Key_Help, kVkHelp}, {Qt::Key_Meta, kVkLWin},
    {Qt::Key_Super_L, kVkLWin}, {Qt::Key_Super_R, kVkRWin}, {Qt::Key_Menu, kVkApps},
    {Qt::Key_Sleep, kVkSleep}, {Qt::Key_NumLock, kVkNumLock}, {Qt::Key_ScrollLock, kVkScroll},
    {Qt::Key_Back, kVkBrowserBack}, {Qt::Key_Forward, kVkBrowserForward},
    {Qt::Key_VolumeMute, kVkVolumeMute}, {Qt::Key_VolumeDown, kVkVolumeDown},
    {Qt::Key_VolumeUp, kVkVolumeUp}, {Qt::Key_MediaNext, kVkMediaNextTrack},
    {Qt::Key_MediaPrevious, kVkMediaPrevTrack}, {Qt::Key_MediaStop, kVkMediaStop},
    {Qt::Key_MediaPlay, kVkMediaPlayPause}, {Qt::Key_MediaTogglePlayPause, kVkMediaPlayPause},
    {Qt::Key_Semicolon, kVkOem1}, {Qt::Key_Colon, kVkOem1}, {Qt::Key_Equal, kVkOemPlus},
    {Qt::Key_Plus, kVkOemPlus}, {Qt::Key_Comma, kVkOemComma}, {Qt::Key_Less, kVkOemComma},
    {Qt::Key_Minus, kVkOemMinus}, {Qt::Key_Underscore, kVkOemMinus},
    {Qt::Key_Period, kVkOemPeriod}, {Qt::Key_Greater, kVkOemPeriod}, {Qt::Key_Slash, kVkOem2},
    {Qt::Key_Question, kVkOem2}, {Qt::Key_QuoteLeft, kVkOem3}, {Qt::Key_AsciiTilde, kVkOem3},
    {Qt::Key_BracketLeft, kVkOem4}, {Qt::Key_BraceLeft, kVkOem4}, {Qt::Key_Backslash, kVkOem5},
    {Qt::Key_Bar, kVkOem5}, {Qt::Key_BracketRight, kVkOem6}, {Qt::Key_BraceRight, kVkOem6},
    {Qt::Key_Apostrophe, kVkOem7}, {Qt::Key_QuoteDbl, kVkOem7},
    // Shifted digits of the main keyboard.
    {Qt::Key_Exclam, kVk0 + 1}, {Qt::Key_At, kVk0 + 2}, {Qt::Key_NumberSign, kVk0 + 3},
    {Qt::Key_Dollar, kVk0 + 4}, {Qt::Key_Percent, kVk0 + 5}, {Qt::Key_AsciiCircum, kVk0 + 6}, {Qt::Key_Ampersand, kVk0 + 7}, {Qt::Key_Asterisk, kVk0 + 8},
    {Qt::Key_ParenLeft, kVk0 + 9}, {Qt::Key_ParenRight, kVk0},
};

// The keypad's own codes; with Num Lock off its keys arrive as navigation keys and keep them.
int KeypadKey(int qtKey) {
  // Keypad digits are mapped by offset, so Qt::Key_7 gives kVkNumpad0 + 7 = 0x67.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kVkNumpad0 + (qtKey - Qt::Key_0);
  switch (qtKey) {
    case Qt::Key_Asterisk: return kVkMultiply;
    case Qt::Key_Plus: return kVkAdd;
    case Qt::Key_Minus: return kVkSubtract;
    case Qt::Key_Period:
    case Qt::Key_Comma: return kVkDecimal;  // the decimal key of locales with a decimal comma
    case Qt::Key_Slash: return kVkDivide;
    // Keypad Enter shares the return code with the main Enter key, so settings cannot tell the two
    // apart.
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Clear: return kVkClear;    // keypad 5 with Num Lock off
    // Returning 0 lets the caller fall through to the general mapping; with Num Lock off, keypad 1
    // arrives as Key_End with the keypad modifier, misses here, and the named table gives kVkEnd.
    default: return 0;
  }
}

}  // namespace

// A key with Qt::KeypadModifier whose code KeypadKey does not know (such as Key_Home) still goes
// through the general mapping below.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (const int code = KeypadKey(qtKey)) return code;
  }
  // Main-row digits map by offset from kVk0; for a keypad digit this line is never reached,
  // because KeypadKey already answered.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kVk0 + (qtKey - Qt::Key_0);
  // Letters map by offset, so Qt::Key_C gives kVkA + 2 = 0x43; Qt reports letters in upper case
  // whether or not Shift is held.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return kVkA + (qtKey - Qt::Key_A);
  // F-keys map by offset, so Key_F12 gives 0x70 + 11 = 0x7B and Key_F24 gives 0x87, which is
  // kVkF24.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return kVkF1 + (qtKey - Qt::Key_F1);
  // A linear scan of about seventy entries; each Qt key appears once in the table, although
  // several Qt keys can share one code (Tab and Backtab).
  for (const auto& [key, code] : kNamedKeys)
    if (key == qtKey) return code;
  // The caller treats 0 as a key to drop.
  return 0;
}

}  // namespace zr::widgets
