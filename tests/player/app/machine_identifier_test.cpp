/*
 * Checks that the machine identifier is the host name with every byte outside letters, digits, '-'
 * and '_' turned into '_'. An empty name falls back to the machine-id file, and a missing file
 * falls back to "ZRPlayer".
 */
#include "player/app/machine_identifier.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(MachineIdentifier, HostNameMadeSafeElseTheMachineId) {
  // The process id keeps the names of concurrent test runs apart.
  const fs::path id = fs::temp_directory_path() / ("zr_machine_id_" + std::to_string(::getpid()));
  std::ofstream(id) << "4c4c4544004e3010\n";
  EXPECT_EQ(MachineIdentifierFrom("ktv-room_7", id), "ktv-room_7");
  EXPECT_EQ(MachineIdentifierFrom("room 7.local/../x", id), "room_7_local____x");
  // Replacement works per byte, so two three-byte CJK characters become six underscores.
  EXPECT_EQ(MachineIdentifierFrom("包厢", id), "______");  // six UTF-8 bytes
  // The trailing newline written to the file is not part of the identifier.
  EXPECT_EQ(MachineIdentifierFrom("", id), "4c4c4544004e3010");
  EXPECT_EQ(MachineIdentifierFrom("", id.string() + ".missing"), "ZRPlayer");
  fs::remove(id);
  const std::string here = MachineIdentifier();
  EXPECT_FALSE(here.empty());
  EXPECT_EQ(here.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
}
