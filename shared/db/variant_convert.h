// The two conversions every field value goes through on its way to the programs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/variant.h"

namespace zr {

/// The value as a 32-bit integer: 16-bit types sign-extended (true is -1), 32-bit types as they
/// are, floating values + 0.5 truncated toward zero, currency and decimal rounded to even, text by
/// its first 19 characters read as a decimal integer, bytes zero-extended; 0 for anything else.
std::int32_t VariantToLong(const db::Variant& value);

/// The value as display text: "%d" for integers, "%.4f" (4-byte) and "%.8f" (8-byte, decimal)
/// for floating values, dates "YYYY-MM-DD HH:MM:SS", "TRUE"/"FALSE", "[BLOB]" for binary values,
/// "UN_KNOW" for types without a text.
std::u16string VariantToText(const db::Variant& value);

}  // namespace zr
