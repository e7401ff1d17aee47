// A fresh venue folder for one test: ZR_PROGRAM_FOLDER points at it while the object lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/cipher/des_cipher.h"
#include "shared/settings/venue_settings.h"

namespace zr::testing {

/// The DbPassword setting for `password` under `key`, made as the administrator makes it.
inline std::string StoredPassword(std::string_view password, const settings::CipherKey& key) {
  const std::vector<std::uint8_t> plain(password.begin(), password.end());
  std::vector<std::uint8_t> enciphered(CDesCipher::RoundedLength(plain.size()));
  CDesCipher cipher;
  if (!cipher.Process(enciphered, plain, key, false)) return {};
  return CDesCipher::BytesToHex(enciphered);
}

class ScopedVenueFolder {
 public:
  explicit ScopedVenueFolder(const std::string& name)
      : folder_(std::filesystem::temp_directory_path() /
                ("zr_venue_" + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    if (const char* old = std::getenv("ZR_PROGRAM_FOLDER")) previous_ = old;
    ::setenv("ZR_PROGRAM_FOLDER", folder_.c_str(), 1);
  }
  ~ScopedVenueFolder() {
    if (previous_) {
      ::setenv("ZR_PROGRAM_FOLDER", previous_->c_str(), 1);
    } else {
      ::unsetenv("ZR_PROGRAM_FOLDER");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScopedVenueFolder(const ScopedVenueFolder&) = delete;
  ScopedVenueFolder& operator=(const ScopedVenueFolder&) = delete;

  const std::filesystem::path& Path() const { return folder_; }

  /// Writes `text` as the file `name` in the folder.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path folder_;
  std::optional<std::string> previous_;
};

}  // namespace zr::testing
