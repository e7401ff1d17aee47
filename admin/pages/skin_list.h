// The skins the Other page offers: the skin databases (.zrn, named by their "skin" row) and the
// skin folders' files (.zrf, named by their title) of ProgramFolder() + "Skin/".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zr::admin {

struct SkinEntry {
  std::u16string DisplayName;  // at most 63 characters
  std::u16string FileName;     // without folder
};

inline constexpr std::size_t kSkinNameMax = 63;

/// Every skin in `folder`, by file name; a skin database that does not open with `password` or
/// has no name is left out. The kind is the file's extension, in any case.
std::vector<SkinEntry> ListSkins(const std::filesystem::path& folder, std::string_view password);

}  // namespace zr::admin
