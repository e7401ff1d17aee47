#include "player/queue/pending_play_counts.h"

#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"

namespace zr::player {

std::u16string PendingPlayCounts::CountStatement(std::u16string_view songId) {
  return u"update song set DBCount=DBCount+1 , DTDB=DTDB+1 , LastDB=Now() where SongID=" +
         SqlQuote(songId);
}

void PendingPlayCounts::Add(std::u16string_view songId) {
  statements_.push_back(CountStatement(songId));
}

std::size_t PendingPlayCounts::Flush(CAdoRecordset& rs) {
  std::size_t ran = 0;
  while (!statements_.empty()) {
    const std::u16string statement = std::move(statements_.front());
    statements_.pop_front();
    if (rs.Open(statement) == 1) ++ran;
  }
  rs.Close();
  return ran;
}

}  // namespace zr::player
