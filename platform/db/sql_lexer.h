// A lexer for the SQL text the programs send: enough to tell string literals, quoted names,
// comments and Jet date literals from the words and punctuation around them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zr::db::sql {

enum class TokenKind {
  kSpace,        // blanks and line ends
  kComment,      // -- to the end of the line, or /* ... */
  kWord,         // a keyword or a bare name
  kNumber,       // digits, with a decimal point
  kString,       // '...' with '' inside
  kQuotedName,   // "...", [...] or `...`
  kDateLiteral,  // Jet's #...#
  kPunct,        // any other single character
};

struct Token {
  TokenKind kind;
  std::string_view text;
};

/// Splits UTF-8 SQL text into tokens. Never fails: an unterminated literal or comment runs to the
/// end of the text, and a '#' without a closing '#' is punctuation.
std::vector<Token> Tokenize(std::string_view sql);

/// True for the tokens that carry no meaning (blanks and comments).
inline bool IsBlank(const Token& t) { return t.kind == TokenKind::kSpace || t.kind == TokenKind::kComment; }

/// `name` as an SQL identifier: in double quotes, each double quote inside doubled.
std::string QuoteName(std::string_view name);

/// Case-insensitive comparison of a word token with an upper-case ASCII keyword.
bool IsWord(const Token& t, std::string_view upper_keyword);

}  // namespace zr::db::sql
