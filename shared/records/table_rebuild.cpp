#include "shared/records/table_rebuild.h"

#include <algorithm>
#include <thread>

#include "platform/db/connection.h"
#include "platform/db/prepared_statement.h"
#include "platform/db/sql_lexer.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/records/table_schema.h"
#include "shared/records/text_helpers.h"
#include "shared/records/transaction.h"
#include "shared/records/venue_database.h"

namespace zr::records {
namespace {

std::u16string Quoted(std::u16string_view name) {
  return text::Utf8ToUtf16(db::sql::QuoteName(text::Utf16ToUtf8(name)));
}

std::u16string Decimal(std::int64_t value) { return text::Utf8ToUtf16(std::to_string(value)); }

// A pause before each step that takes the write lock: another program waiting for it gets in
// here, instead of waiting out two steps in a row.
void LetOthersIn() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Freed pages are normally overwritten with zeros (the library's default), which makes dropping a
// table of a hundred thousand rows write every one of its pages again. The file is enciphered
// whole, so a freed page keeps nothing readable: while this lives, freed pages are only freed.
class CPlainDelete {
 public:
  explicit CPlainDelete(CAdoConnection& connection) : connection_(connection) {
    db::PreparedStatement current(connection.Object(), u"pragma main.secure_delete");
    if (current.Next()) kept_ = current.Integer(0);
    current.Reset();
    db::PreparedStatement(connection.Object(), u"pragma main.secure_delete=0").Next();
  }
  ~CPlainDelete() {
    if (kept_ < 0) return;
    db::PreparedStatement(connection_.Object(), u"pragma main.secure_delete=" + Decimal(kept_)).Next();
  }
  CPlainDelete(const CPlainDelete&) = delete;
  CPlainDelete& operator=(const CPlainDelete&) = delete;

 private:
  CAdoConnection& connection_;
  std::int64_t kept_ = -1;
};

}  // namespace

CTableRebuild::CTableRebuild(CAdoConnection& connection, std::u16string_view table)
    : connection_(connection),
      table_(table),
      copy_(u"zr_rebuilt_" + std::u16string(table)),
      replaced_(u"zr_replaced_" + std::u16string(table)) {
  const db::Connection* object = connection.Object();
  if (object == nullptr) return;
  DropLeftOvers();
  std::u16string definition;
  {
    db::PreparedStatement schema(object, u"select type, sql from main.sqlite_master where tbl_name=? collate nocase");
    schema.BindText(1, table_);
    int triggers = 0;
    while (schema.Next()) {
      const std::u16string type = schema.Text(0);
      if (type == u"trigger") ++triggers;
      if (type == u"table") definition = schema.Text(1);
      if (type == u"index" && !schema.IsNull(1)) indexes_.push_back(schema.Text(1));
    }
    if (schema.Failed() || triggers > 0) return;
  }
  // A plain table with rowids of its own choosing: the copy keeps each row's rowid.
  const std::u16string upper = NoCaseKey(definition);
  const std::size_t columns_begin = definition.find(u'(');
  if (upper.rfind(u"CREATE TABLE", 0) != 0 || columns_begin == std::u16string::npos ||
      upper.find(u"WITHOUT ROWID") != std::u16string::npos || upper.find(u"AUTOINCREMENT") != std::u16string::npos) {
    return;
  }
  {
    db::PreparedStatement info(object, u"pragma main.table_info(" + Quoted(table_) + u")");
    while (info.Next()) columns_.push_back(info.Text(1));
    if (info.Failed() || columns_.empty()) return;
  }
  ready_ = Run(u"create table " + CopyName() + u" " + definition.substr(columns_begin));
}

CTableRebuild::~CTableRebuild() {
  if (!ready_ || swapped_) return;
  CPlainDelete plain(connection_);
  Run(u"drop table if exists " + CopyName());
}

void CTableRebuild::DropLeftOvers() {
  bool replaced_left = false;
  {
    db::PreparedStatement left(connection_.Object(),
                               u"select count(*) from main.sqlite_master where type='table' and name=?");
    left.BindText(1, replaced_);
    replaced_left = left.Next() && left.Integer(0) > 0;
  }
  CPlainDelete plain(connection_);
  Run(u"drop table if exists main." + copy_);
  if (!replaced_left) return;
  // A job stopped after its swap: the table is the rebuilt one, and the indexes that went with
  // the old one are made again.
  Run(u"drop table if exists main." + replaced_);
  CreateIndexes(connection_, VenueIndexes());
}

bool CTableRebuild::Run(const std::u16string& sql) {
  db::PreparedStatement statement(connection_.Object(), sql);
  if (statement.Run()) return true;
  error_ = WriteFailureCause(connection_);
  return false;
}

bool CTableRebuild::Fingerprint(const std::u16string& where, std::uint64_t& sum) {
  std::u16string sql = u"select " + text::Utf8ToUtf16(db::kFingerprintFunction) + u"(rowid";
  for (const std::u16string& column : columns_) sql += u"," + Quoted(column);
  db::PreparedStatement rows(connection_.Object(), sql + u") from main." + Quoted(table_) + where);
  if (!rows.Next()) return false;
  sum = static_cast<std::uint64_t>(rows.Integer(0));
  rows.Reset();
  return true;
}

bool CTableRebuild::Snapshot(const std::function<bool()>& read) {
  if (!ready_ || !Run(u"begin")) return false;
  // The first read fixes what the whole transaction sees.
  snapshot_taken_ = Fingerprint(u"", snapshot_) && read();
  if (!Run(u"commit")) {
    Run(u"rollback");
    snapshot_taken_ = false;
  }
  return snapshot_taken_;
}

bool CTableRebuild::Fill(std::u16string_view insert, std::int64_t last, bool of_table) {
  if (!ready_) return false;
  db::PreparedStatement fill(connection_.Object(), insert);
  if (!fill.Ready()) {
    error_ = WriteFailureCause(connection_);
    return false;
  }
  // The table's rowids may have wide gaps (rows replaced go, new ones come after the last), so
  // its pieces end after a number of rows, not of rowids.
  db::PreparedStatement end_of_piece(connection_.Object(), u"select rowid from main." + Quoted(table_) +
                                                               u" where rowid>? and rowid<=? order by rowid limit 1 offset ?");
  std::int64_t span = 4096;
  for (std::int64_t first = 0; first < last;) {
    LetOthersIn();
    const auto began = std::chrono::steady_clock::now();
    CTransaction piece(connection_);
    if (!piece.Active()) {
      error_ = piece.BeginError();
      return false;
    }
    std::int64_t upto = std::min(last, first + span);
    if (of_table) {
      end_of_piece.BindInteger(1, first);
      end_of_piece.BindInteger(2, last);
      end_of_piece.BindInteger(3, span - 1);
      upto = end_of_piece.Next() ? end_of_piece.Integer(0) : last;
      end_of_piece.Reset();
    }
    fill.BindInteger(1, first);
    fill.BindInteger(2, upto);
    if (!fill.Run()) {
      error_ = WriteFailureCause(connection_);
      return false;
    }
    if (of_table) {
      std::uint64_t part = 0;
      if (!Fingerprint(u" where rowid>" + Decimal(first) + u" and rowid<=" + Decimal(upto), part)) return false;
      pieces_ += part;
      pieces_read_ = true;
    }
    if (!piece.Commit()) {
      error_ = piece.CommitError();
      return false;
    }
    first = upto;
    // Pieces of about kPieceTime, whatever the machine: twice as many rows after a quick one,
    // half as many after a slow one.
    const auto took = std::chrono::steady_clock::now() - began;
    if (took < kPieceTime / 2) span = std::min<std::int64_t>(span * 2, std::int64_t{1} << 20);
    if (took > kPieceTime) span = std::max<std::int64_t>(span / 2, 256);
  }
  return true;
}

CTableRebuild::Swapped CTableRebuild::Swap() {
  if (!ready_ || !snapshot_taken_) return Swapped::kChanged;
  LetOthersIn();
  {
    CTransaction swap(connection_);
    if (!swap.Active()) {
      error_ = swap.BeginError();
      return Swapped::kFailed;
    }
    std::uint64_t now = 0;
    if (!Fingerprint(u"", now)) {
      error_ = WriteFailureCause(connection_);
      return error_ ? Swapped::kFailed : Swapped::kChanged;
    }
    if (now != snapshot_ || (pieces_read_ && now != pieces_)) return Swapped::kChanged;
    if (!Run(u"alter table main." + Quoted(table_) + u" rename to " + replaced_) ||
        !Run(u"alter table " + CopyName() + u" rename to " + Quoted(table_))) {
      return error_ ? Swapped::kFailed : Swapped::kChanged;
    }
    if (!swap.Commit()) {
      error_ = swap.CommitError();
      return error_ ? Swapped::kFailed : Swapped::kChanged;
    }
  }
  swapped_ = true;
  // The job is done; what follows only tidies up, each step in a short transaction of its own.
  {
    LetOthersIn();
    CPlainDelete plain(connection_);
    Run(u"drop table main." + replaced_);
  }
  for (const std::u16string& index : indexes_) {
    LetOthersIn();
    Run(index);
  }
  error_.clear();
  return Swapped::kDone;
}

}  // namespace zr::records
