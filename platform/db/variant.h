// Field values as the database layer passes them: a tagged value that keeps the COM variant type
// code (VT_*) it would have had, so that conversions written against those codes port unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zr::db {

/// The variant type codes, by their COM values.
enum VarType : std::uint16_t {
  kVtEmpty = 0,
  kVtNull = 1,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtR4 = 4,
  kVtR8 = 5,
  kVtCy = 6,
  kVtDate = 7,
  kVtBstr = 8,
  kVtDispatch = 9,
  kVtError = 10,
  kVtBool = 11,
  kVtVariant = 12,
  kVtUnknown = 13,
  kVtDecimal = 14,
  kVtI1 = 16,
  kVtUi1 = 17,
  kVtUi2 = 18,
  kVtUi4 = 19,
  kVtI8 = 20,
  kVtUi8 = 21,
  kVtInt = 22,
  kVtUint = 23,
  kVtVoid = 24,
  kVtHresult = 25,
  kVtPtr = 26,
  kVtLpstr = 30,
  kVtLpwstr = 31,
  kVtBlob = 65,
  kVtBlobObject = 70,
  kVtArray = 0x2000,
  kVtByteArray = kVtArray | kVtUi1,
};

/// A calendar instant to the second.
struct DateParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const DateParts&) const = default;
};

/// Days since 1899-12-30 with the time as the fraction (the automation date); nothing for a date
/// outside the years 100 to 9999 or a field out of range.
std::optional<double> OleDateFromParts(const DateParts& parts);
/// The instant of an automation date, rounded to the second; nothing outside the years 100 to 9999.
std::optional<DateParts> PartsFromOleDate(double date);
/// Reads "YYYY-MM-DD[ HH:MM[:SS]]" and the US form "M/D/YYYY[ H:MM[:SS]]"; a time alone is a time
/// on 1899-12-30. Surrounding blanks are allowed.
std::optional<DateParts> ParseDateText(std::string_view text);
/// "YYYY-MM-DD HH:MM:SS", the form dates are stored in.
std::string FormatDateText(const DateParts& parts);

/// A date-time value with a validity status, the way the callers hand dates to the recordset.
struct DateTime {
  double value = 0;
  bool valid = false;

  static DateTime FromParts(const DateParts& parts);  // invalid when out of range
  static DateTime Now();                              // local time, to the second
  static DateTime Invalid() { return {}; }
};

class Variant {
 public:
  Variant() = default;  // VT_EMPTY

  static Variant Null();
  static Variant I2(std::int16_t v);
  static Variant I4(std::int32_t v);
  static Variant I8(std::int64_t v);
  static Variant I1(std::int8_t v);
  static Variant Ui1(std::uint8_t v);
  static Variant Ui2(std::uint16_t v);
  static Variant Ui4(std::uint32_t v);
  static Variant Ui8(std::uint64_t v);
  static Variant Int(std::int32_t v);
  static Variant Uint(std::uint32_t v);
  static Variant Bool(bool v);
  static Variant R4(float v);
  static Variant R8(double v);
  /// Currency: a fixed-point amount in ten-thousandths.
  static Variant Currency(std::int64_t ten_thousandths);
  /// Decimal, held here as a double (nothing the database returns needs more).
  static Variant Decimal(double v);
  static Variant Date(double ole_date);
  static Variant Text(std::u16string text);            // VT_BSTR
  static Variant WideText(std::u16string text);        // VT_LPWSTR
  static Variant NarrowText(std::string ansi_text);    // VT_LPSTR, GBK bytes
  static Variant Bytes(std::vector<std::uint8_t> bytes);  // VT_ARRAY | VT_UI1
  /// Any other type code with a raw integer payload (VT_VOID, VT_ERROR, blobs ...).
  static Variant Raw(std::uint16_t type, std::int64_t bits = 0, std::vector<std::uint8_t> bytes = {});

  std::uint16_t Type() const { return type_; }
  bool IsEmpty() const { return type_ == kVtEmpty; }
  bool IsNull() const { return type_ == kVtNull; }
  bool IsEmptyOrNull() const { return type_ == kVtEmpty || type_ == kVtNull; }
  bool IsText() const { return type_ == kVtBstr || type_ == kVtLpwstr || type_ == kVtLpstr; }
  bool IsByteArray() const { return type_ == kVtByteArray; }

  /// The integer payload: the value of the integer types, -1/0 for a boolean, ten-thousandths
  /// for currency; 0 for the other types.
  std::int64_t Integer() const;
  /// The floating payload of R4, R8, DATE and DECIMAL; 0 otherwise.
  double Real() const;
  /// The text of BSTR and LPWSTR (LPSTR converted from GBK); empty otherwise.
  std::u16string Text() const;
  /// The bytes of a byte array or blob; empty otherwise.
  const std::vector<std::uint8_t>& Bytes() const;

  bool operator==(const Variant& other) const = default;

 private:
  using Payload = std::variant<std::monostate, std::int64_t, double, std::u16string, std::string,
                               std::vector<std::uint8_t>>;
  Variant(std::uint16_t type, Payload payload) : type_(type), payload_(std::move(payload)) {}

  std::uint16_t type_ = kVtEmpty;
  Payload payload_;
};

/// True for the integer types (and boolean), whose payload is Integer().
bool IsIntegerType(std::uint16_t type);
/// True for R4, R8, DECIMAL and CY.
bool IsRealType(std::uint16_t type);

/// The value as text the way the provider converts a value put into a text field: integers in
/// decimal, a boolean as -1 or 0, floating values with up to 15 significant digits, dates in the
/// stored form, currency as a plain decimal. Nothing for empty, null, byte arrays and other types.
std::optional<std::u16string> ConvertToText(const Variant& value);
/// The value as a number the way the provider converts it into a numeric field: numbers as they
/// are, a date as its automation date, text read whole as a decimal number (blanks around it
/// allowed). Nothing otherwise.
std::optional<double> ConvertToNumber(const Variant& value);

}  // namespace zr::db
