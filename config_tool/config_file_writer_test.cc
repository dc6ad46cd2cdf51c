/*
 * Checks the exact bytes written and the code returned for each kind of failure, working in the
 * fixture's temporary directory. Relative names resolve there because the fixture makes it the
 * current directory.
 */
#include "config_tool/config_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config_tool/temp_dir_fixture.h"

namespace {

const std::array<std::string, config_file_lines> some_lines = {"I",        "Prize", "0", "9",   "3",
                                                               "WINROLLS", "Y",     "Y", "120", "3"};

class WriterTest : public TempDirTest {};

TEST_F(WriterTest, Write_TenLinesWithCrLf) {
  EXPECT_EQ(write_config_file("T.CNF", some_lines), 0);
  EXPECT_EQ(read_file(dir_ / "T.CNF"), "I\r\nPrize\r\n0\r\n9\r\n3\r\nWINROLLS\r\nY\r\nY\r\n120\r\n3\r\n");
}

struct FailureCase {
  const char* what;
  const char* path;
  int code;
};

class WriterFailures : public WriterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WriterFailures, Write_FailureGivesItsRuntimeErrorCode) {
  // Each case gets the same two obstacles: a directory adir and a plain file afile. The name nodir
  // is left uncreated on purpose.
  std::filesystem::create_directory(dir_ / "adir");
  write_file(dir_ / "afile", "x");
  EXPECT_EQ(write_config_file(GetParam().path, some_lines), GetParam().code);
}

// A missing parent and a file used as a parent both give 3. Opening a directory for writing
// matches none of the listed errno cases and falls to the default, 5.
INSTANTIATE_TEST_SUITE_P(Failures, WriterFailures,
                         ::testing::Values(FailureCase{"MissingDirectory", "nodir/T.CNF", 3},
                                           FailureCase{"FileAsDirectory", "afile/T.CNF", 3},
                                           FailureCase{"NameIsADirectory", "adir", 5},
                                           FailureCase{"TrailingSeparator", "adir/", 5}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.what; });

// /dev/full opens normally but refuses the bytes for lack of space, so this reaches 101 and not
// one of the open codes.
TEST_F(WriterTest, Write_FullDisk_GivesDiskWriteError101) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  EXPECT_EQ(write_config_file("/dev/full", some_lines), 101);
}

}  // namespace
