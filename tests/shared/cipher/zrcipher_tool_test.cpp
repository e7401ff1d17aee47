// The zrcipher tool as the administrator runs it: a separate program, its output read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/venue_folder.h"
#include "shared/cipher/des_cipher.h"
#include "shared/settings/venue_settings.h"

namespace {

using zr::CDesCipher;

struct ToolResult {
  int exitCode = -1;
  std::string out;
};

// The tool is looked for in the build tree that ZR_TEST_BINARY_DIR names; SetUp fails every test
// when it is absent.
const std::filesystem::path kTool =
    std::filesystem::path(ZR_TEST_BINARY_DIR) / "tools/zrcipher/zrcipher";

// Captures only the child's standard output. Standard error goes to /dev/null, so a refusal shows
// up as a nonzero exit code with empty output.
ToolResult RunTool(const std::vector<std::string>& args) {
  // Everything the child needs is made before fork: it only redirects and execs.
  std::string program = kTool.string();
  // execv needs mutable char pointers, so program and these copies back argv and must outlive the
  // exec.
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  // If the pipe cannot be made, the default result comes back with exitCode -1, the same value a
  // child killed by a signal yields.
  if (::pipe(pipeFds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDERR_FILENO);
    ::close(pipeFds[0]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ToolResult result;
  char chunk[256];
  ssize_t got = 0;
  // End of file arrives only after every write end is closed. The parent closed its copy just
  // before this loop, so the loop ends when the child exits.
  while ((got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) {
    result.out.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A failed execv reaches _exit(127), so a missing or unrunnable tool reads as exit code 127, not
  // -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class ZrcipherTool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kTool)) << kTool << " is not built"; }
};

TEST_F(ZrcipherTool, PasswordSettingRoundTripsWithTheVenueKeyOrAGivenOne) {
  zr::testing::ScopedVenueFolder venue("zrcipher_tool");
  venue.Write("ZR.ini", "[Cipher]\r\nDbPasswordKey=venueKy1\r\n");

  const ToolResult made = RunTool({"password", "Open Sesame 2"});
  ASSERT_EQ(made.exitCode, 0);
  // The first output line holds the hex text. The 13-byte password pads to 16 bytes, which is 32
  // hex digits.
  const std::string hex = made.out.substr(0, made.out.find('\n'));
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_EQ(RunTool({"decipher-hex", hex}).out, "Open Sesame 2\n");

  // The form the settings read: the same key deciphers it through DecryptHex.
  const zr::settings::CipherKey key = zr::settings::CipherKeyFromText("venueKy1");
  std::string plain(32, '\0');
  std::size_t length = 0;
  CDesCipher cipher;
  ASSERT_EQ(cipher.DecryptHex(hex, plain, length, key), 1);
  EXPECT_EQ(plain.substr(0, length), "Open Sesame 2");

  // --key takes the place of the venue's key.
  const ToolResult other = RunTool({"password", "Open Sesame 2", "--key", "otherKey"});
  ASSERT_EQ(other.exitCode, 0);
  EXPECT_NE(other.out, made.out);
  // substr(0, 32) takes the hex without its trailing newline.
  EXPECT_EQ(RunTool({"decipher-hex", other.out.substr(0, 32), "--key", "otherKey"}).out,
            "Open Sesame 2\n");
}

TEST_F(ZrcipherTool, BlockCommandsRunProcessWithKeysOfOneToSixteenBytes) {
  const std::vector<std::uint8_t> data = CDesCipher::HexToBytes("00112233445566778899AABBCC");
  // The keys are 1, 8 and 16 bytes long.
  for (const std::string keyHex : {"7F", "0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF"}) {
    SCOPED_TRACE(keyHex);
    // The 13 input bytes fill two 8-byte blocks, 16 bytes in all. That is why dec gives back three
    // zero bytes after CC.
    std::vector<std::uint8_t> expected(16);
    CDesCipher cipher;
    ASSERT_TRUE(cipher.Process(expected, data, CDesCipher::HexToBytes(keyHex), false));
    const ToolResult enc = RunTool({"enc", keyHex, "00112233445566778899aabbcc"});
    EXPECT_EQ(enc.exitCode, 0);
    EXPECT_EQ(enc.out, CDesCipher::BytesToHex(expected) + "\n");
    const ToolResult dec = RunTool({"dec", keyHex, CDesCipher::BytesToHex(expected)});
    EXPECT_EQ(dec.out, "00112233445566778899AABBCC000000\n");
  }
}

TEST_F(ZrcipherTool, RejectsMalformedInput) {
  // Each of these must end nonzero and print nothing. The last password is kMaxHexDigits / 2
  // characters, which is too long.
  const std::vector<std::vector<std::string>> refused = {
      {"enc", "", "00"},
      {"enc", "00112233445566778899AABBCCDDEEFF00", "00"},  // 17-byte key
      {"enc", "0G", "00"},
      {"dec", "00", "123"},
      {"decipher-hex", "12G4"},
      {"password", ""},
      {"password", std::string(CDesCipher::kMaxHexDigits / 2, 'a')},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const ToolResult result = RunTool(args);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
  }
  // Exit code 2 covers usage errors: no command, a missing operand, or --key without a value.
  EXPECT_EQ(RunTool({}).exitCode, 2);
  EXPECT_EQ(RunTool({"enc", "00"}).exitCode, 2);
  EXPECT_EQ(RunTool({"password", "x", "--key"}).exitCode, 2);
}

}  // namespace
