/*
 * Converts between calendar parts, automation dates (days from 1899-12-30 with the time as a
 * fraction) and date text, and implements the tagged Variant with its conversions to text and to
 * number. Dates pass through a day count from 1970-01-01: DaysFromCivil and CivilFromDays map
 * between that count and a calendar date, and kOleEpoch shifts it to the automation epoch. Variant
 * keeps its type code apart from an integer, floating, wide text, narrow text or byte payload, so
 * the integer types share an int64 and the floating types and dates a double; each accessor
 * returns zero or empty when the payload is of another kind.
 */
#include "platform/db/variant.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/system/text_codec.h"

namespace zr::db {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is taken to start in March, so February with its leap day comes last and the
  // day-of-year formula needs no leap test.
  y -= m <= 2;
  // Years before 0 are shifted down before dividing so era rounds toward minus infinity rather
  // than toward zero.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil: the year again runs from March, so January and February belong to
// the next calendar year, which the last step adds back.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Every fourth year is a leap year except centuries, which leap only when divisible by 400.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// Every date conversion in this file adds or subtracts this one value.
const long long kOleEpoch = DaysFromCivil(1899, 12, 30);

// A small reader over the date text.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  void SkipBlanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  // Reading stops after nine digits so value stays below 10^9 and fits an int; digits lets callers
  // tell a four-digit year.
  bool Number(int& value, int& digits) {
    value = 0;
    digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < 9) {
      value = value * 10 + (s[i] - '0');
      ++i;
      ++digits;
    }
    return digits > 0;
  }
  bool Take(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool AtEnd() const { return i == s.size(); }
};

// Reads H:MM[:SS] with an optional AM or PM; seconds default to 0. With AM/PM, 12:30 AM gives 0:30
// and 1:05 PM gives 13:05, while an hour of 0 or 13 before AM/PM fails.
bool ParseTime(Cursor& c, DateParts& parts) {
  int h, mi, sec = 0, digits;
  if (!c.Number(h, digits) || !c.Take(':') || !c.Number(mi, digits)) return false;
  if (c.Take(':') && !c.Number(sec, digits)) return false;
  c.SkipBlanks();
  // Two characters must remain before AM or PM can be looked for.
  if (c.i + 2 <= c.s.size()) {
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(c.s[c.i])));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(c.s[c.i + 1])));
    if ((a == 'A' || a == 'P') && b == 'M') {
      if (h < 1 || h > 12) return false;
      h = (h % 12) + (a == 'P' ? 12 : 0);
      c.i += 2;
    }
  }
  if (h > 23 || mi > 59 || sec > 59) return false;
  parts.hour = h;
  parts.minute = mi;
  parts.second = sec;
  return true;
}

}  // namespace

std::optional<double> OleDateFromParts(const DateParts& p) {
  // Every field is range-checked; 2023-02-29 fails because DaysInMonth gives 28.
  if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59) {
    return std::nullopt;
  }
  const long long days = DaysFromCivil(p.year, static_cast<unsigned>(p.month),
                                       static_cast<unsigned>(p.day)) - kOleEpoch;
  // 1899-12-31 06:00 gives 1 + 0.25 = 1.25, while 1899-12-29 06:00 gives -1 - 0.25 = -1.25, the
  // sign covering both parts.
  const double time = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
  // Before the epoch the day counts down but the time still runs forward from midnight.
  return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

