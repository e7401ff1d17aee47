// A venue folder for the administration program's tests: made by the installer's stand-in, set
// as the program folder, with its own XDG_CONFIG_HOME; removed afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/settings/venue_settings.h"

namespace zr::admin::testing {

class AdminVenue {
 public:
  /// Makes the venue; with `make_database` false only the empty folder.
  explicit AdminVenue(const std::string& name, bool make_database = true)
      : base_(std::filesystem::temp_directory_path() /
              ("zr_admin_" + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "config");
    folder_ = base_ / "venue";
    std::filesystem::create_directories(folder_);
    ::setenv("XDG_CONFIG_HOME", (base_ / "config").c_str(), 1);
    ::setenv("ZR_PROGRAM_FOLDER", (folder_.string() + "/").c_str(), 1);
    if (make_database) {
      const std::string tool = std::string(ZR_TEST_BINARY_DIR) + "/tools/make-venue/make-venue";
      made_ = std::system((tool + " '" + folder_.string() + "' > /dev/null").c_str()) == 0;
    }
  }
  ~AdminVenue() {
    connection_.Close();
    std::filesystem::remove_all(base_);
    ::unsetenv("ZR_PROGRAM_FOLDER");
  }
  AdminVenue(const AdminVenue&) = delete;
  AdminVenue& operator=(const AdminVenue&) = delete;

  bool Made() const { return made_; }
  const std::filesystem::path& Folder() const { return folder_; }
  const std::filesystem::path& Base() const { return base_; }

  /// A second connection to the venue's database, as another program would open it.
  CAdoConnection& Database() {
    if (!connection_.IsOpen()) {
      connection_.OpenAccess(text::Utf8ToUtf16((folder_ / "Tarvo.dat").string()),
                             settings::DatabasePassword());
    }
    return connection_;
  }
  bool Run(const std::u16string& sql) {
    CAdoRecordset rs;
    rs.SetConnection(&Database());
    return rs.Open(sql) == 1;
  }
  /// The values of `column` of the rows of `sql`, in order.
  std::vector<std::string> Column(const std::u16string& sql, const std::u16string& column) {
    CAdoRecordset rs;
    rs.SetConnection(&Database());
    std::vector<std::string> values;
    if (!rs.Open(sql)) return {"<query failed>"};
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::u16string value;
      rs.GetText(column, value);
      values.push_back(text::Utf16ToUtf8(value));
    }
    return values;
  }

 private:
  std::filesystem::path base_;
  std::filesystem::path folder_;
  bool made_ = false;
  CAdoConnection connection_;
};

}  // namespace zr::admin::testing
