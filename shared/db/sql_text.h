// Putting values into SQL text, and the Jet dialect of SQL that comes stored in the data.
#pragma once

#include <string>
#include <string_view>

namespace zr {

/// `value` as an SQL string literal: in single quotes, each single quote inside doubled.
/// Every text value placed in SQL goes through here: "... where SongID=" + SqlQuote(id).
std::u16string SqlQuote(std::u16string_view value);
std::string SqlQuote(std::string_view value);

/// Jet SQL as SQLite understands it, for statements stored in the data (page conditions of the
/// skins): left(x,n) and right(x,n) become substr, #date# literals become quoted stored dates
/// ('YYYY-MM-DD HH:MM:SS'). Now() needs no rewrite (the database layer provides it). Text inside
/// string literals and quoted names is left alone.
std::u16string RewriteJetSql(std::u16string_view sql);

}  // namespace zr
