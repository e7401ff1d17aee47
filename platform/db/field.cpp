/*
 * Each Field and Fields call is passed to the shared recordset together with the field's position,
 * so a Field holds only a recordset and an index and always reads the row the recordset currently
 * stands on. Name, Type and Attributes fall back to an empty name, kVtEmpty and -1 when the
 * recordset's Info gives null, which happens on a closed recordset or an index out of range.
 */
#include "platform/db/field.h"

#include "platform/db/recordset.h"

namespace zr::db {

Field::Field(std::shared_ptr<Recordset> recordset, int index) : recordset_(std::move(recordset)), index_(index) {}

std::u16string Field::Name() const {
  const FieldInfo* info = recordset_->Info(index_);
  return info ? info->name : std::u16string();
}

std::uint16_t Field::Type() const {
  const FieldInfo* info = recordset_->Info(index_);
  return info ? info->type : static_cast<std::uint16_t>(kVtEmpty);
}

std::int32_t Field::Attributes() const {
  const FieldInfo* info = recordset_->Info(index_);
  return info ? info->attributes : -1;
}

long Field::ActualSize() const { return recordset_->ActualSize(index_); }
std::optional<Variant> Field::Value() const { return recordset_->Value(index_); }
bool Field::SetValue(const Variant& value) const { return recordset_->SetValue(index_, value); }
std::optional<Variant> Field::GetChunk(long length) const { return recordset_->GetChunk(index_, length); }
bool Field::AppendChunk(const Variant& bytes) const { return recordset_->AppendChunk(index_, bytes); }

int Fields::Count() const { return recordset_->FieldCount(); }

std::optional<Field> Fields::Item(int index) const {
  // Info is checked first, so a closed recordset or a bad position gives no Field at all rather
  // than a Field whose every call fails.
  if (!recordset_->Info(index)) return std::nullopt;
  return Field(recordset_, index);
}

std::optional<Field> Fields::Item(std::u16string_view name) const {
  // FindField ignores ASCII case and gives -1 when no name matches.
  const int index = recordset_->FindField(name);
  if (index < 0) return std::nullopt;
  return Field(recordset_, index);
}

}  // namespace zr::db
