// zrcipher: the administrator's tool for the venue's enciphered database password, and a way to
// run the system's cipher on given bytes for checks from outside.
//
//   zrcipher password TEXT [--key KEY]     the DbPassword setting for TEXT
//   zrcipher decipher-hex HEX [--key KEY]  the password a DbPassword setting holds
//   zrcipher enc|dec KEYHEX DATAHEX        CDesCipher::Process with a key of 1 to 16 bytes
//
// KEY is the DbPasswordKey text as ZR.ini holds it; without --key the venue's ZR.ini (in
// $ZR_PROGRAM_FOLDER or beside the program) or its default is used.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/cipher/des_cipher.h"
#include "shared/settings/venue_settings.h"
#include "tools/tool_args/tool_args.h"

namespace {

using zr::CDesCipher;

constexpr int kFailed = 1;

constexpr const char* kUsageText =
    "zrcipher password TEXT [--key KEY]\n"
    "       zrcipher decipher-hex HEX [--key KEY]\n"
    "       zrcipher enc|dec KEYHEX DATAHEX\n"
    "(-- before TEXT when it begins with '-')";

// Unlike DecryptHex, a typing error here is reported rather than read as zero digits.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  for (const char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!digit) return std::nullopt;
  }
  return CDesCipher::HexToBytes(text);
}

zr::settings::CipherKey PasswordKey(const std::optional<std::string>& keyText) {
  if (!keyText) return zr::settings::LoadVenueSettings().DbPasswordKey();
  return zr::settings::CipherKeyFromText(*keyText);
}

int Password(const std::string& text, const zr::settings::CipherKey& key) {
  // DecryptHex reads at most kMaxHexDigits: keep the enciphered form within that.
  constexpr std::size_t kMaxText = CDesCipher::kMaxHexDigits / 2 / 8 * 8;
  if (text.empty() || text.size() > kMaxText) {
    std::cerr << "zrcipher: the password must be 1 to " << kMaxText << " bytes\n";
    return kFailed;
  }
  const std::vector<std::uint8_t> plain(text.begin(), text.end());
  std::vector<std::uint8_t> enciphered(CDesCipher::RoundedLength(plain.size()));
  CDesCipher cipher;
  if (!cipher.Process(enciphered, plain, key, false)) return kFailed;
  std::cout << CDesCipher::BytesToHex(enciphered) << '\n';
  return 0;
}

int DecipherHex(const std::string& hex, const zr::settings::CipherKey& key) {
  if (!ParseHex(hex) || hex.size() < 2) {
    std::cerr << "zrcipher: not a text of hexadecimal digit pairs: " << hex << '\n';
    return kFailed;
  }
  std::string buffer(CDesCipher::RoundedLength(hex.size() / 2) + 1, '\0');
  std::size_t length = 0;
  CDesCipher cipher;
  if (cipher.DecryptHex(hex, buffer, length, key) != 1) {
    std::cerr << "zrcipher: cannot decipher " << hex << '\n';
    return kFailed;
  }
  std::cout << buffer.substr(0, length) << '\n';
  return 0;
}

int RunBlocks(const std::string& keyHex, const std::string& dataHex, bool decrypt) {
  const auto key = ParseHex(keyHex);
  const auto data = ParseHex(dataHex);
  if (!key || key->empty() || key->size() > 16) {
    std::cerr << "zrcipher: the key must be 1 to 16 bytes of hexadecimal digit pairs\n";
    return kFailed;
  }
  if (!data || data->empty()) {
    std::cerr << "zrcipher: the data must be hexadecimal digit pairs\n";
    return kFailed;
  }
  std::vector<std::uint8_t> out(CDesCipher::RoundedLength(data->size()));
  CDesCipher cipher;
  if (!cipher.Process(out, *data, *key, decrypt)) return kFailed;
  std::cout << CDesCipher::BytesToHex(out) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const zr::tools::ToolArguments arguments = zr::tools::ParseToolArguments(argc, argv, {"--key"});
  if (arguments.help || !arguments.error.empty()) return zr::tools::ReportUsage("zrcipher", kUsageText, arguments);
  const std::vector<std::string>& args = arguments.positional;
  std::optional<std::string> keyText;
  if (const auto key = arguments.values.find("--key"); key != arguments.values.end()) keyText = key->second;
  const std::string command = args.empty() ? std::string() : args[0];
  if (command == "password" && args.size() == 2) return Password(args[1], PasswordKey(keyText));
  if (command == "decipher-hex" && args.size() == 2) {
    return DecipherHex(args[1], PasswordKey(keyText));
  }
  if ((command == "enc" || command == "dec") && args.size() == 3 && !keyText) {
    return RunBlocks(args[1], args[2], command == "dec");
  }
  const std::string error = zr::tools::CommandLineError(command, {"password", "decipher-hex", "enc", "dec"});
  return zr::tools::ReportUsage("zrcipher", kUsageText, error);
}
