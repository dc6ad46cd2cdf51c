// What a whole run leaves of PCBoard's files when they fight back: the
// write-back at exit is both files or neither, with the cause (a file that may
// not be written, another program's lock) in the fatal message and $door.err;
// a lock on PCBOARD.SYS or the USERS record at start is named as a lock; and a
// run clears the scratch files that killed runs left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "door/door_test_fixture.h"
#include "door/session_state.h"
#include "platform/host_lock_holder.h"

namespace door_test {
namespace {

class WriteBackTest : public DoorTest {
 protected:
  void TearDown() override {
    for (int holder : holders_) host_stop_lock_holder(holder);
    for (pid_t pid : live_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    DoorTest::TearDown();
  }

  // The files as the door would write them or leave them alone.
  struct Files {
    std::string sys, users;
  };
  Files files() const { return {read_file(board("PCBOARD.SYS")), read_file(board("USERS"))}; }

  void hold_lock(const fs::path& file, std::int64_t start, std::int64_t length) {
    const int holder = host_start_lock_holder(file.string(), start, length);
    ASSERT_GT(holder, 0);
    holders_.push_back(holder);
  }

  // A run as an ordinary user (the superuser may write any file): the board
  // open to everyone but for the file made read-only. Its exit code.
  int run_remote_as_user(const fs::path& read_only, const std::function<void()>& game) {
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(dir_, fs::perms::all, fs::perm_options::add);
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return as_user([&] { return run_remote(game); });
  }
  static int as_user(const std::function<int()>& f) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(120);
      _exit(f());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  static std::string scratch_of(std::uint32_t pid) { return "$" + std::to_string(pid) + ".TMP"; }
  std::vector<std::string> scratch_files(const fs::path& dir) const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".TMP") found.push_back(e.path().filename().string());
    return found;
  }

  std::vector<int> holders_;
  std::vector<pid_t> live_;
};

// What takes a file's part away.
enum class Fault {
  pcboard_sys_read_only,
  users_read_only,
  users_record_locked,  // another program's lock on the caller's record
  users_file_locked,    // on the whole file
};

struct FaultCase {
  const char* name;
  Fault fault;
  bool dropped;     // the caller hung up: PCBOARD.SYS would be blanked
  const char* err;  // the fatal message in $door.err
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class WriteBackFault : public WriteBackTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WriteBackFault, NeitherFileIsWritten_AndTheCauseIsNamed) {
  const FaultCase& c = GetParam();
  const Files before = files();
  put_caller_on_line();
  // The caller's call: the level changes (USERS would change), and the locks
  // are taken after the record was read at the start.
  const auto game = [this, &c] {
    session.user_record.security = 55;
    if (c.fault == Fault::users_record_locked) hold_lock(board("USERS"), 400, 400);
    if (c.fault == Fault::users_file_locked) hold_lock(board("USERS"), 0, 0);
    if (c.dropped) session.aborting = true;
  };
  int code = -1;
  switch (c.fault) {
    case Fault::pcboard_sys_read_only: code = run_remote_as_user(board("PCBOARD.SYS"), game); break;
    case Fault::users_read_only: code = run_remote_as_user(board("USERS"), game); break;
    case Fault::users_record_locked:
    case Fault::users_file_locked: code = run_remote(game); break;
  }
  EXPECT_EQ(code, 99);
  const Files after = files();
  EXPECT_EQ(after.users, before.users) << "the USERS record was written back alone";
  EXPECT_EQ(after.sys, before.sys) << "PCBOARD.SYS was written back alone";
  const auto err = door_err();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[1], std::string(" Error: ") + c.err);
  EXPECT_TRUE(scratch_files(dir_ / "PCB").empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteBackFault,
                         ::testing::Values(FaultCase{"PcboardSysReadOnly", Fault::pcboard_sys_read_only, false,
                                                     "[112] Access denied: C:\\PCB\\PCBOARD.SYS"},
                                           FaultCase{"PcboardSysReadOnlyCallerDropped", Fault::pcboard_sys_read_only,
                                                     true, "[112] Access denied: C:\\PCB\\PCBOARD.SYS"},
                                           FaultCase{"UsersReadOnly", Fault::users_read_only, false,
                                                     "[9,998] Access denied: C:\\PCB\\USERS"},
                                           FaultCase{"UsersRecordLocked", Fault::users_record_locked, false,
                                                     "[9,998] Locked by another program: C:\\PCB\\USERS"},
                                           FaultCase{"UsersFileLockedCallerDropped", Fault::users_file_locked, true,
                                                     "[9,998] Locked by another program: C:\\PCB\\USERS"}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(WriteBackTest, AnotherProgramsLockNextToTheRecord_LeavesTheWriteBackWhole) {
  put_caller_on_line();
  EXPECT_EQ(run_remote([this] {
              session.user_record.security = 55;
              hold_lock(board("USERS"), 0, 400);  // the sysop's record, not the caller's
            }),
            0);
  EXPECT_EQ(static_cast<unsigned char>(read_file(board("USERS"))[400 + 107]), 55);
  EXPECT_EQ(read_file(board("PCBOARD.SYS")).substr(84, 8), "JOHN DOE");
  EXPECT_TRUE(door_err().empty());
}

// Another program holds a lock at the start: the run ends naming it, not as a
// caller missing from an empty image.
TEST_F(WriteBackTest, LockedAtStart_IsReportedAsALock) {
  setenv("RETRY_COUNT", "1", 1);
  struct Case {
    const char* file;
    std::int64_t start, length;
    const char* err;
  } cases[] = {
      {"PCBOARD.SYS", 0, 0, "[9,990] Locked by another program: C:\\PCB\\PCBOARD.SYS"},
      {"PCBOARD.SYS", 100, 10, "[9,990] Locked by another program: C:\\PCB\\PCBOARD.SYS"},
      {"USERS", 400, 400, "[9,999] Locked by another program: C:\\PCB\\USERS"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "$door.err");
    hold_lock(board(c.file), c.start, c.length);
    put_caller_on_line();
    EXPECT_EQ(run_remote(), 99) << c.err;
    const auto err = door_err();
    ASSERT_EQ(err.size(), 2u) << c.err;
    EXPECT_EQ(err[1], std::string(" Error: ") + c.err);
    host_stop_lock_holder(holders_.back());
    holders_.pop_back();
    hang_up_caller();
  }
  unsetenv("RETRY_COUNT");
}

TEST_F(WriteBackTest, StartUp_ClearsTheScratchFilesOfGoneRunsOnly) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const pid_t node = fork();  // another node, at work now
  if (node == 0) {
    for (;;) pause();
  }
  live_.push_back(node);
  const std::string gone = scratch_of(static_cast<std::uint32_t>(ended));
  const std::string live = scratch_of(static_cast<std::uint32_t>(node));
  // The door's directory (TUMBRX.CNF, TUMBRX.LCK) and the system directory
  // (PCBOARD.SYS).
  for (const fs::path& dir : {dir_, dir_ / "PCB"}) {
    write_file(dir / gone, "a half-written rewrite");
    write_file(dir / live, "being written");
  }
  put_caller_on_line();
  std::vector<std::string> seen_in_game;
  EXPECT_EQ(run_remote([&] { seen_in_game = scratch_files(dir_ / "PCB"); }), 0);
  EXPECT_EQ(seen_in_game, std::vector<std::string>{live});
  EXPECT_EQ(scratch_files(dir_), std::vector<std::string>{live});
  EXPECT_EQ(scratch_files(dir_ / "PCB"), std::vector<std::string>{live});
}

}  // namespace
}  // namespace door_test
