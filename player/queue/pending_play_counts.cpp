#include "player/queue/pending_play_counts.h"

#include "shared/db/ado_connection.h"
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
    if (rs.Open(statements_.front()) == 1) {
      ++ran;
    } else if (const CAdoConnection* connection = rs.GetConnection();
               connection && connection->Object() && connection->Object()->LastFailureBusy()) {
      // Another program holds the database (an import): this count and those behind it wait for
      // the next flush, rather than each waiting out the busy timeout again and being lost.
      break;
    }
    statements_.pop_front();
  }
  rs.Close();
  return ran;
}

}  // namespace zr::player
