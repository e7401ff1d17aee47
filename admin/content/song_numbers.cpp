#include "admin/content/song_numbers.h"

#include <algorithm>

#include "admin/content/all_song_rows.h"
#include "platform/db/prepared_statement.h"
#include "shared/db/ado_connection.h"

namespace zr::admin {

std::array<std::optional<int>, records::kLangOther + 1> NextSongNumbers(CAdoConnection& connection) {
  std::array<int, records::kLangOther + 1> next{};
  for (int code = 0; code <= records::kLangOther; ++code) next[static_cast<std::size_t>(code)] = FirstSongNumber(code);
  // The numeric maximum of the six-digit numbers: a text maximum would rank "1999" above
  // "100000", and a number past x99999 would run into the next language.
  {
    db::PreparedStatement greatest(
        connection.Object(),
        u"select substr(SongID,1,1), max(cast(SongID as integer)) from AllSong where length(SongID)=6 and "
        u"SongID not glob '*[^0-9]*' group by substr(SongID,1,1)");
    while (greatest.Next()) {
      const int code = static_cast<int>(greatest.Integer(0)) - 1;  // the first digit is the code + 1
      if (code < 0 || code > records::kLangOther || greatest.IsNull(1)) continue;
      int& kept = next[static_cast<std::size_t>(code)];
      kept = std::max<long long>(kept, greatest.Integer(1) + 1);
    }
  }
  std::array<std::optional<int>, records::kLangOther + 1> numbers;
  for (int code = 0; code <= records::kLangOther; ++code) {
    const int number = next[static_cast<std::size_t>(code)];
    if (number < FirstSongNumber(code) + 100000) numbers[static_cast<std::size_t>(code)] = number;
  }
  return numbers;
}

}  // namespace zr::admin
