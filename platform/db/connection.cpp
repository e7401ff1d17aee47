#include "platform/db/connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/db/recordset.h"
#include "platform/db/sqlite.h"
#include "platform/db/variant.h"
#include "platform/system/text_codec.h"
#include "platform/system/text_collation.h"

namespace zr::db {
namespace {

// Now(): the local date and time in the stored form.
void NowFunction(sqlite3_context* context, int, sqlite3_value**) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string text = FormatDateText({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                           local.tm_hour, local.tm_min, local.tm_sec});
  sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Refuses writes on a read-only database (the workbook stand-in).
int ReadOnlyAuthorizer(void*, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_PRAGMA:
    default:
      return SQLITE_DENY;
  }
}

int PinyinCollation(void* collator, int length_a, const void* a, int length_b, const void* b) {
  return static_cast<const text::CTextCollator*>(collator)->CompareUtf8(
      {static_cast<const char*>(a), static_cast<std::size_t>(length_a)},
      {static_cast<const char*>(b), static_cast<std::size_t>(length_b)});
}

void DeleteCollator(void* collator) { delete static_cast<text::CTextCollator*>(collator); }

// zr_fingerprint(...): the sum of a 64-bit hash of each row's values. The sum does not depend on
// the order the rows come in, so the fingerprints of a table's parts add up to the whole's.
std::uint64_t MixBits(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// One value into a row's hash: its type and length, then its bytes eight at a time.
std::uint64_t HashValue(std::uint64_t hash, int type, const unsigned char* bytes, std::size_t length) {
  hash = MixBits(hash ^ (static_cast<std::uint64_t>(type) << 56) ^ length);
  for (std::size_t at = 0; at < length; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, std::min<std::size_t>(8, length - at));
    hash = MixBits(hash ^ word) + at;
  }
  return hash;
}

void FingerprintStep(sqlite3_context* context, int count, sqlite3_value** values) {
  auto* sum = static_cast<std::uint64_t*>(sqlite3_aggregate_context(context, sizeof(std::uint64_t)));
  if (!sum) return;
  std::uint64_t hash = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < count; ++i) {
    const int type = sqlite3_value_type(values[i]);
    if (type == SQLITE_INTEGER) {
      const std::uint64_t v = static_cast<std::uint64_t>(sqlite3_value_int64(values[i]));
      hash = HashValue(hash, type, reinterpret_cast<const unsigned char*>(&v), sizeof v);
    } else if (type == SQLITE_NULL) {
      hash = HashValue(hash, type, nullptr, 0);
    } else {
      // Text and floating-point values by their stored bytes (a real as its text form).
      const auto* bytes = type == SQLITE_BLOB ? static_cast<const unsigned char*>(sqlite3_value_blob(values[i]))
                                              : sqlite3_value_text(values[i]);
      const std::size_t length = bytes ? static_cast<std::size_t>(sqlite3_value_bytes(values[i])) : 0;
      hash = HashValue(hash, type, bytes, length);
    }
  }
  *sum += MixBits(hash);
}

void FingerprintFinal(sqlite3_context* context) {
  auto* sum = static_cast<std::uint64_t*>(sqlite3_aggregate_context(context, 0));
  sqlite3_result_int64(context, static_cast<sqlite3_int64>(sum ? *sum : 0));
}

std::string Message(sqlite3* handle) { return handle ? sqlite3_errmsg(handle) : "out of memory"; }

// The file as an SQLite URI: the characters a URI gives a meaning escaped, the rest as they are.
std::string FileUri(const std::filesystem::path& file, bool read_only, bool immutable) {
  std::string uri = "file://";
  for (const char c : std::filesystem::absolute(file).string()) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  if (read_only) uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
  return uri;
}

// A handle that has not yet been handed to a Database.
struct HandleCloser {
  void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
using OwnedHandle = std::unique_ptr<sqlite3, HandleCloser>;

}  // namespace

Database::~Database() {
  if (handle_) sqlite3_close_v2(handle_);
}

void Database::SetBusyTimeout(int milliseconds) {
  busy_timeout_ms_ = milliseconds;
  sqlite3_busy_handler(handle_, milliseconds > 0 ? &Database::WaitWhileBusy : nullptr, this);
}

