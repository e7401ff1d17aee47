// Putting values into SQL text, and the Jet dialect of SQL that comes stored in the data.
#pragma once

#include <string>
#include <string_view>

namespace zr {

/// `value` as an SQL string literal: in single quotes, each single quote inside doubled.
/// Every text value placed in SQL goes through here: "... where SongID=" + SqlQuote(id).
std::u16string SqlQuote(std::u16string_view value);
std::string SqlQuote(std::string_view value);

/// What RewriteJetSql made of a statement: the SQLite text, or the construct it refused.
struct JetRewrite {
  std::u16string sql;    // empty when refused
  std::u16string error;  // empty when rewritten; else names the refused construct
  explicit operator bool() const { return error.empty(); }
};

/// Jet SQL as SQLite understands it, for statements stored in the data (page conditions of the
/// skins): left(x,n) and right(x,n) become substr compared without case (COLLATE NOCASE, as Jet
/// compares), #date# literals become quoted stored dates ('YYYY-MM-DD HH:MM:SS'). Now() needs no
/// rewrite (the database layer provides it). Text inside string literals and quoted names is left
/// alone. Refused, because SQLite would run them with another meaning: the operator & (Jet joins
/// text, SQLite ands bits), True and False (Jet's -1 and 0) and arithmetic on a date (Now()-7,
/// #date#+1: Jet counts days, SQLite would subtract from the text's leading number).
JetRewrite RewriteJetSql(std::u16string_view sql);

}  // namespace zr
