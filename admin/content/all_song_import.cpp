#include "admin/content/all_song_import.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "admin/content/all_song_rows.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/dbf/dbf_file.h"
#include "shared/records/song_codes.h"
#include "shared/records/text_helpers.h"
#include "shared/records/transaction.h"

namespace zr::admin {
namespace {

using records::AllSongRecord;

constexpr std::size_t kStoredPinyin = 15;

// A field as the imports read it: trimmed in the file, converted from GBK, trimmed again.
std::u16string Field(const CDbfFile& table, std::string_view name) {
  std::u16string value = text::GbkToUtf16(table.GetRawField(name).value_or(std::string()));
  return records::TrimBlanks(value);
}

// The integer value of a number field as atoi reads it: leading digits after an optional sign.
int LeadingInteger(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  int value = 0;
  const char* begin = narrow.data();
  if (!narrow.empty() && narrow[0] == '+') ++begin;
  std::from_chars(begin, narrow.data() + narrow.size(), value);
  return value;
}

AllSongRecord LibraryRow(const CDbfFile& table) {
  AllSongRecord row;
  row.SrcCode = Field(table, "CODE");
  row.Lang = LanguageCodeOf(Field(table, "LANGUAGE"));
  row.Name = Field(table, "NAME");
  row.PY = records::PinyinInitials(row.Name);
  if (row.PY.size() > kStoredPinyin) row.PY.resize(kStoredPinyin);
  row.WordNum = LeadingInteger(Field(table, "NUM"));
  if (row.WordNum < 1) row.WordNum = records::CountWords(row.Name);
  const std::u16string first = Field(table, "SINGER1");
  const std::u16string second = Field(table, "SINGER2");
  row.Singer = second.empty() ? first : first + u"/" + second;
  row.Type = TypeCodeOf(Field(table, "TYPE"));
  row.HC = Field(table, "HC") == u"合唱" || second.size() >= 2 ? 1 : 0;
  if (row.Name.empty()) row.Name = u"佚名";  // after PY and WordNum were taken from the empty title
  return row;
}

}  // namespace

AllSongImportResult ImportSongLibrary(CAllSongRows& rows, const std::filesystem::path& file,
                                      const ImportProgress& progress) {
  AllSongImportResult result;
  CDbfFile table;
  if (table.Open(file, CDbfFile::kReadOnly) != 1) return result;
  result.opened = true;
  // Taken once: a re-import numbers on after the rows it replaces.
  std::array<std::optional<int>, records::kLangOther + 1> next{};
  for (int code = 0; code <= records::kLangOther; ++code) next[static_cast<std::size_t>(code)] = rows.NextSongNumber(code);

  // One transaction for the whole file, one savepoint for each record's delete and add.
  records::CTransaction transaction(rows.Connection());
  const long count = table.GetRecordCount();
  int added = 0;
  for (long n = 1; n <= count; ++n) {
    if (table.GoTo(n) == 1 && table.GetRecordFlag() == ' ') {
      AllSongRecord row = LibraryRow(table);
      std::optional<int>& number = next[static_cast<std::size_t>(row.Lang)];
      bool stored = false;
      if (number && *number < FirstSongNumber(row.Lang) + 100000) {
        row.SongID = text::Utf8ToUtf16(std::to_string(*number));
        ++*number;
        records::CSavepoint record(rows.Connection(), u"library_record");
        stored = record.Active() && rows.ReplaceBySrcCode(row.SrcCode) && rows.Save(row, true) && record.Release();
      }
      stored ? ++added : ++result.failed;
    }
    ++result.processed;
    if (progress) progress(result.processed);
  }
  if (transaction.Active() && !transaction.Commit()) {
    result.failed += added;  // nothing of the file was kept
    added = 0;
  }
  result.imported = added;
  return result;
}

AllSongImportResult ImportRanking(CAllSongRows& rows, const std::filesystem::path& file,
                                  const ImportProgress& progress) {
  AllSongImportResult result;
  CDbfFile table;
  if (table.Open(file, CDbfFile::kReadOnly) != 1) return result;
  result.opened = true;
  records::CTransaction transaction(rows.Connection());
  const long count = table.GetRecordCount();
  int updated = 0;
  CAdoRecordset rs;
  rs.SetConnection(&rows.Connection());
  for (long n = 1; n <= count; ++n) {
    if (table.GoTo(n) == 1 && table.GetRecordFlag() == ' ') {
      const int requests = std::max(0, LeadingInteger(Field(table, "KCX")));
      if (rs.Open(u"select * from AllSong where SrcCode=" + SqlQuote(Field(table, "CODE"))) == 1 && !rs.IsEOF()) {
        rs.PutLong(u"DBCount", requests) == 1 && rs.Update() == 1 ? ++updated : ++result.failed;
      }
      rs.Close();
    }
    ++result.processed;
    if (progress) progress(result.processed);
  }
  if (transaction.Active() && !transaction.Commit()) {
    result.failed += updated;
    updated = 0;
  }
  result.imported = updated;
  return result;
}

}  // namespace zr::admin
