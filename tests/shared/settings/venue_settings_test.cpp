/*
 * Checks CVenueSettings against ZR.ini files written into a fresh venue folder for each test. It
 * covers the defaults when no file exists, reading the Cipher and Web sections with or without a
 * byte-order mark, falling back value by value when a key is empty or absent, and the eight-byte
 * rule for key texts. It also covers deciphering stored passwords of several lengths and the free
 * functions that find ZR.ini through ZR_PROGRAM_FOLDER. Stored passwords come from StoredPassword,
 * so each test enciphers just as the settings code must decipher.
 */
#include "shared/settings/venue_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "settings/venue_folder.h"
#include "shared/cipher/des_cipher.h"

namespace {

using zr::CDesCipher;
using zr::settings::CipherKey;
using zr::settings::CVenueSettings;

// Starts from a zeroed key and copies the text's bytes from the front, so "short" leaves the last
// three bytes zero; callers pass at most eight bytes, since std::copy writes as many bytes as the
// text has.
CipherKey Key(std::string_view text) {
  CipherKey key{};
  std::copy(text.begin(), text.end(), key.begin());
  return key;
}

using zr::testing::StoredPassword;

// True when every byte lies in 0x20..0x7E, printable ASCII.
bool Printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// With no ZR.ini every value is a built-in default, and the test pins only the defaults' forms and
// that they fit together: the default stored password must decipher under the default key.
TEST(VenueSettings, DefaultsHaveTheirFormsAndFitTogether) {
  zr::testing::ScopedVenueFolder venue("defaults");
  const CVenueSettings settings(venue.Path() / "ZR.ini");  // no file
  for (const CipherKey& key : {settings.ContainerKey(), settings.DbPasswordKey()}) {
    // Keys are byte arrays, viewed here as characters so that Printable can check them.
    EXPECT_TRUE(Printable(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())));
  }
  EXPECT_NE(settings.ContainerKey(), settings.DbPasswordKey());
  // 32 hex digits are 16 bytes, two cipher blocks.
  EXPECT_EQ(settings.StoredDbPassword().size(), 32u);
  EXPECT_EQ(settings.WebSite(), "");
  EXPECT_TRUE(std::all_of(settings.StoredDbPassword().begin(), settings.StoredDbPassword().end(),
                          [](unsigned char c) { return std::isxdigit(c) != 0; }));
  // The stored default deciphers with the default key to a usable password.
  const std::string password = settings.DatabasePassword();
  EXPECT_GE(password.size(), 8u);
  EXPECT_TRUE(Printable(password));
}

// The file has spaces around one '=', CRLF line ends and a second section that repeats
// ContainerKey; the expectations show that the spaces are trimmed and that only the Cipher
// section's ContainerKey is taken.
TEST(VenueSettings, ReadsTheCipherSectionOfZrIni) {
  zr::testing::ScopedVenueFolder venue("read");
  const std::string stored = StoredPassword("Open Sesame 1", Key("dbKey#01"));
  // Saved by a plain editor, and by one that writes UTF-8 with a byte-order mark.
  for (const std::string head : {"", "\xEF\xBB\xBF"}) {
    venue.Write("ZR.ini", head +
                              "[Cipher]\r\nContainerKey = ctKey#02\r\n"
                              "DbPasswordKey=dbKey#01\r\nDbPassword=" +
                              stored + "\r\n[Other]\r\nContainerKey=wrongsec\r\n"
                              "[Web]\r\nSite=https://venue.example/songs\r\n");
    const CVenueSettings settings(venue.Path() / "ZR.ini");
    // Streaming head.size() names the failing pass: 0 for the plain file, 3 for the one with a
    // byte-order mark.
    EXPECT_EQ(settings.WebSite(), "https://venue.example/songs") << head.size();
    EXPECT_EQ(settings.ContainerKey(), Key("ctKey#02")) << head.size();
    EXPECT_EQ(settings.DbPasswordKey(), Key("dbKey#01")) << head.size();
    EXPECT_EQ(settings.StoredDbPassword(), stored) << head.size();
    EXPECT_EQ(settings.DatabasePassword(), "Open Sesame 1") << head.size();
  }
}

