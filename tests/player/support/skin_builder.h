// Skin databases for the selection screen's tests: a name row and menu rows with small JPEG
// pictures, written the way the menu editor writes them.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/connection.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/menu_record.h"
#include "shared/records/skin_name.h"
#include "shared/records/table_schema.h"
#include "shared/records/venue_database.h"

namespace zr::player_test {

/// JPEG bytes of a `width` x `height` picture of one colour.
inline std::string JpegBytes(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes.toStdString();
}

class SkinBuilder {
 public:
  /// Makes the skin database `file` keyed with `password`, named `name` (no name row when empty).
  SkinBuilder(const std::filesystem::path& file, const std::string& password, std::u16string name)
      : file_(file) {
    ok_ = db::Connection::CreateFile(file, password) &&
          db_.OpenAccess(file.u16string(), password) == 1 &&
          records::CreateTables(db_, records::SkinTables()) &&
          (name.empty() || records::WriteSkinName(db_, name));
    rs_.SetConnection(&db_);
  }
  ~SkinBuilder() {
    rs_.Close();
    db_.Close();
  }
  bool Ok() const { return ok_; }

  /// Adds a row to `table`; with `colour` valid, a 40x30 picture of that colour.
  bool Add(std::u16string_view table, records::MenuRecord record, QColor colour = QColor()) {
    if (colour.isValid()) {
      const std::filesystem::path picture = file_.string() + ".pic.jpg";
      std::ofstream(picture, std::ios::binary) << JpegBytes(40, 30, colour);
      record.BmpFile = text::Utf8ToUtf16(picture.string());
    }
    return records::WriteMenuRow(rs_, table, record, true) == 1;
  }
  /// A page-kind row for `kind` with rectangle 1 at (x, y, width, height).
  bool AddTemplate(std::u16string_view table, int kind, records::MenuRect rect1, QColor colour) {
    records::MenuRecord r;
    r.GroupID = std::u16string(records::kPageKindGroupId);
    r.EndType = kind;
    r.IsEnd = 1;
    r.Rect[0] = rect1;
    return Add(table, r, colour);
  }
  bool Run(std::u16string_view sql) {
    CAdoRecordset rs;
    rs.SetConnection(&db_);
    return rs.Open(sql) == 1;
  }

 private:
  std::filesystem::path file_;
  CAdoConnection db_;
  CAdoRecordset rs_;
  bool ok_ = false;
};

}  // namespace zr::player_test
