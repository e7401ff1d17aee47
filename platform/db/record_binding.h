// Binding of a caller's record to a recordset by column position: each move copies the current
// row into the bound members, the way list-filling code reads many rows quickly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/db/variant.h"

namespace zr::db {

class Recordset;

/// Status of one bound member after a refresh.
enum FieldStatus : std::int32_t {
  kFieldOk = 0,
  kFieldCantConvert = 2,
  kFieldNull = 3,
  kFieldTruncated = 4,
  kFieldMissing = 5,  // no column at that position
};

class RecordBinding {
 public:
  /// Binds column `ordinal` (1-based, as in the binding entries) as text into `buffer`; a longer
  /// value is cut to the buffer's size minus one and always zero-terminated.
  void BindText(int ordinal, std::span<char16_t> buffer, std::int32_t* status = nullptr);
  /// Binds column `ordinal` as a 32-bit integer.
  void BindInteger(int ordinal, std::int32_t* value, std::int32_t* status = nullptr);
  /// Binds column `ordinal` as an 8-byte floating value.
  void BindReal(int ordinal, double* value, std::int32_t* status = nullptr);

  /// Copies the recordset's current row into the members. A NULL value clears the member (empty
  /// text, 0) and reports kFieldNull.
  void Fill(const Recordset& recordset) const;

 private:
  enum class Kind { kText, kInteger, kReal };
  struct Entry {
    int ordinal;
    Kind kind;
    std::span<char16_t> text;
    std::int32_t* integer;
    double* real;
    std::int32_t* status;
  };
  std::vector<Entry> entries_;
};

}  // namespace zr::db
