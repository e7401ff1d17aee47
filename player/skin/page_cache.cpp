/*
 * Keeps copies of pages with their picture bytes in the order added, and finds the first match by
 * a linear scan: loaded copies by end type, the others by whole statement.
 */
#include "player/skin/page_cache.h"

#include <algorithm>

namespace zr::player {

void PageCache::Add(const MenuPage& page, std::vector<std::uint8_t> pictureBytes) {
  CachedPage copy{page, std::move(pictureBytes)};
  // Released on the copy only; the caller's `page` is const and keeps its picture.
  copy.Page.Picture.Release();
  pages_.push_back(std::move(copy));
}

const CachedPage* PageCache::FindByKind(int kind) const {
  const auto found = std::find_if(pages_.begin(), pages_.end(), [kind](const CachedPage& c) {
    // Only copies with Loaded set match here and only the others match by statement, so each copy
    // answers just one of the two searches.
    return c.Page.Loaded && c.Page.EndType == kind;
  });
  return found == pages_.end() ? nullptr : &*found;
}

const CachedPage* PageCache::FindByStatement(std::u16string_view statement) const {
  // Whole statements only: "... Key=4" must not find the page of "... Key=49".
  const auto found = std::find_if(pages_.begin(), pages_.end(), [statement](const CachedPage& c) {
    return !c.Page.Loaded && c.Page.Statement == statement;
  });
  return found == pages_.end() ? nullptr : &*found;
}

}  // namespace zr::player
