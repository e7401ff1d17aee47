// The display name of a skin database: the Value of its Setup row "skin". Skins made by different
// tools store it either as text or as the UTF-16LE bytes of the text; both read the same.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zr {
class CAdoConnection;
}

namespace zr::records {

/// The Setup key of a skin's display name.
inline constexpr std::u16string_view kSkinNameKey = u"skin";

/// The display name of the open skin database `skin` (whole; callers cut it to their field),
/// cut at a stored terminator. Nothing when the row is missing or cannot be read.
std::optional<std::u16string> ReadSkinName(CAdoConnection& skin);

/// Opens `file` with `password` on a connection of its own and reads its name; nothing when the
/// file does not open as a database or has no name row.
std::optional<std::u16string> ReadSkinName(const std::filesystem::path& file,
                                           std::string_view password);

/// Replaces the name row of the open skin database with `name` as UTF-16LE bytes. False (and the
/// former row kept) when the table cannot be written.
bool WriteSkinName(CAdoConnection& skin, std::u16string_view name);

}  // namespace zr::records
