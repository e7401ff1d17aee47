/*
 * Checks that VirtualKeyFromQt turns a Qt key plus its modifiers into a Windows virtual-key code.
 * The keypad modifier moves digits and operators to the keypad's own codes, so Key_0 gives 0x30
 * plainly and 0x60 on the keypad. Shifted punctuation and shifted digits give the code of the
 * unshifted key: Colon gives Semicolon's 0xBA, and Exclam gives 0x31. Keys with no mapping give 0.
 * All cases live in one table.
 */
#include "platform/widgets/virtual_keys.h"

#include <gtest/gtest.h>

namespace {

using zr::widgets::VirtualKeyFromQt;

// One table row; an expected virtualKey of 0 means the key has no code.
struct KeyCase {
  int qtKey;
  Qt::KeyboardModifiers modifiers;
  int virtualKey;
};

TEST(VirtualKeys, QtKeysBecomeWindowsCodes) {
  // Short names keep the table rows aligned in pairs.
  const Qt::KeyboardModifiers none = Qt::NoModifier, pad = Qt::KeypadModifier;
  const KeyCase cases[] = {
      {Qt::Key_0, none, 0x30},          {Qt::Key_9, none, 0x39},
      {Qt::Key_A, none, 0x41},          {Qt::Key_Z, Qt::ShiftModifier, 0x5A},
      {Qt::Key_F1, none, 0x70},         {Qt::Key_F12, none, 0x7B},
      {Qt::Key_Return, none, 0x0D},     {Qt::Key_Escape, none, 0x1B},
      {Qt::Key_Backspace, none, 0x08},  {Qt::Key_Space, none, 0x20},
      {Qt::Key_PageUp, none, 0x21},     {Qt::Key_PageDown, none, 0x22},
      {Qt::Key_Left, none, 0x25},       {Qt::Key_Down, none, 0x28},
      {Qt::Key_Insert, none, 0x2D},     {Qt::Key_Delete, none, 0x2E},
      // the keypad: digits and operators have codes of their own
      {Qt::Key_0, pad, 0x60},           {Qt::Key_5, pad, 0x65},
      {Qt::Key_9, pad, 0x69},           {Qt::Key_Asterisk, pad, 0x6A},
      {Qt::Key_Plus, pad, 0x6B},        {Qt::Key_Minus, pad, 0x6D},
      {Qt::Key_Period, pad, 0x6E},      {Qt::Key_Slash, pad, 0x6F},
      {Qt::Key_Enter, pad, 0x0D},
      // Num Lock off: the keypad's navigation keys and its middle key
      {Qt::Key_Home, pad, 0x24},        {Qt::Key_Clear, pad, 0x0C},
      // punctuation, plain and shifted, as on a US keyboard
      {Qt::Key_Semicolon, none, 0xBA},  {Qt::Key_Colon, Qt::ShiftModifier, 0xBA},
      {Qt::Key_Equal, none, 0xBB},      {Qt::Key_Plus, Qt::ShiftModifier, 0xBB},
      {Qt::Key_Comma, none, 0xBC},      {Qt::Key_Minus, none, 0xBD},
      {Qt::Key_Period, none, 0xBE},     {Qt::Key_Question, none, 0xBF},
      {Qt::Key_QuoteLeft, none, 0xC0},  {Qt::Key_BracketLeft, none, 0xDB},
      {Qt::Key_Backslash, none, 0xDC},  {Qt::Key_BraceRight, none, 0xDD},
      {Qt::Key_Apostrophe, none, 0xDE},
      // shifted digits give the digit's key, not the keypad's
      {Qt::Key_Exclam, Qt::ShiftModifier, 0x31}, {Qt::Key_Asterisk, Qt::ShiftModifier, 0x38},
      {Qt::Key_ParenRight, Qt::ShiftModifier, 0x30},
      {Qt::Key_unknown, none, 0},       {Qt::Key_Eacute, none, 0},
  };
  // EXPECT rather than ASSERT lets every failing row report itself, printing the key and modifiers
  // in hex.
  for (const KeyCase& c : cases)
    EXPECT_EQ(VirtualKeyFromQt(c.qtKey, c.modifiers), c.virtualKey)
        << "Qt key 0x" << std::hex << c.qtKey << " modifiers 0x" << c.modifiers.toInt();
}

}  // namespace
