// MenuPage: one open level of the selection screen's menu tree, or one of its fixed pages.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "player/playback/picture.h"

namespace zr::player {

/// A rectangle on the design canvas.
struct PageRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  bool operator==(const PageRect&) const = default;
};

struct MenuPage {
  static constexpr std::size_t kSqlUnits = 64;  // text buffers, terminator included
  static constexpr std::size_t kStatementUnits = 128;
  static constexpr std::size_t kGroupIdUnits = 16;

  CPicture Picture;      // the page picture; not loaded when there is none
  int IsFull = 0;        // the picture fills the canvas
  int IsEnd = 0;         // an end page rather than a menu level
  int Loaded = 0;        // opened as an end page from its page-kind template
  int EndType = 0;       // the page kind
  std::u16string Sql;        // the page's condition
  std::u16string Statement;  // the statement that loaded it (the page cache's key)
  std::u16string GroupID;
  // The GroupID whose children the keys select while this level is open: its own for a menu
  // level, its parent's for an end page.
  std::u16string KeyPath;
  std::array<PageRect, 10> Rect{};
};

}  // namespace zr::player