std::optional<DateParts> PartsFromOleDate(double date) {
  // These bounds keep the value small enough for the integer conversion below; the year check
  // afterwards settles the range.
  if (!std::isfinite(date) || date < -657434.0 || date >= 2958466.0) return std::nullopt;
  // As in OleDateFromParts, the whole part is the day and the fraction's magnitude the time: -1.25
  // gives day -1 and 21600 seconds, so 1899-12-29 06:00.
  double whole = std::trunc(date);
  long long days = static_cast<long long>(whole);
  long long seconds = std::llround(std::fabs(date - whole) * 86400.0);
  // Rounding to the second can reach a whole day: 1.9999999 rounds to 86400 seconds, which becomes
  // day 2 at 00:00:00.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  DateParts p;
  CivilFromDays(days + kOleEpoch, p.year, p.month, p.day);
  if (p.year < 100 || p.year > 9999) return std::nullopt;
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

std::optional<DateParts> ParseDateText(std::string_view text) {
  Cursor c{text};
  c.SkipBlanks();
  DateParts parts;
  const std::size_t start = c.i;
  int a, b, y, da, db, dy;
  // A number followed by '-' or '/' means a date; the same separator must recur between the second
  // and third fields, so 2024-03/05 fails.
  if (c.Number(a, da) && (c.Take('-') || c.Take('/'))) {
    const char sep = c.s[c.i - 1];
    if (!c.Number(b, db) || !c.Take(sep) || !c.Number(y, dy)) return std::nullopt;
    // "2024-03-05" has a four-digit first field and reads year-month-day; "3/5/2024" reads
    // month/day/year and needs a four-digit year, so 3/5/24 fails.
    if (da == 4) {  // year first
      parts.year = a;
      parts.month = b;
      parts.day = y;
    } else {  // the US order of Jet date literals
      if (dy != 4) return std::nullopt;
      parts.month = a;
      parts.day = b;
      parts.year = y;
    }
    // A 'T' or a blank may lead into a time; blanks with nothing after them leave the time at
    // midnight.
    if (c.Take('T') || c.Take(' ')) {
      c.SkipBlanks();
      if (!c.AtEnd() && !ParseTime(c, parts)) return std::nullopt;
    }
  } else {
    // Rewinds so text like 14:30 is read from its start as a time alone, keeping the default date
    // 1899-12-30.
    c.i = start;
    if (!ParseTime(c, parts)) return std::nullopt;
  }
  c.SkipBlanks();
  if (!c.AtEnd()) return std::nullopt;
  // The final range check catches day 31 of a 30-day month and years below 100.
  if (!OleDateFromParts(parts)) return std::nullopt;
  return parts;
}

std::string FormatDateText(const DateParts& p) {
  char buffer[32];
  // The same text ParseDateText reads in its year-first form.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                p.hour, p.minute, p.second);
  return buffer;
}

DateTime DateTime::FromParts(const DateParts& parts) {
  auto date = OleDateFromParts(parts);
  return date ? DateTime{*date, true} : DateTime{};
}

DateTime DateTime::Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, hence the adjustments below.
  localtime_r(&now, &local);
  return FromParts({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec});
}

Variant Variant::Null() { return Variant(kVtNull, std::monostate{}); }
Variant Variant::I2(std::int16_t v) { return Variant(kVtI2, std::int64_t{v}); }
Variant Variant::I4(std::int32_t v) { return Variant(kVtI4, std::int64_t{v}); }
Variant Variant::I8(std::int64_t v) { return Variant(kVtI8, v); }
Variant Variant::I1(std::int8_t v) { return Variant(kVtI1, std::int64_t{v}); }
Variant Variant::Ui1(std::uint8_t v) { return Variant(kVtUi1, std::int64_t{v}); }
Variant Variant::Ui2(std::uint16_t v) { return Variant(kVtUi2, std::int64_t{v}); }
Variant Variant::Ui4(std::uint32_t v) { return Variant(kVtUi4, std::int64_t{v}); }
// The unsigned value is kept as its 64-bit pattern; readers cast it back to uint64.
Variant Variant::Ui8(std::uint64_t v) { return Variant(kVtUi8, static_cast<std::int64_t>(v)); }
Variant Variant::Int(std::int32_t v) { return Variant(kVtInt, std::int64_t{v}); }
Variant Variant::Uint(std::uint32_t v) { return Variant(kVtUint, std::int64_t{v}); }
// True is stored as -1, so conversions give -1 or 0.
Variant Variant::Bool(bool v) { return Variant(kVtBool, std::int64_t{v ? -1 : 0}); }
Variant Variant::R4(float v) { return Variant(kVtR4, static_cast<double>(v)); }
Variant Variant::R8(double v) { return Variant(kVtR8, v); }
Variant Variant::Currency(std::int64_t v) { return Variant(kVtCy, v); }
Variant Variant::Decimal(double v) { return Variant(kVtDecimal, v); }
Variant Variant::Date(double v) { return Variant(kVtDate, v); }
Variant Variant::Text(std::u16string t) { return Variant(kVtBstr, std::move(t)); }
Variant Variant::WideText(std::u16string t) { return Variant(kVtLpwstr, std::move(t)); }
Variant Variant::NarrowText(std::string t) { return Variant(kVtLpstr, std::move(t)); }
Variant Variant::Bytes(std::vector<std::uint8_t> b) { return Variant(kVtByteArray, std::move(b)); }
Variant Variant::Raw(std::uint16_t type, std::int64_t bits, std::vector<std::uint8_t> bytes) {
  // A non-empty byte vector takes precedence over bits, so the payload is bytes or an integer,
  // never both.
  if (!bytes.empty()) return Variant(type, std::move(bytes));
  return Variant(type, bits);
}

std::int64_t Variant::Integer() const {
  if (auto v = std::get_if<std::int64_t>(&payload_)) return *v;
  return 0;
}

