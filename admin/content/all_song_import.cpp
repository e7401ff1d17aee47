#include "admin/content/all_song_import.h"

#include <algorithm>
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
  // Taken once: a re-import numbers on after the rows it replaces. Between two batches another
  // program may have added songs, so the numbers are read again then, and only ever grow.
  std::array<std::optional<int>, records::kLangOther + 1> next{};
  const auto take_numbers = [&] {
    for (int code = 0; code <= records::kLangOther; ++code) {
      std::optional<int>& kept = next[static_cast<std::size_t>(code)];
      const std::optional<int> stored = rows.NextSongNumber(code);
      kept = stored && kept ? std::max(*kept, *stored) : stored;
    }
  };
  take_numbers();

  // Short transactions, one savepoint for each record's delete and add.
  records::CBatchedTransaction transaction(rows.Connection());
  const long count = table.GetRecordCount();
  int batch_added = 0;
  for (long n = 1; n <= count && table.GoTo(n) == 1; ++n) {
    if (table.GetRecordFlag() == ' ') {
      AllSongRecord row = LibraryRow(table);
      std::optional<int>& number = next[static_cast<std::size_t>(row.Lang)];
      bool stored = false;
      if (number && *number < FirstSongNumber(row.Lang) + 100000) {
        row.SongID = text::Utf8ToUtf16(std::to_string(*number));
        ++*number;
        records::CSavepoint record(rows.Connection(), u"library_record");
        stored = record.Active() && rows.ReplaceBySrcCode(row.SrcCode) && rows.Save(row, true) && record.Release();
      }
      stored ? ++batch_added : ++result.failed;
    }
    ++result.processed;
    if (progress) progress(result.processed);
    const records::CBatchedTransaction::Step step = transaction.Checkpoint();
    if (step == records::CBatchedTransaction::Step::kSameBatch) continue;
    (step == records::CBatchedTransaction::Step::kNewBatch ? result.imported : result.failed) += batch_added;
    batch_added = 0;
    take_numbers();
  }
  (transaction.Commit() ? result.imported : result.failed) += batch_added;
  return result;
}

AllSongImportResult ImportRanking(CAllSongRows& rows, const std::filesystem::path& file,
                                  const ImportProgress& progress) {
  AllSongImportResult result;
  CDbfFile table;
  if (table.Open(file, CDbfFile::kReadOnly) != 1) return result;
  result.opened = true;
  records::CBatchedTransaction transaction(rows.Connection());
  const long count = table.GetRecordCount();
  int batch_updated = 0;
  CAdoRecordset rs;
  rs.SetConnection(&rows.Connection());
  for (long n = 1; n <= count && table.GoTo(n) == 1; ++n) {
    if (table.GetRecordFlag() == ' ') {
      const int requests = std::max(0, LeadingInteger(Field(table, "KCX")));
      if (rs.Open(u"select * from AllSong where SrcCode=" + SqlQuote(Field(table, "CODE"))) == 1 && !rs.IsEOF()) {
        rs.PutLong(u"DBCount", requests) == 1 && rs.Update() == 1 ? ++batch_updated : ++result.failed;
      }
      rs.Close();
    }
    ++result.processed;
    if (progress) progress(result.processed);
    const records::CBatchedTransaction::Step step = transaction.Checkpoint();
    if (step == records::CBatchedTransaction::Step::kSameBatch) continue;
    (step == records::CBatchedTransaction::Step::kNewBatch ? result.imported : result.failed) += batch_updated;
    batch_updated = 0;
  }
  (transaction.Commit() ? result.imported : result.failed) += batch_updated;
  return result;
}

}  // namespace zr::admin
