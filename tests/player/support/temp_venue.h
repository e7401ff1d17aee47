// A venue folder of its own per test: Tarvo.dat keyed with the default password, the program
// folder pointed at it, everything removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"

namespace zr::player_test {

class TempVenue {
 public:
  explicit TempVenue(const std::string& tag) {
    // Short, so that the default recording folder below it fits its record field (128 units)
    // whatever the temporary folder: test names would make it too long.
    static int serial = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("zr_player_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Skin");
    ::setenv("ZR_PROGRAM_FOLDER", (folder_.string() + "/").c_str(), 1);
    password_ = settings::DatabasePassword();
  }
  ~TempVenue() {
    db_.Close();
    ::unsetenv("ZR_PROGRAM_FOLDER");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  /// Makes Tarvo.dat and opens it on Db().
  bool MakeDatabase() {
    const auto file = folder_ / "Tarvo.dat";
    return records::CreateVenueDatabase(file, password_, records::PlayerSettings()) &&
           db_.OpenAccess(file.u16string(), password_) == 1;
  }
  /// Runs a statement on Db(); true when it ran.
  bool Run(std::u16string_view sql) {
    CAdoRecordset rs;
    rs.SetConnection(&db_);
    return rs.Open(sql) == 1;
  }
  /// The first column of the first row of `sql` as text; empty when none.
  std::u16string Scalar(std::u16string_view sql) {
    CAdoRecordset rs;
    rs.SetConnection(&db_);
    std::u16string value;
    if (rs.Open(sql) == 1 && !rs.IsEOF()) rs.GetTextAt(0, value);
    return value;
  }

  const std::filesystem::path& Folder() const { return folder_; }
  const std::string& Password() const { return password_; }
  CAdoConnection& Db() { return db_; }

 private:
  std::filesystem::path folder_;
  std::string password_;
  CAdoConnection db_;
};

}  // namespace zr::player_test
