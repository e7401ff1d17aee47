// The skin databases opened ahead of the selection screen's listing, on a worker thread: opening
// one derives its key, which costs as much as reading a small song table, and the main window
// opens the main database and reads the settings meanwhile.
#pragma once

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "player/skin/skin_list.h"

namespace zr::player {

class SkinsAhead {
 public:
  /// Starts opening every skin database of `folder` (at most kMaxSkins, the first by name) with
  /// `password`.
  SkinsAhead(const std::filesystem::path& folder, std::string password);
  /// Waits for the worker; the databases nobody took close.
  ~SkinsAhead();
  SkinsAhead(const SkinsAhead&) = delete;
  SkinsAhead& operator=(const SkinsAhead&) = delete;

  /// The database `file`, open with `password`, once the worker is done; null when it did not
  /// open or was opened with another password (the caller then opens it itself).
  std::unique_ptr<SkinDatabase> Take(const std::filesystem::path& file, std::string_view password);

 private:
  using Opened = std::map<std::filesystem::path, std::unique_ptr<SkinDatabase>>;

  std::string password_;
  std::future<Opened> worker_;
  Opened opened_;
};

}  // namespace zr::player
