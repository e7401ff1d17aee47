// The page cache: copies of loaded pages with the picture bytes they came from, so that a page
// is read from the skin database once per skin. A copy opened from a page-kind template is found
// again by its kind; a copy loaded by a menu statement by that statement (compared whole).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "player/selection/menu_page.h"

namespace zr::player {

struct CachedPage {
  MenuPage Page;  // without its picture: that is made again from the bytes
  std::vector<std::uint8_t> PictureBytes;
};

class PageCache {
 public:
  /// Keeps a copy of `page` and the bytes its picture was loaded from.
  void Add(const MenuPage& page, std::vector<std::uint8_t> pictureBytes);
  /// The first copy opened as the page kind `kind`; null when none.
  const CachedPage* FindByKind(int kind) const;
  /// The first copy loaded by exactly `statement`; null when none.
  const CachedPage* FindByStatement(std::u16string_view statement) const;
  void Clear() { pages_.clear(); }
  std::size_t Count() const { return pages_.size(); }

 private:
  std::vector<CachedPage> pages_;
};

}  // namespace zr::player
