/*
 * Opens a folder's skin databases on a worker thread started by the constructor and hands each one
 * out once through Take, whose first call waits for the worker; any database never taken closes
 * when the object is destroyed.
 */
#include "player/skin/skins_ahead.h"

#include <utility>
#include <vector>

#include "platform/system/text_codec.h"

namespace zr::player {

SkinsAhead::SkinsAhead(const std::filesystem::path& folder, std::string password) : password_(std::move(password)) {
  // The worker touches nothing but its own connections, the folder and the password.
  worker_ = std::async(std::launch::async, [folder, password = password_] {
    Opened opened;
    for (const std::u16string& name : SkinFileNames(folder)) {
      // The cap counts only databases that opened, so ".zrf" files and failed opens take up no
      // place.
      if (opened.size() == kMaxSkins) break;
      if (SkinKindOf(name) != SkinKindDatabase) continue;
      const std::filesystem::path file = folder / text::Utf16ToUtf8(name);
      auto skin = std::make_unique<SkinDatabase>();
      if (skin->Connection.OpenAccess(file.u16string(), password) != 1) continue;
      skin->File = file;
      opened.emplace(file, std::move(skin));
    }
    return opened;
  });
}

SkinsAhead::~SkinsAhead() {
  if (worker_.valid()) worker_.wait();
}

std::unique_ptr<SkinDatabase> SkinsAhead::Take(const std::filesystem::path& file, std::string_view password) {
  // get() can be called only once; after it the future is no longer valid, and later calls read
  // opened_ alone.
  if (worker_.valid()) opened_ = worker_.get();
  if (password != password_) return nullptr;
  const auto found = opened_.find(file);
  if (found == opened_.end()) return nullptr;
  std::unique_ptr<SkinDatabase> skin = std::move(found->second);
  opened_.erase(found);
  return skin;
}

}  // namespace zr::player
