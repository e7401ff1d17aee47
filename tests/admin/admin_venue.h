// A venue folder for the administration program's tests: made by the installer's stand-in, set
// as the program folder, with its own XDG_CONFIG_HOME; removed afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/shared/fixtures/venue_database.h"

namespace zr::admin::testing {

class AdminVenue : public fixtures::VenueDatabase {
 public:
  /// Makes the venue; with `make_database` false only the empty folder.
  explicit AdminVenue(const std::string& name, bool make_database = true)
      : base_(std::filesystem::temp_directory_path() /
              ("zr_admin_" + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "config");
    folder_ = base_ / "venue";
    SetVenueFolder(folder_);
    std::filesystem::create_directories(folder_);
    ::setenv("XDG_CONFIG_HOME", (base_ / "config").c_str(), 1);
    ::setenv("ZR_PROGRAM_FOLDER", (folder_.string() + "/").c_str(), 1);
    if (make_database) {
      const std::string tool = std::string(ZR_TEST_BINARY_DIR) + "/tools/make-venue/make-venue";
      made_ = std::system((tool + " '" + folder_.string() + "' > /dev/null").c_str()) == 0;
    }
  }
  ~AdminVenue() {
    CloseDatabase();
    std::filesystem::remove_all(base_);
    ::unsetenv("ZR_PROGRAM_FOLDER");
  }
  AdminVenue(const AdminVenue&) = delete;
  AdminVenue& operator=(const AdminVenue&) = delete;

  bool Made() const { return made_; }
  const std::filesystem::path& Folder() const { return folder_; }
  const std::filesystem::path& Base() const { return base_; }

 private:
  std::filesystem::path base_;
  std::filesystem::path folder_;
  bool made_ = false;
};

}  // namespace zr::admin::testing
