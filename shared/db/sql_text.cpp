#include "shared/db/sql_text.h"

#include <algorithm>
#include <vector>

#include "platform/db/sql_lexer.h"
#include "platform/db/variant.h"
#include "platform/system/text_codec.h"

namespace zr {
namespace {

using db::sql::Token;
using db::sql::TokenKind;

bool IsPunct(const Token& t, char c) { return t.kind == TokenKind::kPunct && t.text.size() == 1 && t.text[0] == c; }

// The first token at or after `i` that is not blank, or `end`.
std::size_t NextSolid(const std::vector<Token>& t, std::size_t i, std::size_t end) {
  while (i < end && db::sql::IsBlank(t[i])) ++i;
  return i;
}

// The last token before `i`, and not before `begin`, that is not blank, or npos.
std::size_t PreviousSolid(const std::vector<Token>& t, std::size_t i, std::size_t begin) {
  while (i > begin) {
    --i;
    if (!db::sql::IsBlank(t[i])) return i;
  }
  return std::string::npos;
}

bool IsSign(const Token& t) { return IsPunct(t, '+') || IsPunct(t, '-'); }

// The text of tokens [begin, end).
std::string Spell(const std::vector<Token>& t, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end && i < t.size(); ++i) out += t[i].text;
  return out;
}

// The first Jet construct of tokens [begin, end) that SQLite would give another meaning, in
// words; empty when there is none.
std::string RefusedConstruct(const std::vector<Token>& t, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    if (IsPunct(t[i], '&')) return "the operator & (Jet joins text with it; use ||)";
    if (db::sql::IsWord(t[i], "TRUE") || db::sql::IsWord(t[i], "FALSE")) {
      return std::string("the constant ") + std::string(t[i].text) + " (Jet's -1 or 0; write the number)";
    }
    // A date: a Jet date literal, or a call of Now(), Date() or Time().
    std::size_t last = std::string::npos;
    if (t[i].kind == TokenKind::kDateLiteral) {
      last = i;
    } else if (db::sql::IsWord(t[i], "NOW") || db::sql::IsWord(t[i], "DATE") || db::sql::IsWord(t[i], "TIME")) {
      const std::size_t open = NextSolid(t, i + 1, end);
      const std::size_t close = open < end && IsPunct(t[open], '(') ? NextSolid(t, open + 1, end) : end;
      if (close < end && IsPunct(t[close], ')')) last = close;
    }
    if (last == std::string::npos) continue;
    const std::size_t after = NextSolid(t, last + 1, end);
    const std::size_t before = PreviousSolid(t, i, begin);
    if (after < end && IsSign(t[after])) {
      const std::size_t operand = NextSolid(t, after + 1, end);
      return "date arithmetic " + Spell(t, i, std::min(operand + 1, end)) + " (Jet counts days; compare with a date instead)";
    }
    if (before != std::string::npos && IsSign(t[before])) {
      const std::size_t operand = PreviousSolid(t, before, begin);
      return "date arithmetic " + Spell(t, operand == std::string::npos ? before : operand, last + 1) +
             " (Jet counts days; compare with a date instead)";
    }
  }
  return {};
}

// The tokens [begin, end) with the Jet forms replaced.
std::string Rewrite(const std::vector<Token>& t, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    const bool left = db::sql::IsWord(t[i], "LEFT");
    if (left || db::sql::IsWord(t[i], "RIGHT")) {
      std::size_t open = i + 1;
      while (open < end && db::sql::IsBlank(t[open])) ++open;
      if (open < end && IsPunct(t[open], '(')) {
        // The arguments: split at the commas outside inner parentheses.
        std::vector<std::pair<std::size_t, std::size_t>> args;
        std::size_t start = open + 1, close = end;
        int depth = 0;
        for (std::size_t k = open + 1; k < end; ++k) {
          if (IsPunct(t[k], '(')) ++depth;
          if (IsPunct(t[k], ')') && depth-- == 0) {
            args.emplace_back(start, k);
            close = k;
            break;
          }
          if (depth == 0 && IsPunct(t[k], ',')) {
            args.emplace_back(start, k);
            start = k + 1;
          }
        }
        if (close < end && args.size() == 2) {
          const std::string text = Rewrite(t, args[0].first, args[0].second);
          const std::string count = Rewrite(t, args[1].first, args[1].second);
          // A function's result has no collation of its own: Jet compares the part without
          // case, as it does the column.
          if (left) {
            out += "(substr(" + text + ",1," + count + ") COLLATE NOCASE)";
          } else {
            out += "(substr(" + text + ",max(length(" + text + ")-(" + count + ")+1,1)) COLLATE NOCASE)";
          }
          i = close;
          continue;
        }
      }
    }
    if (t[i].kind == TokenKind::kDateLiteral) {
      const std::string_view inner = t[i].text.substr(1, t[i].text.size() - 2);
      if (auto parts = db::ParseDateText(inner)) {
        out += "'" + db::FormatDateText(*parts) + "'";
        continue;
      }
    }
    out += t[i].text;
  }
  return out;
}

template <typename Char>
std::basic_string<Char> Quote(std::basic_string_view<Char> value) {
  std::basic_string<Char> out(1, Char('\''));
  out.reserve(value.size() + 2);
  for (Char c : value) {
    if (c == Char('\'')) out += Char('\'');
    out += c;
  }
  out += Char('\'');
  return out;
}

}  // namespace

std::u16string SqlQuote(std::u16string_view value) { return Quote(value); }

std::string SqlQuote(std::string_view value) { return Quote(value); }

JetRewrite RewriteJetSql(std::u16string_view sql) {
  const std::string utf8 = text::Utf16ToUtf8(sql);
  const auto tokens = db::sql::Tokenize(utf8);
  if (const std::string refused = RefusedConstruct(tokens, 0, tokens.size()); !refused.empty()) {
    return {{}, text::Utf8ToUtf16("cannot run Jet SQL with " + refused)};
  }
  return {text::Utf8ToUtf16(Rewrite(tokens, 0, tokens.size())), {}};
}

}  // namespace zr