// SQLite's own wait sleeps up to 100 ms between tries, so a writer waiting on a long import
// would miss the short pauses the import leaves between its transactions and wait out its
// timeout. Trying every millisecond it gets in at the next pause.
int Database::WaitWhileBusy(void* database, int attempt) {
  auto* self = static_cast<Database*>(database);
  const auto now = std::chrono::steady_clock::now();
  if (attempt == 0) self->busy_since_ = now;
  if (now - self->busy_since_ >= std::chrono::milliseconds(self->busy_timeout_ms_)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

void RegisterSqlFunctions(sqlite3* handle) {
  // Not deterministic: each call reads the clock.
  sqlite3_create_function_v2(handle, "Now", 0, SQLITE_UTF8, nullptr, NowFunction, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(handle, kFingerprintFunction, -1, SQLITE_UTF8, nullptr, nullptr, FingerprintStep,
                             FingerprintFinal, nullptr);
  // Only ever named in ORDER BY, never in a column or an index, so the file stays readable by
  // connections (the sqlcipher shell) that lack it. SQLite owns the collator from here on.
  auto collator = std::make_unique<text::CTextCollator>();
  if (sqlite3_create_collation_v2(handle, kPinyinCollation, SQLITE_UTF8, collator.get(), PinyinCollation,
                                  DeleteCollator) == SQLITE_OK) {
    collator.release();
  }
}

bool Connection::CreateFile(const std::filesystem::path& file, std::string_view password) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return false;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  OwnedHandle handle(raw);
  if (rc != SQLITE_OK) return false;
  if (!password.empty() && sqlite3_key(raw, password.data(), static_cast<int>(password.size())) != SQLITE_OK) {
    return false;
  }
  // Writing the first page makes the file and fixes its key.
  return sqlite3_exec(raw, "PRAGMA journal_mode=WAL; CREATE TABLE zr_probe(x); DROP TABLE zr_probe;",
                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Connection::Adopt(sqlite3* raw) {
  sqlite3_extended_result_codes(raw, 1);
  RegisterSqlFunctions(raw);
  database_ = std::make_shared<Database>(raw);
  database_->SetBusyTimeout(kBusyTimeoutMs);
  error_.clear();
  failure_ = OpenFailure::kNone;
  return true;
}

bool Connection::Fail(OpenFailure failure, std::string message) {
  failure_ = failure;
  error_ = std::move(message);
  return false;
}

bool Connection::OpenFile(const std::filesystem::path& file, std::string_view password) {
  Close();
  const std::string name = file.string();
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) {
    return Fail(OpenFailure::kCannotOpen, "cannot open " + name + ": " + std::strerror(errno));
  }
  // Installed read-only (no write bit, the read-only attribute): nobody changes it, so it is
  // read as unchanging, which touches no journal beside it. Not ours to write (another user's):
  // read-only, unless a file in WAL mode cannot have its shared-memory file beside it (a
  // read-only folder); then as unchanging too. Either way only while no log lies beside it: a
  // log holds the commits since the last checkpoint (a writer that was killed, or one still at
  // work), which reading the file as unchanging would pass over without a word.
  const bool installed_read_only = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  bool read_only = installed_read_only || ::access(file.c_str(), W_OK) != 0;
  std::error_code log_error;
  const auto log_size = std::filesystem::file_size(name + "-wal", log_error);
  const bool log_has_commits = !log_error && log_size > 0;
  for (const bool immutable : {false, true}) {
    if (immutable && (!read_only || log_has_commits)) break;
    if (installed_read_only && !immutable && !log_has_commits) continue;
    sqlite3* raw = nullptr;
    const std::string uri = FileUri(file, read_only, immutable);
    const int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI;
    const int rc = sqlite3_open_v2(uri.c_str(), &raw, flags, nullptr);
    OwnedHandle handle(raw);
    if (rc != SQLITE_OK) return Fail(OpenFailure::kCannotOpen, "cannot open " + name + ": " + Message(raw));
    if (!password.empty() && sqlite3_key(raw, password.data(), static_cast<int>(password.size())) != SQLITE_OK) {
      return Fail(OpenFailure::kCannotOpen, "cannot set the key of " + name + ": " + Message(raw));
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // The key is only tried on the first read: probe, so that a wrong password fails the open.
    const int probe = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if ((probe & 0xFF) == SQLITE_NOTADB) {
      return Fail(OpenFailure::kWrongPassword, "wrong password, or not a database: " + name);
    }
    if ((probe & 0xFF) == SQLITE_CANTOPEN && read_only && !immutable) continue;
    if (probe != SQLITE_OK) return Fail(OpenFailure::kCannotOpen, "cannot read " + name + ": " + Message(raw));
    // A file system mounted read-only makes the handle read-only too.
    read_only = read_only || sqlite3_db_readonly(raw, "main") == 1;
    if (!read_only && sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return Fail(OpenFailure::kCannotOpen, "cannot switch " + name + " to WAL: " + Message(raw));
    }
    Adopt(handle.release());
    if (read_only) SetReadOnly();
    return true;
  }
  if (log_has_commits) {
    return Fail(OpenFailure::kCannotOpen, "cannot read " + name +
                                              ": its write-ahead log holds changes that cannot be read without "
                                              "write access to its folder");
  }
  return Fail(OpenFailure::kCannotOpen, "cannot read " + name + ": its journal cannot be opened");
}

bool Connection::OpenMemory() {
  Close();
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    error_ = Message(raw);
    sqlite3_close_v2(raw);
    return false;
  }
  return Adopt(raw);
}

void Connection::SetReadOnly() {
  if (!database_) return;
  database_->SetReadOnly(true);
  sqlite3_set_authorizer(database_->Handle(), ReadOnlyAuthorizer, nullptr);
}

void Connection::SetBusyTimeout(int milliseconds) {
  if (database_) database_->SetBusyTimeout(milliseconds);
}

bool Connection::LastFailureBusy() const {
  if (!database_) return false;
  const int code = sqlite3_errcode(database_->Handle()) & 0xFF;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

void Connection::Close() { database_.reset(); }

std::error_code Connection::LastStorageError() const {
  if (!database_) return {};
  sqlite3* handle = database_->Handle();
  const auto system_error = [&](std::errc otherwise) {
    const int number = sqlite3_system_errno(handle);
    return number != 0 ? std::error_code(number, std::generic_category()) : std::make_error_code(otherwise);
  };
  switch (sqlite3_extended_errcode(handle) & 0xFF) {
    case SQLITE_FULL: return std::make_error_code(std::errc::no_space_on_device);
    case SQLITE_IOERR: return system_error(std::errc::io_error);
    case SQLITE_CANTOPEN: return system_error(std::errc::no_such_file_or_directory);
    case SQLITE_READONLY: return std::make_error_code(std::errc::read_only_file_system);
    default: return {};
  }
}

std::shared_ptr<Recordset> Connection::OpenSchema(int kind) const {
  if (!database_ || kind != kSchemaTables) return nullptr;
  auto rows = std::make_shared<Recordset>();
  const std::u16string sql =
      u"SELECT NULL AS TABLE_CATALOG, NULL AS TABLE_SCHEMA, name AS TABLE_NAME, "
      u"upper(type) AS TABLE_TYPE, NULL AS TABLE_GUID, NULL AS DESCRIPTION, NULL AS TABLE_PROPID, "
      u"NULL AS DATE_CREATED, NULL AS DATE_MODIFIED FROM sqlite_master "
      u"WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
      u"ORDER BY name COLLATE NOCASE";
  if (!rows->Open(*this, sql, kCmdText, kOpenStatic, kLockReadOnly)) return nullptr;
  return rows;
}

std::map<std::string, std::u16string> ParseConnectionString(std::u16string_view s) {
  std::map<std::string, std::u16string> pairs;
  std::size_t i = 0;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (i < s.size()) {
    while (i < s.size() && (blank(s[i]) || s[i] == u';')) ++i;
    const std::size_t key_start = i;
    while (i < s.size() && s[i] != u'=' && s[i] != u';') ++i;
    std::u16string_view key = s.substr(key_start, i - key_start);
    while (!key.empty() && blank(key.back())) key.remove_suffix(1);
    if (i >= s.size() || s[i] != u'=') continue;  // a word without '=' means nothing
    ++i;
    while (i < s.size() && blank(s[i])) ++i;
    std::u16string value;
    if (i < s.size() && (s[i] == u'"' || s[i] == u'\'')) {
      const char16_t quote = s[i++];
      while (i < s.size()) {
        if (s[i] == quote) {
          if (i + 1 < s.size() && s[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += s[i++];
      }
      while (i < s.size() && s[i] != u';') ++i;
    } else if (i < s.size() && s[i] == u'{') {
      const std::size_t close = s.find(u'}', i);
      const std::size_t end = close == std::u16string_view::npos ? s.size() : close;
      value.assign(s.substr(i + 1, end - i - 1));
      i = end;
      while (i < s.size() && s[i] != u';') ++i;
    } else {
      const std::size_t start = i;
      while (i < s.size() && s[i] != u';') ++i;
      std::u16string_view raw = s.substr(start, i - start);
      while (!raw.empty() && blank(raw.back())) raw.remove_suffix(1);
      value.assign(raw);
    }
    std::string lower;
    for (char16_t c : key) lower += static_cast<char>(c < 0x80 ? std::tolower(static_cast<int>(c)) : '?');
    pairs[lower] = value;
  }
  return pairs;
}

// The file-name converter is the one exact mapping between bytes and text.
std::u16string PasswordText(std::string_view bytes) { return text::FileNameToUtf16(bytes); }

std::string PasswordBytes(std::u16string_view text) { return text::Utf16ToFileName(text); }

std::u16string ConnectionStringValue(std::u16string_view value) {
  const bool plain = value.find_first_of(u";\"'{") == std::u16string_view::npos &&
                     (value.empty() || (value.front() != u' ' && value.back() != u' '));
  if (plain) return std::u16string(value);
  std::u16string quoted = u"\"";
  for (char16_t c : value) {
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

}  // namespace zr::db
