// The numbers of the master table's songs: each language has a range of 100,000 six-digit
// numbers, and a new song takes the next one after the greatest in use.
#pragma once

#include <array>
#include <optional>

#include "shared/records/song_codes.h"

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

/// The number for a new song of each language 0..6: one more than the numeric maximum of the
/// language's six-digit numbers in AllSong, at least the language's first number; nothing for
/// a language whose range is full. Read with one look-up in the numbers' index per language,
/// whatever the size of the table. A query that fails gives every language its first number.
std::array<std::optional<int>, records::kLangOther + 1> NextSongNumbers(CAdoConnection& connection);

}  // namespace zr::admin
