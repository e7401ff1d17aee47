// Counted references to a recordset's fields, as the Fields collection and Field objects hand
// them out. A reference keeps its recordset alive; on a closed recordset its operations fail.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/variant.h"

namespace zr::db {

class Recordset;

class Field {
 public:
  Field(std::shared_ptr<Recordset> recordset, int index);

  int Index() const { return index_; }
  std::u16string Name() const;
  /// The field's variant type, kVtEmpty when the recordset no longer has it.
  std::uint16_t Type() const;
  /// The attribute bits, -1 on failure.
  std::int32_t Attributes() const;
  long ActualSize() const;
  std::optional<Variant> Value() const;
  bool SetValue(const Variant& value) const;
  /// The next `length` bytes of a long value; Null once everything was read.
  std::optional<Variant> GetChunk(long length) const;
  bool AppendChunk(const Variant& bytes) const;

 private:
  std::shared_ptr<Recordset> recordset_;
  int index_;
};

class Fields {
 public:
  explicit Fields(std::shared_ptr<Recordset> recordset) : recordset_(std::move(recordset)) {}

  int Count() const;
  std::optional<Field> Item(int index) const;
  std::optional<Field> Item(std::u16string_view name) const;

 private:
  std::shared_ptr<Recordset> recordset_;
};

}  // namespace zr::db
