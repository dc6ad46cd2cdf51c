// The DOS layer's answers to what a careless host or a killed node leaves on
// the disk: names the door only reads that lead to a FIFO, a device or a
// directory (missing, at once, and the door is told), and the scratch files of
// killed rewrites (cleared when their process is gone, never a live node's).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/dos_files.h"
#include "foundation/file_test_fixture.h"
#include "foundation/text_file.h"

namespace {

std::vector<std::string> heard;  // what the hook was told, with current_name then
std::string name_seen;

void note_not_a_file(std::string_view name) {
  heard.emplace_back(name);
  // The hook writes a log line through the same layer: another name, another
  // failure, which the caller of dos_open must not see.
  dos_open("NODIR\\CALLER", 2);
  name_seen = current_name.str();
}

class DosSpecialFilesTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    heard.clear();
    dos_not_a_file_hook = note_not_a_file;
  }
  void TearDown() override {
    dos_not_a_file_hook = nullptr;
    for (pid_t pid : live_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    FileTest::TearDown();
  }

  // A process id that no process has now (a child that ended and was reaped).
  static std::uint32_t gone_pid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return static_cast<std::uint32_t>(child);
  }
  // A process that runs until the test ends: another node at work.
  std::uint32_t live_pid() {
    const pid_t child = fork();
    if (child == 0) {
      for (;;) pause();
    }
    live_.push_back(child);
    return static_cast<std::uint32_t>(child);
  }

  std::vector<pid_t> live_;
};

TEST_F(DosSpecialFilesTest, OpenToRead_NoRegularFile_IsMissingAtOnceAndTheHookIsTold) {
  ASSERT_EQ(mkfifo("TUMBRX.SCR", 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", "TUMBRX.HLP"), 0);
  std::filesystem::create_directory("ADOPT.DAT");
  write_file("TUMBRX.CMB", "12\r\n");
  catch_diag_lines();
  for (const char* name : {"TUMBRX.SCR", "tumbrx.hlp", "ADOPT.DAT"}) {
    heard.clear();
    EXPECT_EQ(dos_open(name, 0x40), -1) << name;  // read, deny none
    EXPECT_EQ(dos_regs.last_error, dos_error_file_not_found) << name;
    EXPECT_EQ(current_name.str(), name) << "the hook's own call shows through";
    ASSERT_EQ(heard.size(), 1u) << name;
    EXPECT_EQ(heard[0], name);
    EXPECT_EQ(name_seen, "NODIR\\CALLER");
  }
  // A missing file stays a silent missing file; a regular one opens.
  heard.clear();
  EXPECT_EQ(dos_open("MISSING.SCR", 0), -1);
  const std::int16_t handle = dos_open("TUMBRX.CMB", 0);
  EXPECT_GE(handle, 0);
  dos_close(handle);
  EXPECT_TRUE(heard.empty());
  // The hook's own failed open reported; the refused files themselves, nothing.
  for (const std::string& line : diag_lines()) EXPECT_NE(line.find("CALLER"), std::string::npos) << line;
}

TEST_F(DosSpecialFilesTest, TextFileToRead_AFifo_IsMissingWithoutWaiting) {
  ASSERT_EQ(mkfifo("HVKXMORE", 0644), 0);
  TextFile f;
  assign_text_file(f, "HVKXMORE");
  EXPECT_EQ(text_open_input(f), dos_error_file_not_found);
  EXPECT_EQ(f.mode, TextMode::closed);
  EXPECT_EQ(heard, std::vector<std::string>{"HVKXMORE"});
}

TEST_F(DosSpecialFilesTest, StaleScratch_GoesOnlyWhenItsProcessIsGone) {
  std::filesystem::create_directory("PCB");
  const std::string dead = std::to_string(gone_pid());
  const std::string live = std::to_string(live_pid());
  const std::string own = std::to_string(host_process_id());
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {"$" + dead + ".TMP", true},  {"$" + live + ".TMP", false},  // a node writing it now
      {"$" + own + ".TMP", false},                                 // this run's own
      {"$ABC.TMP", false},                                         // not a scratch file's name
      {"$" + dead + ".TXT", false}, {"X" + dead + ".TMP", false}, {"$0.TMP", false},
      {"$99999999999.TMP", false},  // beyond any process id
  };
  for (const char* dir : {"", "PCB/"}) {
    for (const Case& c : cases) write_file(dir + c.name, "left by a killed rewrite");
  }
  write_file("PCB/$" + dead + ".tmp.keep", "");
  EXPECT_EQ(dos_remove_stale_scratch("C:PCBOARD.SYS"), 0);  // no such drive: nothing
  EXPECT_EQ(dos_remove_stale_scratch("PCB\\PCBOARD.SYS"), 1);
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists("PCB/" + c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::exists(c.name)) << "another directory: " << c.name;
  }
  EXPECT_EQ(dos_remove_stale_scratch("TUMBRX.LCK"), 1);
  for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(c.name), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::exists("PCB/$" + dead + ".tmp.keep"));
}

TEST_F(DosSpecialFilesTest, StaleScratch_OfAnyLetterCaseAndOnAHostPath) {
  const std::string dead = std::to_string(gone_pid());
  std::filesystem::create_directory("node1");
  write_file("node1/$" + dead + ".tmp", "a DOOR.SYS");
  EXPECT_EQ(dos_remove_stale_scratch(host("node1") + "/DOOR.SYS"), 1);
  EXPECT_FALSE(std::filesystem::exists("node1/$" + dead + ".tmp"));
}

}  // namespace
