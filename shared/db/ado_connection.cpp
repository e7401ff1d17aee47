/*
 * Wraps one db::Connection behind the integer-returning interface of CAdoConnection. Open parses
 * the connection string. For an Excel driver it hands the DBQ workbook to the workbook loader;
 * otherwise it opens the Data Source file with its password as bytes. OpenAccess and OpenExcel
 * only build such strings and call Open. Errors found before the connection object is asked go to
 * error_, which LastError reports first, and after Release every call returns its failure value.
 */
#include "shared/db/ado_connection.h"

#include <filesystem>

#include "platform/excel/workbook.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"

namespace zr {
namespace {

// A path as written in a connection string, as a file here: stored Windows paths are mapped
// and names matched without case, as the Windows file system does.
std::filesystem::path LocalFile(std::u16string_view path) {
  // Stored paths are mapped first; when the mapped path does not exist a case-insensitive search
  // is tried, and the mapped path is returned as is when that finds nothing.
  const std::string mapped = system::MapStoredPath(text::Utf16ToUtf8(path));
  std::error_code ec;
  if (std::filesystem::exists(mapped, ec)) return mapped;
  std::filesystem::path found = system::FindIgnoringCase(mapped);
  return found.empty() ? std::filesystem::path(mapped) : found;
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view word) {
  // Only ASCII letters fold case, so "Microsoft Excel Driver" contains "excel" while other
  // characters must match exactly.
  auto lower = [](char16_t c) { return c < 0x80 ? static_cast<char16_t>(std::tolower(c)) : c; };
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && lower(text[i + k]) == lower(word[k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

}  // namespace

CAdoConnection::CAdoConnection() : connection_(std::make_unique<db::Connection>()) {}

CAdoConnection::~CAdoConnection() {
  if (connection_) Release();
}

int CAdoConnection::Open(std::u16string_view connection_string, int /*options*/) {
  // An empty argument keeps the previous text, which lets Open() reopen the last connection.
  if (!connection_string.empty()) connection_text_ = connection_string;
  error_.clear();
  if (connection_text_.empty() || !connection_) return 0;
  if (connection_->IsOpen()) Close();
  const auto pairs = db::ParseConnectionString(connection_text_);
  auto value = [&](const char* key) -> std::u16string {
    auto it = pairs.find(key);
    return it == pairs.end() ? std::u16string() : it->second;
  };
  // This branch leaves error_ empty even when DBQ is missing, so LastError then comes from the
  // connection object.
  if (ContainsNoCase(value("driver"), u"excel")) {
    const std::u16string workbook = value("dbq");
    if (workbook.empty()) return 0;
    return excel::LoadWorkbook(LocalFile(workbook), *connection_) ? 1 : 0;
  }
  const std::u16string file = value("data source");
  if (file.empty()) {
    error_ = "no Data Source in the connection string";
    return 0;
  }
  // The password arrives as text from the string and is turned back into bytes here; OpenAccess
  // does the reverse with PasswordText.
  const std::string password = db::PasswordBytes(value("jet oledb:database password"));
  return connection_->OpenFile(LocalFile(file), password) ? 1 : 0;
}

int CAdoConnection::OpenAccess(std::u16string_view path, std::string_view password, int options) {
  std::u16string text = u"Provider=Microsoft.Jet.OLEDB.4.0; Data Source=";
  text += db::ConnectionStringValue(path);
  if (!password.empty()) {
    text += u"; Jet OLEDB:Database Password=";
    text += db::ConnectionStringValue(db::PasswordText(password));
    text += u";";
  }
  return Open(text, options);
}

std::string CAdoConnection::LastError() const {
  // A local error wins; with no connection object the fixed released message is returned.
  if (!error_.empty() || !connection_) return connection_ ? error_ : "the connection object was released";
  return connection_->LastError();
}

void CAdoConnection::SetBusyTimeout(int milliseconds) {
  if (connection_) connection_->SetBusyTimeout(milliseconds);
}

// Without a connection object every failure reads as kCannotOpen.
db::OpenFailure CAdoConnection::LastFailure() const {
  return connection_ ? connection_->LastFailure() : db::OpenFailure::kCannotOpen;
}

std::error_code CAdoConnection::LastStorageError() const {
  return connection_ ? connection_->LastStorageError() : std::error_code();
}

int CAdoConnection::OpenExcel(std::u16string_view path, int options) {
  std::u16string text = u"Driver={Microsoft Excel Driver (*.xls)};DriverId=790; DBQ=";
  text += db::ConnectionStringValue(path);
  return Open(text, options);
}

int CAdoConnection::IsOpen() const { return connection_ && connection_->IsOpen() ? 1 : 0; }

void CAdoConnection::Close() {
  if (connection_) connection_->Close();
}

void CAdoConnection::Release() {
  Close();
  connection_.reset();
}

std::shared_ptr<db::Recordset> CAdoConnection::OpenSchema(int kind) {
  if (!connection_) return nullptr;
  return connection_->OpenSchema(kind);
}

}  // namespace zr
