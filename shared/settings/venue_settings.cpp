/*
 * Reads the cipher and web settings of ZR.ini into CVenueSettings, taking a compiled-in default
 * for each cipher value that is missing or empty. The free functions find the file in the program
 * folder and build new settings on every call, so each call reads the file again.
 */
#include "shared/settings/venue_settings.h"

#include <algorithm>
#include <string_view>

#include "platform/system/profile_ini.h"
#include "platform/system/program_folder.h"
#include "shared/cipher/des_cipher.h"

namespace zr::settings {
namespace {

constexpr std::string_view kSection = "Cipher";
constexpr std::string_view kFileName = "ZR.ini";

// Compiled-in defaults: what a venue without its own ZR.ini values uses.
constexpr std::string_view kDefaultContainerKey = "q7Rk2MwX";
constexpr std::string_view kDefaultDbPasswordKey = "Hn4vT8pZ";
constexpr std::string_view kDefaultStoredDbPassword = "A65FF8284E75D19FF13432D1F03A5F55";

std::string ValueOr(const system::CProfileIni& ini, std::string_view key,
                    std::string_view fallback) {
  std::optional<std::string> value = ini.Find(kSection, key);
  if (!value || value->empty()) return std::string(fallback);
  return *value;
}

}  // namespace

// Copies at most 8 bytes into a zeroed key: "abc" gives its three bytes followed by five zeros,
// and a 12-character text keeps only its first 8.
CipherKey CipherKeyFromText(std::string_view text) {
  CipherKey key{};
  std::copy_n(text.begin(), std::min(text.size(), key.size()), key.begin());
  return key;
}

CVenueSettings::CVenueSettings(const std::filesystem::path& iniFile) {
  const system::CProfileIni ini(iniFile);
  containerKey_ = CipherKeyFromText(ValueOr(ini, "ContainerKey", kDefaultContainerKey));
  dbPasswordKey_ = CipherKeyFromText(ValueOr(ini, "DbPasswordKey", kDefaultDbPasswordKey));
  storedDbPassword_ = ValueOr(ini, "DbPassword", kDefaultStoredDbPassword);
  // Unlike the cipher values, Site has no default, so an absent value gives an empty address.
  webSite_ = ini.Find("Web", "Site").value_or(std::string());
}

std::string CVenueSettings::DatabasePassword() const {
  // Room for every block the stored digits can hold, and a terminator.
  std::string buffer(CDesCipher::RoundedLength(storedDbPassword_.size() / 2) + 1, '\0');
  std::size_t length = 0;
  CDesCipher cipher;
  // 32 stored hex digits give 16 enciphered bytes. DecryptHex reports the plain length, and the
  // buffer is cut to it; any result other than 1 gives an empty password.
  if (cipher.DecryptHex(storedDbPassword_, buffer, length, dbPasswordKey_) != 1) return {};
  buffer.resize(length);
  return buffer;
}

std::filesystem::path VenueSettingsFile() {
  const std::filesystem::path file = std::filesystem::path(system::ProgramFolder()) / kFileName;
  std::filesystem::path found = system::FindIgnoringCase(file);
  return found.empty() ? file : found;
}

CVenueSettings LoadVenueSettings() { return CVenueSettings(VenueSettingsFile()); }

CipherKey ContainerKey() { return LoadVenueSettings().ContainerKey(); }

std::string DatabasePassword() { return LoadVenueSettings().DatabasePassword(); }

std::string WebSite() { return LoadVenueSettings().WebSite(); }

}  // namespace zr::settings
