/*
 * Converts field variants to the 32-bit integers and display text the programs read, switching on
 * the variant type and reading its payload through Integer, Real or Text. The helpers above bound
 * the numeric cases: floating values saturate, currency and decimal round to even or give 0 out of
 * range, and text is parsed like atol after conversion to GBK.
 */
#include "shared/db/variant_convert.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/system/text_codec.h"

namespace zr {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A floating value cut to 32 bits; out of range saturates and NaN is 0 (the bare cast would be
// undefined).
std::int32_t Saturate(double v) {
  if (std::isnan(v)) return 0;
  // The bounds convert to double exactly, so 3e9 gives kMax and -3e9 gives kMin before any cast.
  if (v <= static_cast<double>(kMin)) return kMin;
  if (v >= static_cast<double>(kMax)) return kMax;
  return static_cast<std::int32_t>(v);
}

// Rounding to even as the variant conversion does; 0 when it does not fit (the conversion fails).
std::int32_t RoundToEven(double v) {
  const double r = std::nearbyint(v);
  // Under the default rounding mode nearbyint rounds halves to even: 2.5 gives 2, 3.5 gives 4.
  if (std::isnan(r) || r < static_cast<double>(kMin) || r > static_cast<double>(kMax)) return 0;
  return static_cast<std::int32_t>(r);
}

// atol on the ANSI text: blanks, a sign, digits up to the first non-digit.
std::int32_t ReadDecimal(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::int64_t v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    // Stopping just past kMax+1 keeps v inside 64 bits however many digits follow, and
    // "-2147483648" still negates to exactly kMin.
    if (v > static_cast<std::int64_t>(kMax) + 1) break;  // saturates below
  }
  if (negative) v = -v;
  if (v < kMin) return kMin;
  if (v > kMax) return kMax;
  return static_cast<std::int32_t>(v);
}

std::u16string Printf(const char* format, auto value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return text::Utf8ToUtf16(buffer);
}

// Currency as the variant conversion writes it: a plain decimal, no grouping, no symbol.
std::u16string CurrencyText(std::int64_t v) {
  if (auto text = db::ConvertToText(db::Variant::Currency(v))) return *text;
  return {};
}

}  // namespace

std::int32_t VariantToLong(const db::Variant& value) {
  using namespace db;
  switch (value.Type()) {
    case kVtI2:
    case kVtBool:
    case kVtUi2:
      // The low 16 bits are read as signed, so a boolean true stored as 0xFFFF gives -1.
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(value.Integer() & 0xFFFF));
    case kVtI4:
    case kVtUi4:
    case kVtInt:
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.Integer() & 0xFFFFFFFF));
    case kVtR4:
    case kVtR8:
      // Adding 0.5 and then truncating rounds halves up only for positive values: 2.5 gives 3, but
      // -2.5 gives -2 and -1.7 gives -1.
      return Saturate(value.Real() + 0.5);
    case kVtCy:
      // Currency counts units of 1/10000: 25000 is 2.5 and rounds to 2.
      return RoundToEven(static_cast<double>(value.Integer()) / 10000.0);
    case kVtDecimal:
      return RoundToEven(value.Real());
    case kVtBstr:
    case kVtLpstr:
    case kVtLpwstr:
      // Only the first 19 UTF-16 units are converted and read.
      return ReadDecimal(text::Utf16ToGbk(value.Text().substr(0, 19)));
    case kVtI1:
    case kVtUi1:
      // Bytes zero-extend, so a byte holding 0xFF gives 255 even for the signed type.
      return static_cast<std::uint8_t>(value.Integer() & 0xFF);
    default:
      return 0;
  }
}

std::u16string VariantToText(const db::Variant& value) {
  using namespace db;
  switch (value.Type()) {
    case kVtEmpty:
    case kVtNull:
      return {};
    case kVtI2:
      return Printf("%d", static_cast<int>(static_cast<std::int16_t>(value.Integer() & 0xFFFF)));
    case kVtI4:
    case kVtUi4:
    case kVtInt:
    case kVtUint:
    case kVtI8:
    case kVtUi8:
      // Only the low 32 bits are printed, and as a signed number: 0xFFFFFFFF prints -1 and a
      // 64-bit 0x100000005 prints 5.
      return Printf("%d", static_cast<int>(static_cast<std::uint32_t>(value.Integer() & 0xFFFFFFFF)));
    case kVtR4:
      return Printf("%.4f", value.Real());
    case kVtR8:
    case kVtDecimal:
      return Printf("%.8f", value.Real());
    case kVtCy:
      return CurrencyText(value.Integer());
    case kVtDate: {
      auto parts = PartsFromOleDate(value.Real());
      return parts ? text::Utf8ToUtf16(FormatDateText(*parts)) : std::u16string();
    }
    case kVtBstr:
    case kVtLpstr:
    case kVtLpwstr:
      return value.Text();
    case kVtBool:
      return value.Integer() ? u"TRUE" : u"FALSE";
    case kVtI1:
    case kVtUi1:
      return Printf("%d", static_cast<int>(value.Integer() & 0xFF));
    case kVtUi2:
      return Printf("%d", static_cast<int>(value.Integer() & 0xFFFF));
    case kVtVoid:
      // The width pads with blanks, not zeros: 0x1A prints as six blanks then 1a.
      return Printf("%8x", static_cast<unsigned>(value.Integer() & 0xFFFFFFFF));
    case kVtBlob:
    case kVtBlobObject:
    case kVtByteArray:
      return u"[BLOB]";
    default:
      return u"UN_KNOW";
  }
}

}  // namespace zr
