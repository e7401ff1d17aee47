// The venue's default skin: a skin database with the menu trees of both screen modes (Menu on
// the 520x390 canvas, MenuB on 800x600), a page-kind layout for every page the player opens, and
// flat pictures with Chinese labels drawn here. Needs a QGuiApplication (fonts).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zr::tools {

/// The skin every new venue gets.
inline constexpr std::string_view kDefaultSkinFile = "JD_gb.zrn";
inline constexpr std::u16string_view kDefaultSkinName = u"经典";

/// The looks the maker can draw: the default blue one and a warm red one (a second skin).
enum class SkinLook { Classic, Warm };

/// Writes the skin database `file` keyed with `password` and named `name`. Refuses an existing
/// file; a file left half made is removed. False, with `error` set, on failure.
bool MakeSkin(const std::filesystem::path& file, std::string_view password,
              std::u16string_view name, std::string& error, SkinLook look = SkinLook::Classic);

}  // namespace zr::tools