// An empty ContainerKey counts as missing, as does the absent DbPassword, so both equal the
// defaults, while the given DbPasswordKey is kept.
TEST(VenueSettings, MissingOrEmptyValuesTakeTheDefaults) {
  zr::testing::ScopedVenueFolder venue("partial");
  // none.ini is never written, so this object holds the defaults to compare against.
  const CVenueSettings defaults(venue.Path() / "none.ini");
  venue.Write("ZR.ini", "[Cipher]\r\nContainerKey=\r\nDbPasswordKey=dbKey#01\r\n");
  const CVenueSettings settings(venue.Path() / "ZR.ini");
  EXPECT_EQ(settings.ContainerKey(), defaults.ContainerKey());
  EXPECT_EQ(settings.DbPasswordKey(), Key("dbKey#01"));
  EXPECT_EQ(settings.StoredDbPassword(), defaults.StoredDbPassword());
}

TEST(VenueSettings, KeyTextsUseTheirFirstEightBytes) {
  EXPECT_EQ(zr::settings::CipherKeyFromText("short"),
            (CipherKey{'s', 'h', 'o', 'r', 't', 0, 0, 0}));
  // Longer text keeps its first eight bytes: "eleven char" becomes "eleven c".
  EXPECT_EQ(zr::settings::CipherKeyFromText("eleven char"), Key("eleven c"));
  EXPECT_EQ(zr::settings::CipherKeyFromText(""), CipherKey{});
}

// Passwords of 2, 16 and 24 bytes must come back whole, the 16-byte one filling two blocks with no
// room left for a terminator; a single hex digit holds no whole byte, and a value two digits past
// kMaxHexDigits is longer than the cipher reads, so both give an empty password.
TEST(VenueSettings, PasswordsOfAnyLengthAndUndecipherableValues) {
  zr::testing::ScopedVenueFolder venue("lengths");
  struct Case {
    const char* name;
    std::string stored;
    std::string expected;
  };
  const CipherKey key = Key("dbKey#01");
  const Case cases[] = {
      {"one block", StoredPassword("pw", key), "pw"},
      {"exactly two blocks, no terminator", StoredPassword("0123456789abcdef", key),
       "0123456789abcdef"},
      {"three blocks", StoredPassword("a rather longer password", key), "a rather longer password"},
      {"no whole byte", "7", ""},
      {"longer than the cipher reads", std::string(CDesCipher::kMaxHexDigits + 2, 'A'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites ZR.ini and builds new settings from it, so nothing carries over between
    // cases.
    venue.Write("ZR.ini", "[Cipher]\r\nDbPasswordKey=dbKey#01\r\nDbPassword=" + c.stored + "\r\n");
    EXPECT_EQ(CVenueSettings(venue.Path() / "ZR.ini").DatabasePassword(), c.expected);
  }
}

// The file is named zr.INI and its section and key names are lowercase, so the free functions must
// match both without regard to case, and VenueSettingsFile reports the name as it is on disk.
TEST(VenueSettings, VenueFunctionsReadZrIniOfTheProgramFolderWhateverItsCase) {
  zr::testing::ScopedVenueFolder venue("program_folder");
  const std::string stored = StoredPassword("venue password", Key("KeyOf.Db"));
  venue.Write("zr.INI",
              "[cipher]\r\ncontainerkey=KeyOf.Zr\r\ndbpasswordkey=KeyOf.Db\r\n"
              "dbpassword=" +
                  stored + "\r\n");
  EXPECT_EQ(zr::settings::VenueSettingsFile(), venue.Path() / "zr.INI");
  EXPECT_EQ(zr::settings::ContainerKey(), Key("KeyOf.Zr"));
  EXPECT_EQ(zr::settings::DatabasePassword(), "venue password");
}

}  // namespace
