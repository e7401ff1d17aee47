/*
 * Reads, writes and deletes rows of the two menu tables through a recordset. Each row has named
 * fields plus numbered rectangles, whose column names are built from a side name and an index.
 * Every public call first checks the table name, then opens the recordset. Each call closes the
 * recordset on every path except delete. Texts pass through FitText with each field's unit limit
 * on both read and write.
 */
#include "shared/records/menu_record.h"

#include <array>
#include <filesystem>

#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/record_bytes.h"

namespace zr::records {
namespace {

// One name per end type, kMenuEndTypeCount of them, handed out in this order by MenuEndTypeNames.
constexpr std::array<std::u16string_view, kMenuEndTypeCount> kEndTypeNames = {
    u"无",       u"选歌",     u"选歌星",   u"拼音",     u"编码",     u"删歌",     u"插歌",
    u"随机",     u"歌星拼音", u"酒水类型", u"酒水",     u"酒水密码", u"酒水帐单", u"状态栏",
    u"关机密码", u"退出密码", u"呼叫服务", u"特价推荐", u"状态栏控制"};

// The column of rectangle n that holds one of its values, e.g. "Right3".
std::u16string Column(std::u16string_view side, int n) {
  std::u16string name(side);
  // The digits of n are ASCII, so each char widens straight to one UTF-16 unit.
  for (const char c : std::to_string(n)) name.push_back(static_cast<char16_t>(c));
  return name;
}

std::int32_t Number(CAdoRecordset& rs, std::u16string_view name) {
  std::int32_t value = 0;
  // GetLong's result is ignored, so a missing or unreadable column reads as 0.
  rs.GetLong(name, value);
  return value;
}

std::u16string Text(CAdoRecordset& rs, std::u16string_view name, std::size_t units) {
  std::u16string text;
  // A failed read leaves the text empty, and the empty text then goes through FitText.
  rs.GetText(name, text);
  return FitText(text, units);
}

std::u16string RowStatement(std::u16string_view table, std::int32_t menuId) {
  // menuId enters the statement only as decimal digits. Both callers check the table with
  // IsMenuTable before building it.
  return u"Select * from " + std::u16string(table) + u" where MenuID=" +
         text::Utf8ToUtf16(std::to_string(menuId));
}

// Only the two menu tables are ever named in the statements.
bool IsMenuTable(std::u16string_view table) { return table == u"Menu" || table == u"MenuB"; }

}  // namespace

std::span<const std::u16string_view> MenuEndTypeNames() { return kEndTypeNames; }

MenuRect ReadMenuRect(CAdoRecordset& rs, int n) {
  MenuRect rect;
  // The columns map by position: X from Left, Y from Right, Width from Top and Height from Bottom.
  // WriteMenuRow writes them back the same way, so a round trip keeps every value.
  rect.X = Number(rs, Column(u"Left", n));
  rect.Y = Number(rs, Column(u"Right", n));
  rect.Width = Number(rs, Column(u"Top", n));
  rect.Height = Number(rs, Column(u"Bottom", n));
  return rect;
}

MenuRecord ReadCurrentMenuRow(CAdoRecordset& rs) {
  MenuRecord read;
  read.MenuID = Number(rs, u"MenuID");
  read.Name = Text(rs, u"Name", MenuRecord::kNameUnits);
  read.GroupID = Text(rs, u"GroupID", MenuRecord::kGroupIdUnits);
  // Key is narrowed to 16 bits, so a stored 65537 reads as 1.
  read.Key = static_cast<std::uint16_t>(Number(rs, u"Key"));
  read.IsEnd = Number(rs, u"IsEnd");
  read.EndType = Number(rs, u"EndType");
  read.IsFull = Number(rs, u"IsFull");
  read.SQL = Text(rs, u"SQL", MenuRecord::kSqlUnits);
  // Rectangle columns are numbered from 1, while the array is filled from index 0.
  for (int n = 1; n <= static_cast<int>(MenuRecord::kRectCount); ++n) read.Rect[n - 1] = ReadMenuRect(rs, n);
  return read;
}

int ReadMenuRow(CAdoRecordset& rs, std::u16string_view table, std::int32_t menuId,
                MenuRecord& record) {
  if (!IsMenuTable(table)) return 0;
  // No row with that MenuID counts as failure, just like a failed open.
  if (rs.Open(RowStatement(table, menuId)) != 1 || rs.IsEOF()) {
    rs.Close();
    return 0;
  }
  rs.MoveFirst();
  MenuRecord read = ReadCurrentMenuRow(rs);
  rs.Close();
  // record changes only on success; on any failure it keeps its previous contents.
  record = std::move(read);
  return 1;
}

int WriteMenuRow(CAdoRecordset& rs, std::u16string_view table, MenuRecord& record, bool isNew) {
  if (!IsMenuTable(table)) return 0;
  if (isNew) {
    // A new row is added to the table opened by name. An existing row is found by MenuID and
    // edited in place.
    if (rs.Open(table, db::kCmdTable) != 1 || rs.AddNew() != 1) {
      rs.Close();
      return 0;
    }
  } else if (rs.Open(RowStatement(table, record.MenuID)) != 1 || rs.IsEOF()) {
    rs.Close();
    return 0;
  }
  // The puts stop at the first one that fails, and the rectangle loop below runs only while put
  // still holds.
  bool put = rs.PutString(u"Name", FitText(record.Name, MenuRecord::kNameUnits)) == 1 &&
             rs.PutString(u"GroupID", FitText(record.GroupID, MenuRecord::kGroupIdUnits)) == 1 &&
             rs.PutLong(u"Key", record.Key) == 1 && rs.PutLong(u"IsEnd", record.IsEnd) == 1 &&
             rs.PutLong(u"EndType", record.EndType) == 1 &&
             rs.PutLong(u"IsFull", record.IsFull) == 1 &&
             rs.PutString(u"SQL", FitText(record.SQL, MenuRecord::kSqlUnits)) == 1;
  for (int n = 1; put && n <= static_cast<int>(MenuRecord::kRectCount); ++n) {
    const MenuRect& r = record.Rect[n - 1];
    put = rs.PutLong(Column(u"Left", n), r.X) == 1 && rs.PutLong(Column(u"Right", n), r.Y) == 1 &&
          rs.PutLong(Column(u"Top", n), r.Width) == 1 &&
          rs.PutLong(Column(u"Bottom", n), r.Height) == 1;
  }
  // A picture that cannot be read fails the write rather than storing the row without it.
  if (put && !record.BmpFile.empty()) {
    put = rs.PutFile(u"BMP", std::filesystem::path(text::Utf16ToUtf8(record.BmpFile))) == 1;
  }
  if (!put) {
    // CancelUpdate drops the partly filled row before closing, so none of it is stored.
    rs.CancelUpdate();
    rs.Close();
    return 0;
  }
  if (rs.Update() != 1) {
    rs.Close();
    return 0;
  }
  std::int32_t id = 0;
  // MenuID is never put, so the value read back after Update comes from the table and gives a new
  // row's id to the caller. If that read fails, the id stays as it was.
  if (rs.GetLong(u"MenuID", id) == 1) record.MenuID = id;
  rs.Close();
  return 1;
}

int DeleteMenuRow(CAdoRecordset& rs, std::u16string_view table, std::int32_t menuId) {
  if (!IsMenuTable(table)) return 0;
  // The delete is sent as a statement through Open. The result is 1 only when Open returns 1, and
  // no count of removed rows is checked.
  return rs.Open(u"delete from " + std::u16string(table) + u" where MenuID=" +
                 text::Utf8ToUtf16(std::to_string(menuId))) == 1
             ? 1
             : 0;
}

}  // namespace zr::records
