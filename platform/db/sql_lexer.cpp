/*
 * Splits SQL text into a flat run of tokens that covers every byte in order, so joining their
 * texts gives back the input. Tokenize picks a kind from the first byte and finds that token's
 * end, using QuotedEnd for the quoted forms; a byte that starts no known form stays a one-byte
 * punctuation token. QuoteName and IsWord serve callers that rebuild or inspect SQL from those
 * tokens.
 */
#include "platform/db/sql_lexer.h"

#include <cctype>

namespace zr::db::sql {
namespace {

// Bytes 0x80 and up count as word bytes, so a UTF-8 name in any script stays one word token.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsWordPart(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// End of a literal opened at `i` and closed by `close`, where a doubled `close` stands for one.
std::size_t QuotedEnd(std::string_view s, std::size_t i, char close, bool doubled) {
  std::size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == close) {
      // For 'it''s' starting at 0, the doubled quote at 3 is stepped over and 7 is returned, one
      // past the closing quote.
      if (doubled && j + 1 < s.size() && s[j + 1] == close) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  // An unclosed literal takes the rest of the text.
  return s.size();
}

}  // namespace

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t end = i + 1;
    TokenKind kind = TokenKind::kPunct;
    if (std::isspace(c)) {
      kind = TokenKind::kSpace;
      while (end < s.size() && std::isspace(static_cast<unsigned char>(s[end]))) ++end;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      kind = TokenKind::kComment;
      end = s.find('\n', i);
      end = end == std::string_view::npos ? s.size() : end + 1;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      kind = TokenKind::kComment;
      end = s.find("*/", i + 2);
      end = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '\'') {
      kind = TokenKind::kString;
      end = QuotedEnd(s, i, '\'', true);
    } else if (c == '"') {
      kind = TokenKind::kQuotedName;
      end = QuotedEnd(s, i, '"', true);
    } else if (c == '`') {
      kind = TokenKind::kQuotedName;
      end = QuotedEnd(s, i, '`', true);
    } else if (c == '[') {
      kind = TokenKind::kQuotedName;
      end = QuotedEnd(s, i, ']', false);
    } else if (c == '#') {
      const std::size_t close = s.find('#', i + 1);
      // A #...# pair is a date literal only when no line end lies between; otherwise the '#' keeps
      // the one-byte default end and becomes punctuation.
      if (close != std::string_view::npos && s.substr(i + 1, close - i - 1).find('\n') == std::string_view::npos) {
        kind = TokenKind::kDateLiteral;
        end = close + 1;
      }
    } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      // Letters and dots continue a number, so 1e5 or 12.3.4 stay one token.
      kind = TokenKind::kNumber;
      while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '.')) ++end;
    } else if (IsWordStart(c)) {
      kind = TokenKind::kWord;
      while (end < s.size() && IsWordPart(static_cast<unsigned char>(s[end]))) ++end;
    }
    tokens.push_back({kind, s.substr(i, end - i)});
    i = end;
  }
  return tokens;
}

std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // For example a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool IsWord(const Token& t, std::string_view upper) {
  // The lengths must match first, so SELECTED never matches SELECT.
  if (t.kind != TokenKind::kWord || t.text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(t.text[i])) != upper[i]) return false;
  }
  return true;
}

}  // namespace zr::db::sql
