// The venue's cipher settings, kept in ZR.ini in the venue folder:
//
//   [Cipher]
//   ContainerKey=8 characters    key of the enciphered parts of the song containers
//   DbPasswordKey=8 characters   key of the stored database password
//   DbPassword=hex digits        the database password enciphered with DbPasswordKey
//                                ("zrcipher password TEXT" makes it)
//   [Web]
//   Site=address                 the maker's web address that links and about boxes open
//                                (empty by default: the links then do nothing)
//
// A value that is missing or empty takes its compiled-in default. A key uses the first 8 bytes of
// its text, padded with zero bytes when shorter.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zr::settings {

/// An 8-byte cipher key.
using CipherKey = std::array<std::uint8_t, 8>;

/// The key a setting's text gives: its first 8 bytes, padded with zero bytes when shorter.
CipherKey CipherKeyFromText(std::string_view text);

class CVenueSettings {
 public:
  /// Reads the settings from `iniFile`; a missing file gives the defaults.
  explicit CVenueSettings(const std::filesystem::path& iniFile);

  const CipherKey& ContainerKey() const { return containerKey_; }
  const CipherKey& DbPasswordKey() const { return dbPasswordKey_; }
  /// The enciphered database password as stored (hexadecimal digits).
  const std::string& StoredDbPassword() const { return storedDbPassword_; }

  /// The web address of [Web] Site; empty when not set.
  const std::string& WebSite() const { return webSite_; }

  /// StoredDbPassword deciphered with DbPasswordKey; empty when it does not decipher.
  std::string DatabasePassword() const;

 private:
  CipherKey containerKey_;
  CipherKey dbPasswordKey_;
  std::string storedDbPassword_;
  std::string webSite_;
};

/// ZR.ini in ProgramFolder() (found without regard to letter case).
std::filesystem::path VenueSettingsFile();

/// The settings of the venue folder, read now.
CVenueSettings LoadVenueSettings();

/// The venue's key of the song containers.
CipherKey ContainerKey();

/// The plain password that opens Tarvo.dat and the skin databases: the venue's stored database
/// password deciphered with its DbPasswordKey. Empty when the stored value does not decipher.
std::string DatabasePassword();

/// The venue's web address ([Web] Site of ZR.ini); empty when not set.
std::string WebSite();

}  // namespace zr::settings
