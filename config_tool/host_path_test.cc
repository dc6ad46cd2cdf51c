/*
 * Checks the resolved path itself, mostly against files laid out in the temporary directory
 * beforehand. Only the lookups read the disk, so the target of a drive need not exist.
 */
#include "config_tool/host_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config_tool/temp_dir_fixture.h"

namespace {

class HostPathTest : public TempDirTest {
 protected:
  static HostPath resolve(std::string_view name) {
    return host_path_of(name, [](char letter) -> std::optional<std::string> {
      // The trailing slash is deliberate: the results must still have a single one before the file
      // name.
      if (letter == 'D') return std::string("/srv/bbs/");
      return std::nullopt;
    });
  }
};

TEST_F(HostPathTest, BackslashesSeparateLikeSlashes) {
  std::filesystem::create_directory(dir_ / "CFG");
  EXPECT_EQ(resolve("CFG\\T.CNF").path, "CFG/T.CNF");
  EXPECT_EQ(resolve("CFG/T.CNF").path, "CFG/T.CNF");
  EXPECT_EQ(resolve("\\tmp\\T.CNF").path, "/tmp/T.CNF");
}

TEST_F(HostPathTest, ExistingCaseVariant_IsReused) {
  std::filesystem::create_directory(dir_ / "Games");
  write_file(dir_ / "Games" / "tumbrx.cnf", "");
  EXPECT_EQ(resolve("GAMES\\TUMBRX.CNF").path, "Games/tumbrx.cnf");
}

// Needs a file system that tells upper from lower case, as both files must exist side by side.
TEST_F(HostPathTest, ExactSpellingWins_ElseFirstInByteOrder) {
  write_file(dir_ / "tumbrx.cnf", "");
  write_file(dir_ / "Tumbrx.cnf", "");
  EXPECT_EQ(resolve("tumbrx.cnf").path, "tumbrx.cnf");
  EXPECT_EQ(resolve("TUMBRX.CNF").path, "Tumbrx.cnf");
}

TEST_F(HostPathTest, NewFile_KeepsTheSpellingTyped) {
  EXPECT_EQ(resolve("New.Cnf").path, "New.Cnf");
  EXPECT_EQ(resolve("nodir\\New.Cnf").path, "nodir/New.Cnf");
}

TEST_F(HostPathTest, DriveLetter_StandsForItsDirectory) {
  EXPECT_EQ(resolve("d:\\T.CNF").path, "/srv/bbs/T.CNF");
  // Without a separator after the colon the name still starts in the drive's directory.
  EXPECT_EQ(resolve("D:T.CNF").path, "/srv/bbs/T.CNF");
  HostPath unmapped = resolve("E:\\T.CNF");
  EXPECT_EQ(unmapped.error, 3);
  // On an error the path stays empty, so callers must check error first.
  EXPECT_TRUE(unmapped.path.empty());
}

}  // namespace
