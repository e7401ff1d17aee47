/*
 * Turns Menu and MenuB rows into list cells and picture bytes for the menu page, and scales the
 * rectangles of Menu. The read helpers open a query on the caller's recordset, copy out what they
 * need and close it again on every path, so the recordset is free between calls. Before a table
 * name goes into a statement, it is checked against the two menu tables. ScaleMenuTable uses its
 * own recordset inside one transaction on the given connection.
 */
#include "admin/content/menu_rows.h"

#include <QString>

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/transaction.h"

namespace zr::admin {
namespace {

// Right-aligned to three places: 7 becomes "  7", while 1234 stays "1234".
std::u16string Decimal3(std::int32_t value) { return QString::asprintf("%3d", value).toStdU16String(); }

std::u16string YesNo(std::int32_t flag) { return flag != 0 ? u"是" : u"否"; }

// Substring test with case ignored.
bool Holds(std::u16string_view text, const QString& part) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).contains(part, Qt::CaseInsensitive);
}

// Only the two menu tables are ever named in the statements.
bool IsMenuTable(std::u16string_view table) { return table == u"Menu" || table == u"MenuB"; }

std::u16string Decimal(std::int32_t value) { return text::Utf8ToUtf16(std::to_string(value)); }

// The four columns of rectangle n, in the record's order of values x, y, width, height.
std::array<std::u16string, 4> RectColumns(int n) {
  // For n = 2 this gives Left2, Right2, Top2 and Bottom2.
  const std::u16string number = Decimal(n);
  return {u"Left" + number, u"Right" + number, u"Top" + number, u"Bottom" + number};
}

}  // namespace

std::u16string_view MenuTableForIndex(int index) { return index == 1 ? u"MenuB" : u"Menu"; }

std::array<std::u16string, 8> MenuRowCells(const records::MenuRecord& record) {
  // Only the first of the record's rectangles appears in the list.
  const records::MenuRect& first = record.Rect[0];
  return {record.Name,
          record.GroupID,
          Decimal3(record.Key),
          YesNo(record.IsEnd),
          Decimal3(record.EndType),
          YesNo(record.IsFull),
          record.SQL,
          QString::asprintf("%d/%d/%d/%d", first.X, first.Y, first.Width, first.Height).toStdU16String()};
}

std::optional<std::vector<records::MenuRecord>> ListMenuRows(CAdoRecordset& rs, std::u16string_view table,
                                                             std::u16string_view filter) {
  if (!IsMenuTable(table)) return std::nullopt;
  // A failed open closes the recordset and gives nothing, which FillList shows as an empty list.
  if (rs.Open(u"select * from " + std::u16string(table) + u" order by MenuID") != 1) {
    rs.Close();
    return std::nullopt;
  }
  const QString part = QString::fromUtf16(filter.data(), static_cast<qsizetype>(filter.size()));
  std::vector<records::MenuRecord> rows;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    records::MenuRecord record = records::ReadCurrentMenuRow(rs);
    if (part.isEmpty() || Holds(record.Name, part) || Holds(record.GroupID, part)) rows.push_back(std::move(record));
  }
  rs.Close();
  return rows;
}

std::optional<std::vector<std::uint8_t>> ReadMenuPicture(CAdoRecordset& rs, std::u16string_view table,
                                                         std::int32_t menu_id) {
  if (!IsMenuTable(table)) return std::nullopt;
  // A MenuID with no row opens an empty result and is treated like a failed open.
  if (rs.Open(u"select * from " + std::u16string(table) + u" where MenuID=" + Decimal(menu_id)) != 1 || rs.IsEOF()) {
    rs.Close();
    return std::nullopt;
  }
  rs.MoveFirst();
  std::vector<std::uint8_t> bytes;
  const long size = rs.GetFieldActualSize(u"BMP");
  // A null or empty BMP field gives an empty vector, and so does a failed read of its bytes.
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    if (rs.GetBinary(u"BMP", bytes) != 1) bytes.clear();
  }
  rs.Close();
  return bytes;
}

std::u16string PictureSizeText(int width, int height) {
  return QStringLiteral("%1 × %2").arg(width).arg(height).toStdU16String();
}

std::int32_t ScaleMenuValue(std::int32_t value) {
  constexpr float kRatio = 0.65f;  // 520 / 800, as single precision holds it
  // Adding 0.5 before truncating rounds positive values to the nearest whole number: 100 gives
  // 64.99999… + 0.5, which becomes 65.
  return static_cast<std::int32_t>(static_cast<double>(value) * static_cast<double>(kRatio) + 0.5);
}

bool ScaleMenuTable(CAdoConnection& connection) {
  records::CTransaction transaction(connection);
  if (!transaction.Active()) return false;
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  if (rs.Open(kScaledMenuTable, db::kCmdTable) != 1) return false;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    // All rectangles, four columns each, are written before the row is updated.
    for (int n = 1; n <= static_cast<int>(records::MenuRecord::kRectCount); ++n) {
      for (const std::u16string& column : RectColumns(n)) {
        std::int32_t value = 0;
        rs.GetLong(column, value);
        if (rs.PutLong(column, ScaleMenuValue(value)) != 1) return false;
      }
    }
    // Any failed write or update returns before Commit.
    if (rs.Update() != 1) return false;
  }
  rs.Close();
  return transaction.Commit();
}

}  // namespace zr::admin
