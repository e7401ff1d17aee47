// One connection to the venue database (a password-protected database file) or to an Excel
// workbook, opened by the connection strings the programs have always used. No operation throws;
// failures are 0 results.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace zr {

class CAdoConnection {
 public:
  CAdoConnection();
  virtual ~CAdoConnection();
  CAdoConnection(const CAdoConnection&) = delete;
  CAdoConnection& operator=(const CAdoConnection&) = delete;

  /// Opens by connection string; an empty string reuses the last one. Understands
  /// "Provider=...; Data Source=<file>; Jet OLEDB:Database Password=<password>;" and
  /// "Driver={Microsoft Excel Driver (*.xls)};DriverId=790; DBQ=<workbook>". An open connection is
  /// closed first. 1 on success; 0 without a connection text or when the file does not open.
  int Open(std::u16string_view connection_string = {}, int options = -1);
  /// Opens a database file, with its password when `password` is not empty. The password is
  /// bytes (the venue's deciphered database password) and reaches the cipher exactly as given.
  int OpenAccess(std::u16string_view path, std::string_view password, int options = -1);
  /// Opens an .xls workbook, read only; its sheets are the tables "<sheet name>$".
  int OpenExcel(std::u16string_view path, int options = -1);
  int IsOpen() const;
  void Close();
  /// Closes, then drops the connection object; every later Open fails.
  void Release();
  /// The schema rows of `kind` (20: the tables, TABLE_NAME in the third column), or null.
  std::shared_ptr<db::Recordset> OpenSchema(int kind);

  /// Why the last Open failed, in words ("cannot open ..." or "wrong password ..."); empty after
  /// a successful open.
  std::string LastError() const;
  /// What made the last Open of a database file fail.
  db::OpenFailure LastFailure() const;
  /// Why the statement that just failed could not store its change, when the storage is the
  /// cause (a full disk); empty for a refused change (db::Connection::LastStorageError).
  std::error_code LastStorageError() const;

  /// How long statements wait for another program's lock on the file from now on.
  void SetBusyTimeout(int milliseconds);

  /// The last non-empty connection string given to Open.
  const std::u16string& ConnectionText() const { return connection_text_; }
  /// The connection object the recordsets run on; null after Release.
  const db::Connection* Object() const { return connection_.get(); }

 private:
  std::u16string connection_text_;
  std::unique_ptr<db::Connection> connection_;
  std::string error_;  // failures found here, before the connection object is asked
};

}  // namespace zr