double Variant::Real() const {
  if (auto v = std::get_if<double>(&payload_)) return *v;
  return 0;
}

std::u16string Variant::Text() const {
  if (auto v = std::get_if<std::u16string>(&payload_)) return *v;
  // Narrow text is held as GBK bytes and converted on each read.
  if (auto v = std::get_if<std::string>(&payload_)) return text::GbkToUtf16(*v);
  return {};
}

const std::vector<std::uint8_t>& Variant::Bytes() const {
  // A static empty vector keeps the returned reference valid for types that hold no bytes.
  static const std::vector<std::uint8_t> kNone;
  if (auto v = std::get_if<std::vector<std::uint8_t>>(&payload_)) return *v;
  return kNone;
}

bool IsIntegerType(std::uint16_t t) {
  switch (t) {
    case kVtI2: case kVtI4: case kVtI8: case kVtI1: case kVtUi1: case kVtUi2: case kVtUi4:
    case kVtUi8: case kVtInt: case kVtUint: case kVtBool:
      return true;
    default:
      return false;
  }
}

// CY counts as real here although its payload is the integer in ten-thousandths.
bool IsRealType(std::uint16_t t) { return t == kVtR4 || t == kVtR8 || t == kVtDecimal || t == kVtCy; }

namespace {

std::string CurrencyText(std::int64_t v) {
  const bool negative = v < 0;
  // Negating as unsigned gives the magnitude even for the most negative int64, whose negation does
  // not fit a signed value.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  // 12345000 gives 1234 and fraction 5000, printed 5000 and trimmed to 5, so 1234.5; -5 gives
  // -0.0005.
  std::string text = std::to_string(magnitude / 10000);
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04llu", static_cast<unsigned long long>(fraction));
    std::string f = digits;
    while (f.back() == '0') f.pop_back();
    text += "." + f;
  }
  return negative ? "-" + text : text;
}

}  // namespace

std::optional<std::u16string> ConvertToText(const Variant& v) {
  const std::uint16_t t = v.Type();
  if (v.IsText()) return v.Text();
  // The bit pattern is read back as unsigned, so 2^64 - 1 prints as 18446744073709551615 rather
  // than -1.
  if (t == kVtUi8) return text::Utf8ToUtf16(std::to_string(static_cast<std::uint64_t>(v.Integer())));
  if (IsIntegerType(t)) return text::Utf8ToUtf16(std::to_string(v.Integer()));
  if (t == kVtCy) return text::Utf8ToUtf16(CurrencyText(v.Integer()));
  if (t == kVtR4 || t == kVtR8 || t == kVtDecimal) {
    char buffer[40];
    // %.15g keeps up to 15 significant digits, so 0.1 prints as 0.1 and 1e20 as 1e+20.
    std::snprintf(buffer, sizeof buffer, "%.15g", v.Real());
    return text::Utf8ToUtf16(buffer);
  }
  if (t == kVtDate) {
    auto parts = PartsFromOleDate(v.Real());
    // An automation date outside the years 100 to 9999 gives nothing rather than text.
    if (!parts) return std::nullopt;
    return text::Utf8ToUtf16(FormatDateText(*parts));
  }
  return std::nullopt;
}

std::optional<double> ConvertToNumber(const Variant& v) {
  const std::uint16_t t = v.Type();
  if (t == kVtUi8) return static_cast<double>(static_cast<std::uint64_t>(v.Integer()));
  if (IsIntegerType(t)) return static_cast<double>(v.Integer());
  // Ten-thousandths are divided out, so 12345000 becomes 1234.5.
  if (t == kVtCy) return static_cast<double>(v.Integer()) / 10000.0;
  if (t == kVtR4 || t == kVtR8 || t == kVtDecimal || t == kVtDate) return v.Real();
  if (v.IsText()) {
    const std::string s = text::Utf16ToUtf8(v.Text());
    // Only blanks and tabs are trimmed; text that is all blanks gives nothing.
    std::size_t b = s.find_first_not_of(" \t");
    std::size_t e = s.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    const std::string body = s.substr(b, e - b + 1);
    // Any x or p rules out strtod's hexadecimal forms such as 0x10; an exponent as in 1e3 still
    // reads as 1000.
    if (body.find_first_of("xXpP") != std::string::npos) return std::nullopt;  // no hex forms
    char* end = nullptr;
    const double value = std::strtod(body.c_str(), &end);
    // strtod must consume the whole body, so 12abc fails, and "inf" or "nan" is refused as not
    // finite.
    if (end != body.c_str() + body.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace zr::db
