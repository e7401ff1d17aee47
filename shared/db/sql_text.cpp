#include "shared/db/sql_text.h"

#include <vector>

#include "platform/db/sql_lexer.h"
#include "platform/db/variant.h"
#include "platform/system/text_codec.h"

namespace zr {
namespace {

using db::sql::Token;
using db::sql::TokenKind;

bool IsPunct(const Token& t, char c) { return t.kind == TokenKind::kPunct && t.text.size() == 1 && t.text[0] == c; }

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
          if (left) {
            out += "substr(" + text + ",1," + count + ")";
          } else {
            out += "substr(" + text + ",max(length(" + text + ")-(" + count + ")+1,1))";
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

std::u16string RewriteJetSql(std::u16string_view sql) {
  const std::string utf8 = text::Utf16ToUtf8(sql);
  const auto tokens = db::sql::Tokenize(utf8);
  return text::Utf8ToUtf16(Rewrite(tokens, 0, tokens.size()));
}

}  // namespace zr
