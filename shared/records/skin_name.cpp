/*
 * Reads and writes a skin database's display name in its Setup table. Reading accepts a Value
 * stored as text, as UTF-16LE bytes, as empty, or as another type converted to text. Writing
 * always stores bytes: it deletes the old row and adds a new one inside one transaction.
 */
#include "shared/records/skin_name.h"

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/transaction.h"

namespace zr::records {
namespace {

// Keeps only the text before the first NUL: bytes for "AB" followed by a zero pair decode to
// "AB\0" and are cut to "AB".
std::u16string CutAtTerminator(std::u16string text) {
  if (const std::size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return text;
}

}  // namespace

std::optional<std::u16string> ReadSkinName(CAdoConnection& skin) {
  CAdoRecordset rs;
  rs.SetConnection(&skin);
  if (rs.Open(u"select * from setup where Key=" + SqlQuote(kSkinNameKey)) != 1 || rs.IsEOF()) {
    return std::nullopt;
  }
  const std::optional<db::Field> field = rs.GetField(u"Value");
  if (!field) return std::nullopt;
  const std::optional<db::Variant> value = field->Value();
  if (!value) return std::nullopt;
  if (value->IsText()) return CutAtTerminator(value->Text());
  if (value->IsEmptyOrNull()) return std::u16string();
  // Any byte value is decoded as UTF-16LE, including an empty byte array, which gives an empty
  // name.
  if (!value->Bytes().empty() || value->IsByteArray()) {
    return CutAtTerminator(text::LeBytesToUtf16(value->Bytes()));
  }
  // Numbers and the like: as the provider would show them.
  return db::ConvertToText(*value).value_or(std::u16string());
}

std::optional<std::u16string> ReadSkinName(const std::filesystem::path& file,
                                           std::string_view password) {
  CAdoConnection skin;
  if (skin.OpenAccess(file.u16string(), password) != 1) return std::nullopt;
  std::optional<std::u16string> name = ReadSkinName(skin);
  skin.Close();
  return name;
}

bool WriteSkinName(CAdoConnection& skin, std::u16string_view name) {
  CTransaction transaction(skin);
  if (!transaction.Active()) return false;
  CAdoRecordset rs;
  rs.SetConnection(&skin);
  // The delete and the insert share one transaction, so a failure after the delete returns before
  // Commit and leaves the former row in place.
  if (rs.Open(u"delete from Setup where Key = " + SqlQuote(kSkinNameKey)) != 1) return false;
  const std::string bytes = text::Utf16ToLeBytes(name);
  if (rs.Open(u"Setup", db::kCmdTable) != 1 || rs.AddNew() != 1 ||
      rs.PutString(u"Key", kSkinNameKey) != 1 ||
      rs.PutBinary(u"Value", {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}) !=
          1 ||
      rs.Update() != 1) {
    return false;
  }
  rs.Close();
  return transaction.Commit();
}

}  // namespace zr::records
