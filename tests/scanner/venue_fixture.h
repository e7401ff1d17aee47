// A venue for the scanner's synchronisation tests: a venue folder with its Tarvo.dat, made as the
// installer makes it, and the installer's registry value pointing at it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/registry.h"
#include "platform/system/text_codec.h"
#include "scanner/session/scan_session.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/fixtures/venue_database.h"

namespace zr::scanner::testing {

class Venue : public fixtures::VenueDatabase {
 public:
  explicit Venue(const std::string& name)
      : base_(std::filesystem::temp_directory_path() / ("zr_venue_" + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "config");
    ::setenv("XDG_CONFIG_HOME", (base_ / "config").c_str(), 1);
    folder_ = base_ / "Tarvo KTV";
    SetVenueFolder(folder_);
    made_ = MakeVenue(folder_);
    if (made_) {
      system::WriteRegistryString(system::RegistryRoot::kLocalMachine, CScanSession::kInstallKey,
                                  CScanSession::kInstallValue, folder_.string());
    }
  }
  ~Venue() {
    CloseDatabase();
    std::filesystem::remove_all(base_);
  }
  Venue(const Venue&) = delete;
  Venue& operator=(const Venue&) = delete;

  bool Made() const { return made_; }
  /// Gives the venue folder and its files to `uid` (a root test hands them to an unprivileged child).
  void GiveTo(uid_t uid) const {
    if (::geteuid() != 0) return;
    if (::chown(folder_.c_str(), uid, uid) != 0) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
      if (::chown(entry.path().c_str(), uid, uid) != 0) return;
    }
  }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  static bool MakeVenue(const std::filesystem::path& folder);

  std::filesystem::path base_;
  std::filesystem::path folder_;
  bool made_ = false;
};

// The venue folder as the installer's stand-in makes it.
inline bool Venue::MakeVenue(const std::filesystem::path& folder) {
  const std::string tool = std::string(ZR_TEST_BINARY_DIR) + "/tools/make-venue/make-venue";
  return std::system((tool + " '" + folder.string() + "' > /dev/null").c_str()) == 0;
}

}  // namespace zr::scanner::testing
