// What the host layer does with names that lead to something other than a
// regular file (a FIFO, a device, a directory, a socket), and the calls the
// door's start-up and write-back ask before they act: whether a process is
// gone, every match of a directory search, another program's lock on a range,
// and whether a file may be replaced.
#include "platform/host_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_lock_holder.h"
#include "test_support/temp_dir.h"

namespace {

class HostSpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { current_ = std::make_unique<test_support::CurrentDir>(dir_); }
  void TearDown() override {
    for (int h = host_first_file_handle; h < host_max_handles; ++h) host_close(h);
    if (socket_ >= 0) close(socket_);
    current_.reset();
  }

  void make_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // A Unix socket bound at the name, as a host's or another program's would be.
  void make_socket(const std::string& name) {
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = dir_ + "/" + name;
    ASSERT_LT(path.size(), sizeof a.sun_path);
    path.copy(a.sun_path, path.size());
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }

  test_support::TempDir temp_{"hvk-special-"};
  std::string dir_ = temp_.path().string();
  std::unique_ptr<test_support::CurrentDir> current_;
  int socket_ = -1;
};

// Runs f in a child that an alarm ends after 5 seconds: a call that blocks
// fails the test instead of hanging it. True when f returned true in time.
bool in_time(const std::function<bool()>& f) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(5);
    _exit(f() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(HostSpecialFilesTest, OpenInput_TakesOnlyARegularFile_AnythingElseIsMissing) {
  make_file("TUMBRX.HLP", "help\r\n");
  ASSERT_EQ(mkfifo((dir_ + "/TUMBRX.SCR").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir_ + "/ZERO.HLP").c_str()), 0);
  std::filesystem::create_directory(dir_ + "/ADOPT.DAT");
  make_socket("HVKXMORE");
  struct Case {
    const char* name;
    bool opens;
    bool not_a_file;
  } cases[] = {
      {"tumbrx.hlp", true, false}, {"TUMBRX.SCR", false, true},  // a FIFO without a writer: at once, never read
      {"ZERO.HLP", false, true},                                 // endless NULs behind a link
      {"ADOPT.DAT", false, true},  {"ADOPT.DAT\\", false, true},
      {"HVKXMORE", false, true},   {"MISSING.TXT", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(in_time([&c] {
      bool not_a_file = !c.not_a_file;
      const DosReply r = host_open_input(c.name, not_a_file);
      if (c.opens) return !r.carry && !not_a_file;
      return r.carry && r.error == dos_error_file_not_found && not_a_file == c.not_a_file;
    })) << c.name;
  }
}

TEST_F(HostSpecialFilesTest, Open_AFifoForAnyAccess_NeverWaits) {
  ASSERT_EQ(mkfifo((dir_ + "/WINROLLS").c_str(), 0644), 0);
  for (int access : {0, 1, 2}) {
    EXPECT_TRUE(in_time([access] {
      host_open("WINROLLS", access);  // opened or refused, but at once
      return true;
    })) << access;
  }
}

TEST_F(HostSpecialFilesTest, ProcessGone_OnlyForAnIdWithoutAProcess) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);  // reaped: the id has no process now
  EXPECT_TRUE(host_process_gone(static_cast<std::uint32_t>(child)));
  EXPECT_FALSE(host_process_gone(host_process_id()));
  EXPECT_FALSE(host_process_gone(1));  // init, another user's process to ask about
  EXPECT_FALSE(host_process_gone(0));  // a process group, never a process
  EXPECT_FALSE(host_process_gone(static_cast<std::uint32_t>(INT_MAX) + 1u));
}

TEST_F(HostSpecialFilesTest, FindAll_EveryMatchInByteOrder) {
  for (const char* name : {"$9.TMP", "$123.tmp", "$77.TMP", "TUMBRX.CNF", "$X.TXT"}) make_file(name, "");
  std::filesystem::create_directory(dir_ + "/pcb");
  std::vector<std::string> names;
  const DosReply all = host_find_all("$*.TMP", names);
  ASSERT_FALSE(all.carry);
  EXPECT_EQ(all.value, 3u);
  EXPECT_EQ(names, (std::vector<std::string>{"$123.tmp", "$77.TMP", "$9.TMP"}));
  EXPECT_FALSE(host_find_all("PCB\\$*.TMP", names).carry);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(host_find_all("NODIR\\$*.TMP", names).error, dos_error_path_not_found);
}

TEST_F(HostSpecialFilesTest, LockTest_SeesAnotherProgramsLockOnTheRangeOnly) {
  make_file("USERS", std::string(1200, 'u'));
  const DosReply opened = host_open("USERS", 2);
  ASSERT_FALSE(opened.carry);
  const int handle = static_cast<int>(opened.value);
  EXPECT_EQ(host_lock_test(handle, 0, 1200).value, 0u);
  // This handle's own lock never counts against it.
  ASSERT_FALSE(host_lock(handle, 400, 400).carry);
  EXPECT_EQ(host_lock_test(handle, 400, 400).value, 0u);
  ASSERT_FALSE(host_unlock(handle, 400, 400).carry);

  const int holder = host_start_lock_holder(dir_ + "/USERS", 400, 400);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(host_lock_test(handle, 400, 400).value, 1u);
  EXPECT_EQ(host_lock_test(handle, 799, 1).value, 1u);
  EXPECT_EQ(host_lock_test(handle, 0, 400).value, 0u);
  EXPECT_EQ(host_lock_test(handle, 800, 400).value, 0u);
  host_stop_lock_holder(holder);
  EXPECT_EQ(host_lock_test(handle, 400, 400).value, 0u);
  EXPECT_EQ(host_lock_test(99, 0, 1).error, dos_error_invalid_handle);
}

TEST_F(HostSpecialFilesTest, MayReplace_AsReplaceWouldJudge_ChangingNothing) {
  make_file("PCBOARD.SYS", "image");
  std::filesystem::create_directory(dir_ + "/ADIR");
  EXPECT_FALSE(host_may_replace("pcboard.sys").carry);
  EXPECT_FALSE(host_may_replace("NEW.SYS").carry);
  EXPECT_EQ(host_may_replace("ADIR").error, dos_error_access_denied);
  EXPECT_EQ(host_may_replace("NODIR\\PCBOARD.SYS").error, dos_error_path_not_found);
  ASSERT_EQ(chmod((dir_ + "/PCBOARD.SYS").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  // The superuser may write anything: the check runs as an ordinary user.
  EXPECT_TRUE(in_time([] {
    if (getuid() == 0 && setuid(65534) != 0) return false;
    return host_may_replace("PCBOARD.SYS").error == dos_error_access_denied;
  }));
  std::ifstream in(dir_ + "/PCBOARD.SYS");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "image");
}

}  // namespace
