#include "admin/content/song_numbers.h"

#include <algorithm>
#include <string>

#include "admin/content/all_song_rows.h"
#include "platform/db/prepared_statement.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"

namespace zr::admin {

std::array<std::optional<int>, records::kLangOther + 1> NextSongNumbers(CAdoConnection& connection) {
  std::array<int, records::kLangOther + 1> next{};
  for (int code = 0; code <= records::kLangOther; ++code) next[static_cast<std::size_t>(code)] = FirstSongNumber(code);
  // The numeric maximum of the six-digit numbers: a text maximum would rank "1999" above
  // "100000", and a number past x99999 would run into the next language. Among six digits the
  // text order is the numeric one, so the greatest is the last of the language's range in the
  // number's index: a look-up, not a pass over the table.
  db::PreparedStatement greatest(connection.Object(),
                                 u"select SongID from AllSong where SongID between ? and ? and length(SongID)=6 and "
                                 u"SongID not glob '*[^0-9]*' order by SongID desc limit 1");
  for (int code = 0; code <= records::kLangOther; ++code) {
    const int first = FirstSongNumber(code);
    greatest.BindText(1, text::Utf8ToUtf16(std::to_string(first)));
    greatest.BindText(2, text::Utf8ToUtf16(std::to_string(first + 99999)));
    if (greatest.Next()) {
      int& kept = next[static_cast<std::size_t>(code)];
      kept = std::max(kept, std::stoi(text::Utf16ToUtf8(greatest.Text(0))) + 1);
    }
    greatest.Reset();
  }
  std::array<std::optional<int>, records::kLangOther + 1> numbers;
  for (int code = 0; code <= records::kLangOther; ++code) {
    const int number = next[static_cast<std::size_t>(code)];
    if (number < FirstSongNumber(code) + 100000) numbers[static_cast<std::size_t>(code)] = number;
  }
  return numbers;
}

}  // namespace zr::admin
