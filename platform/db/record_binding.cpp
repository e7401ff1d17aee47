/*
 * Each binding is stored as an entry holding a 1-based column position, a kind and the caller's
 * pointers. Fill walks the entries in the order they were bound, reads the recordset's current row
 * through PeekValue, converts each value to text or to a number, writes it into the caller's
 * memory and, when a status pointer was given, writes a FieldStatus. Only spans and raw pointers
 * are kept, so the caller's buffers and variables must live as long as the binding is used.
 */
#include "platform/db/record_binding.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/db/recordset.h"

namespace zr::db {

void RecordBinding::BindText(int ordinal, std::span<char16_t> buffer, std::int32_t* status) {
  entries_.push_back({ordinal, Kind::kText, buffer, nullptr, nullptr, status});
}

void RecordBinding::BindInteger(int ordinal, std::int32_t* value, std::int32_t* status) {
  entries_.push_back({ordinal, Kind::kInteger, {}, value, nullptr, status});
}

void RecordBinding::BindReal(int ordinal, double* value, std::int32_t* status) {
  entries_.push_back({ordinal, Kind::kReal, {}, nullptr, value, status});
}

void RecordBinding::Fill(const Recordset& recordset) const {
  for (const Entry& e : entries_) {
    std::int32_t status = kFieldOk;
    // Ordinals are 1-based but PeekValue takes 0-based indices. Ordinal 0 asks for index -1, which
    // PeekValue refuses, so the member reports kFieldMissing.
    const auto value = recordset.PeekValue(e.ordinal - 1);
    switch (e.kind) {
      case Kind::kText: {
        // A zero-length buffer has no room even for the terminator, so it is left untouched, and
        // its status is still written as kFieldOk.
        if (e.text.empty()) break;
        std::u16string text;
        if (!value) {
          status = kFieldMissing;
        } else if (value->IsEmptyOrNull()) {
          status = kFieldNull;
        } else if (auto converted = ConvertToText(*value)) {
          text = std::move(*converted);
        } else {
          status = kFieldCantConvert;
        }
        // Example: a 5-character value and a 4-element buffer give n = 3, so the buffer gets three
        // characters and a terminator, and the status is kFieldTruncated. A missing, null or
        // unconvertible value leaves text empty, so the buffer becomes an empty string.
        const std::size_t n = std::min(text.size(), e.text.size() - 1);
        if (n < text.size()) status = kFieldTruncated;
        std::copy_n(text.begin(), n, e.text.begin());
        e.text[n] = u'\0';
        break;
      }
      case Kind::kInteger:
      case Kind::kReal: {
        double number = 0;
        if (!value) {
          status = kFieldMissing;
        } else if (value->IsEmptyOrNull()) {
          status = kFieldNull;
        } else if (auto converted = ConvertToNumber(*value)) {
          number = *converted;
        } else {
          status = kFieldCantConvert;
        }
        if (e.kind == Kind::kReal) {
          if (e.real) *e.real = number;
        } else if (e.integer) {
          // nearbyint uses the current rounding mode, which rounds halves to even by default: 2.5
          // gives 2 and 3.5 gives 4. A result outside the 32-bit range stores 0 and reports
          // kFieldCantConvert.
          const double rounded = std::nearbyint(number);
          if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max()) {
            status = kFieldCantConvert;
            *e.integer = 0;
          } else {
            *e.integer = static_cast<std::int32_t>(rounded);
          }
        }
        break;
      }
    }
    if (e.status) *e.status = status;
  }
}

}  // namespace zr::db
