// The developer tools' command lines as a user types them: help, wrong lines and failures say what
// is wrong, end with the right status, and leave nothing made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "shared/settings/install_folder.h"
#include "tests/shared/fixtures/media_fixtures.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

// Builds the path of a built tool from its name. For example, "make-skin" becomes
// ZR_TEST_BINARY_DIR/tools/make-skin/make-skin.
std::string Tool(const std::string& name) { return std::string(ZR_TEST_BINARY_DIR) + "/tools/" + name + "/" + name; }

// Every path below `folder`, relative to it.
std::set<std::string> Contents(const fs::path& folder) {
  // Lists folders as well as files, so a created "out" folder shows up as "out" beside
  // "out/old.zrv.part"; an empty folder gives an empty set, and a folder that does not exist makes
  // the iterator throw.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

class ToolCommandLines : public ::testing::Test {
 protected:
  // Both folders exist before any run, because Contents(work_) is called after every case. The
  // test process gets the same XDG_CONFIG_HOME the tools receive, and TearDown removes it so later
  // tests are unaffected.
  void SetUp() override {
    fs::create_directories(config_);
    fs::create_directories(work_);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  // Runs a tool in the scratch folder with its own registry file.
  fixtures::ProgramRun Run(const std::string& tool, std::vector<std::string> args,
                           std::vector<std::string> environment = {}) const {
    // The tool's full path goes first as the program to run. XDG_CONFIG_HOME is appended after the
    // caller's entries, so a case's environment (such as PATH) is passed along with it.
    args.insert(args.begin(), Tool(tool));
    environment.push_back("XDG_CONFIG_HOME=" + config_.string());
    return fixtures::RunCapturing(args, work_, environment);
  }

  // Declared first, because config_ and work_ are built from it in declaration order.
  fixtures::ScratchFolder base_{"tool_command_lines"};
  fs::path config_ = base_ / "config";
  fs::path work_ = base_ / "work";
};

TEST_F(ToolCommandLines, HelpAndWrongLinesPrintTheUsageAndMakeNothing) {
  const struct {
    const char* tool;
    std::vector<std::string> args;
    int status;
    // Status 0 marks a help case, whose text is read from standard output; status 2 marks a wrong
    // line, read from standard error.
    const char* says;  // on standard output for help, on standard error otherwise
  } cases[] = {
      {"make-venue", {"--help"}, 0, "usage: make-venue DIR"},
      {"make-venue", {"-h"}, 0, "usage: make-venue DIR"},
      {"make-venue", {}, 2, "give exactly one venue folder"},
      {"make-venue", {"--bogus", "venue"}, 2, "unknown option --bogus"},
      {"make-venue", {"venue", "second"}, 2, "give exactly one venue folder"},
      {"make-venue", {"venue", "--help", "--bogus"}, 2, "unknown option --bogus"},
      {"make-demo-venue", {"--help"}, 0, "usage: make-demo-venue DIR [--songs N]"},
      {"make-demo-venue", {"venue", "--songs"}, 2, "--songs needs a value"},
      {"make-demo-venue", {"venue", "--songs", "ten"}, 2, "--songs takes a whole number, not ten"},
      {"make-demo-venue", {"venue", "--songs", "-5"}, 2, "--songs takes a whole number, not -5"},
      {"make-demo-venue", {"-x", "venue"}, 2, "unknown option -x"},
      {"zrcipher", {"--help"}, 0, "usage: zrcipher password TEXT"},
      {"zrcipher", {}, 2, "give a command"},
      {"zrcipher", {"frob"}, 2, "unknown command frob"},
      {"zrcipher", {"password"}, 2, "wrong arguments for password"},
      {"zrcipher", {"password", "x", "--key"}, 2, "--key needs a value"},
      {"zrcipher", {"password", "-x"}, 2, "unknown option -x"},
      {"zrcontainer", {"-h"}, 0, "usage: zrcontainer info FILE"},
      {"zrcontainer", {"info"}, 2, "wrong arguments for info"},
      {"zrcontainer", {"unpack", "a"}, 2, "unknown command unpack"},
      {"zrcontainer", {"extract", "a.zrv", "out", "--force"}, 2, "unknown option --force"},
      {"make-skin", {"--help"}, 0, "usage: make-skin [--warm] OUT [NAME]"},
      {"make-skin", {}, 2, "give the skin file"},
      {"make-skin", {"--cold", "skin.zrn"}, 2, "unknown option --cold"},
      {"pinyin-table", {"--help"}, 0, "usage: pinyin-table"},
      {"pinyin-table", {"a.txt", "b.txt"}, 2, "give at most one readings file"},
  };
  for (const auto& c : cases) {
    std::string line = c.tool;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const fixtures::ProgramRun run = Run(c.tool, c.args);
    // A tool killed by a signal fails here, before its exit code is read.
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.code, c.status);
    const std::string& said = c.status == 0 ? run.out : run.err;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // Every case, help or wrong, must print the usage line along with its specific message.
    EXPECT_NE(said.find("usage: "), std::string::npos) << said;
    // work_ is not cleared between cases, so a file left by one case fails that case and every
    // case after it.
    EXPECT_TRUE(Contents(work_).empty());
    // No case may record an installed folder in the scratch configuration.
    EXPECT_EQ(settings::InstalledFolder(), std::nullopt);
  }
}

TEST_F(ToolCommandLines, FailuresNameTheCauseAndTakeAwayWhatWasMade) {
  const struct {
    const char* name;
    const char* tool;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    // Set to nullptr for a case that needs nothing in the way.
    const char* in_the_way;  // a file put there first, kept as it was
    const char* says;
  } cases[] = {
      {"no ffmpeg to make the demo media", "make-demo-venue", {"venue"}, {"PATH=/nonexistent"}, nullptr,
       "the media could not be made"},
      {"a file where the demo venue goes", "make-demo-venue", {"venue"}, {}, "venue", "cannot make"},
      {"a demo venue over an existing database", "make-demo-venue", {"."}, {}, "Tarvo.dat", "exists already"},
      {"a file where the venue's song folder goes", "make-venue", {"."}, {}, "Song", "cannot make"},
      {"a container that is not there", "zrcontainer", {"info", "missing.zrv"}, {}, nullptr, "cannot open missing.zrv"},
      {"a skin over an existing file", "make-skin", {"skin.zrn"}, {}, "skin.zrn", "skin.zrn"},
      {"a readings file that is not there", "pinyin-table", {"missing.txt"}, {}, nullptr, "cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work_);
    fs::create_directories(work_);
    // The file in the way holds "kept", which is checked below to prove the failed run neither
    // removed nor rewrote it.
    if (c.in_the_way) std::ofstream(work_ / c.in_the_way) << "kept";
    const std::set<std::string> before = Contents(work_);
    const fixtures::ProgramRun run = Run(c.tool, c.args, c.environment);
    ASSERT_TRUE(run.exited);
    // Failures use status 1, unlike the 2 of a wrong command line in the test above.
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Messages must be prefixed with the tool's name and a colon, e.g. "zrcontainer: ".
    EXPECT_NE(run.err.find(std::string(c.tool) + ": "), std::string::npos) << run.err;
    // Comparing with the listing taken before the run catches both new files and removed ones.
    EXPECT_EQ(Contents(work_), before);
    if (c.in_the_way) {
      std::ifstream in(work_ / c.in_the_way);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    }
    EXPECT_EQ(settings::InstalledFolder(), std::nullopt);
  }
}

// A killed run of zrcontainer leaves its output as "<name>.part": the next run that writes into
// that folder removes the part files of its kinds that no writer holds (whatever becomes of the
// run itself), and leaves a part file another writer holds and those of other kinds.
TEST_F(ToolCommandLines, ZrcontainerRemovesThePartFilesAKilledRunLeft) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    // The part files this command's run must remove; every other part file must survive.
    std::set<std::string> removed;
  } cases[] = {
      {"pack-zrv", {"pack-zrv", "out/new.zrv", "missing.avi"}, {"out/old.zrv.part"}},
      {"scramble-zrd", {"scramble-zrd", "missing.mpg", "out/new.zrd"}, {"out/old.zrd.part"}},
      {"extract", {"extract", "missing.zrv", "out"}, {"out/video.avi.part", "out/track1.wav.part", "out/old.mpg.part"}},
  };
  // Nine part files: one for each kind the three commands write, one of an unrelated kind
  // (notes.txt.part), and three held by another writer.
  const std::vector<std::string> parts = {"out/old.zrv.part", "out/old.zrd.part", "out/video.avi.part",
                                          "out/track1.wav.part", "out/old.mpg.part", "out/notes.txt.part",
                                          "out/held.zrv.part", "out/held.zrd.part", "out/held.wav.part"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work_);
    fs::create_directories(work_ / "out");
    // The work folder is rebuilt for every case, so each command starts with all nine part files
    // in place.
    for (const std::string& part : parts) std::ofstream(work_ / part) << "left";
    // Writers at work hold a lock on their part files.
    std::vector<int> held;
    for (const char* part : {"out/held.zrv.part", "out/held.zrd.part", "out/held.wav.part"}) {
      // Each held file is opened read-only and locked exclusively without blocking; the assertion
      // requires every lock to be taken before the tool starts.
      held.push_back(::open((work_ / part).c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
    }
    const fixtures::ProgramRun run = Run("zrcontainer", c.args);
    // The locks are released only after the tool has exited, so the tool sees them held for its
    // whole run.
    for (const int fd : held) ::close(fd);
    ASSERT_TRUE(run.exited);
    // Every case names a missing input, so the run exits 1; the check below shows the clean-up
    // happens anyway.
    EXPECT_EQ(run.code, 1) << run.err;
    // "out" plus every part file not in the case's removed set. For example, pack-zrv leaves eight
    // part files and extract leaves six.
    std::set<std::string> expected = {"out"};
    for (const std::string& part : parts)
      if (!c.removed.contains(part)) expected.insert(part);
    EXPECT_EQ(Contents(work_), expected);
  }
}

}  // namespace
