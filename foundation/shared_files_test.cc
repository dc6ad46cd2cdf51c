// Files that the nodes of a board share: the lock service and the update guard
// (another process held off and let in, readers never refused), files made new
// without truncating, whole-file replacement through a scratch file, and the
// text files' guarded append and replacing write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/dos_files.h"
#include "foundation/file_test_fixture.h"
#include "foundation/text_file.h"
#include "platform/host_lock_holder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down. The steady clock does not follow changes of the system time,
// so the bounds checked in the tests hold.
long ms_since(Clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

class SharedFilesTest : public FileTest {
 protected:
  // The guard wait is a global that outlives the test, so it is put back here. Children are killed
  // before they are waited for, since one still waiting for a lock would hold up waitpid, and they
  // are gone before the base teardown runs.
  void TearDown() override {
    foundation_settings.dos_guard_wait_ms = 3000;
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    FileTest::TearDown();
  }

  // Another node: a child process that runs body on its own handles and sends
  // one byte back when body returns true. The pipe's read end is returned.
  int other_node(const std::function<bool()>& body) {
    // Each side closes the pipe end it does not use; with the parent's write end closed, a child
    // that dies without answering shows as the end of the pipe and not as endless silence. The
    // child leaves through _exit, so it runs neither the test framework's exit work nor the
    // fixture's teardown. The caller closes the returned end.
    int link[2];
    EXPECT_EQ(pipe(link), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(link[0]);
      const char answer = body() ? 'y' : 'n';
      if (write(link[1], &answer, 1) != 1) _exit(2);
      _exit(0);
    }
    close(link[1]);
    children_.push_back(pid);
    return link[0];
  }

  // The other node's answer within ms milliseconds: 'y', 'n', or 0 for none yet.
  static char answer_within(int fd, int ms) {
    // A timeout and a failed poll both give 0, and so does a child that ended without an answer,
    // because the read then returns no byte.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return 0;
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
  }

  std::vector<pid_t> children_;
};

// --- The lock service and the update guard -----------------------------------------

TEST_F(SharedFilesTest, Lock_HeldElsewhere_WaitsAboutTheTimeAskedThenGivesUp) {
  write_file("TUMBRX.DAT", std::string(36, 'r'));
  const int holder = host_start_lock_holder(host("TUMBRX.DAT"), dos_guard_offset, 1);
  ASSERT_GT(holder, 0);
  catch_diag_lines();
  const std::int16_t h = dos_open("TUMBRX.DAT", 2);
  const auto t0 = Clock::now();
  EXPECT_FALSE(dos_lock(h, dos_guard_offset, 1, 300));
  const long waited = ms_since(t0);
  // The lower bound sits a little under the 300 ms asked for, to allow for rounding and timer
  // steps; the upper one is wide enough for a busy machine.
  EXPECT_GE(waited, 250);
  EXPECT_LT(waited, 1500);
  host_stop_lock_holder(holder);
  EXPECT_TRUE(dos_lock(h, dos_guard_offset, 1, 300));
  dos_unlock(h, dos_guard_offset, 1);
  dos_close(h);
  EXPECT_TRUE(diag_lines().empty());  // no report, no pause: the caller goes on
}

TEST_F(SharedFilesTest, Guard_SecondNodeHeldOffWhileTheFirstHoldsIt_ThenGetsIt) {
  write_file("TUMBRX.DAT", std::string(72, 'r'));
  const std::int16_t mine = dos_open("TUMBRX.DAT", 2);
  ASSERT_TRUE(dos_guard(mine));
  const auto t0 = Clock::now();
  // The child waits up to 5000 ms, longer than the 400 + 3000 ms the parent listens, so it cannot
  // give up with an 'n' while the parent still expects an answer.
  const int other = other_node([] {
    const std::int16_t h = dos_open("TUMBRX.DAT", 2);
    return dos_lock(h, dos_guard_offset, 1, 5000);
  });
  EXPECT_EQ(answer_within(other, 400), 0) << "the other node got a guard that is held";
  dos_unguard(mine);
  EXPECT_EQ(answer_within(other, 3000), 'y');
  EXPECT_GE(ms_since(t0), 400);
  dos_close(mine);
  close(other);
}

TEST_F(SharedFilesTest, Guard_HeldUntilTheHandleCloses) {
  write_file("CALLER", "x");
  const std::int16_t mine = dos_open("CALLER", 2);
  ASSERT_TRUE(dos_guard(mine));
  // Set before the fork, so the child starts with the short wait and answers 'n' well within the
  // 3000 ms allowed.
  foundation_settings.dos_guard_wait_ms = 100;
  const auto refused = other_node([] { return dos_guard(dos_open("CALLER", 2)); });
  EXPECT_EQ(answer_within(refused, 3000), 'n');
  close(refused);
  // No dos_unguard comes first: closing the handle has to be enough to let the next node in.
  dos_close(mine);
  const auto let_in = other_node([] { return dos_guard(dos_open("CALLER", 2)); });
  EXPECT_EQ(answer_within(let_in, 3000), 'y');
  close(let_in);
}

TEST_F(SharedFilesTest, Guard_ReadersAreNeverRefusedNorMadeToWait) {
  std::string records;
  for (int i = 0; i < 40; ++i) records += std::string(36, static_cast<char>('A' + i % 26));
  write_file("TUMBRX.DAT", records);
  const int holder = host_start_lock_holder(host("TUMBRX.DAT"), dos_guard_offset, 1);
  ASSERT_GT(holder, 0);
  foundation_settings.dos_error_pause_ms = 3000;  // a refused read would cost this much
  catch_diag_lines();
  const auto t0 = Clock::now();
  const std::int16_t h = dos_open("TUMBRX.DAT", 0);
  char all[2000];
  // The file holds 40 * 36 = 1440 bytes, so asking for 2000 reads across its end. Neither this nor
  // the read at the very end below may run into the guard held by the other process.
  EXPECT_EQ(dos_read(h, all, sizeof all), static_cast<int>(records.size()));
  dos_seek(h, 0, 2);
  EXPECT_EQ(dos_read(h, all, 1), 0);
  dos_close(h);
  TextFile text;
  assign_text_file(text, "TUMBRX.DAT");
  ASSERT_EQ(text_open_input(text), 0);
  Text<255> line;
  EXPECT_EQ(text_read_line(text, line), 0);
  text_close(text);
  // One refused read would pause for 3000 ms, so staying under 1000 shows that none was refused.
  EXPECT_LT(ms_since(t0), 1000);
  host_stop_lock_holder(holder);
  EXPECT_TRUE(diag_lines().empty());
}

TEST_F(SharedFilesTest, Guard_MissingHandle_IsNotHad) {
  EXPECT_FALSE(dos_guard(-1));
  // Both calls must accept the -1 that a failed open returns, so a caller can release without
  // checking first.
  dos_unguard(-1);
  dos_release_guard(-1);
}

TEST_F(SharedFilesTest, OpenGuard_MissingFile_NoGuardAndNoReport) {
  catch_diag_lines();
  EXPECT_EQ(dos_open_guard("TUMBRX.CNF"), -1);
  EXPECT_EQ(dos_open_guard("NODIR\\TUMBRX.CNF"), -1);
  EXPECT_EQ(dos_open_guard(""), -1);
  EXPECT_TRUE(diag_lines().empty());
}

TEST_F(SharedFilesTest, OpenGuard_FileReplacedWhileWaiting_StartsAgainOnTheNewFile) {
  write_file("tumbrx.cnf", "old\r\n");
  // The other node takes its turn first, puts a new file in place and ends.
  int ready[2];
  // The child sends its byte once it has the guard, and the read below waits for that byte, so
  // this process cannot get its turn first. As the parent closes its own write end, a child that
  // fails early ends the read instead of blocking it.
  ASSERT_EQ(pipe(ready), 0);
  const int done = other_node([&] {
    const std::int16_t turn = dos_open_guard("TUMBRX.CNF");
    if (turn == -1) return false;
    if (write(ready[1], "g", 1) != 1) return false;
    usleep(300 * 1000);
    write_file("$other.TMP", "new\r\n");
    // The replacement comes before the release. The waiting process thus gets the guard on a file
    // that no longer bears the name, and has to notice this and open the name again.
    const bool replaced = dos_replace("$other.TMP", "TUMBRX.CNF");
    dos_release_guard(turn);
    return replaced;
  });
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  const auto t0 = Clock::now();
  const std::int16_t turn = dos_open_guard("TUMBRX.CNF");
  ASSERT_NE(turn, -1);
  // The child's 300 ms began before t0 was taken, so a little less than that is expected here.
  EXPECT_GE(ms_since(t0), 200);
  EXPECT_EQ(answer_within(done, 3000), 'y');
  close(done);
  // The guard stands on the file that is there now, not on the replaced one.
  EXPECT_EQ(host_same_file(turn, "TUMBRX.CNF").value, 1u);
  // The lock is tried on the file the name leads to now; -1 means it could not be taken, so the
  // guard stands there. After the release the same attempt succeeds.
  EXPECT_EQ(host_start_lock_holder(host("tumbrx.cnf"), dos_guard_offset, 1), -1);
  dos_release_guard(turn);
  const int holder = host_start_lock_holder(host("tumbrx.cnf"), dos_guard_offset, 1);
  EXPECT_GT(holder, 0);
  host_stop_lock_holder(holder);
}

// A guard not had in time gives the same -1 as a missing file, after about the 200 ms set here.
TEST_F(SharedFilesTest, OpenGuard_HeldTooLong_GoesOnWithout) {
  write_file("tumbrx.cnf", "x");
  const int holder = host_start_lock_holder(host("tumbrx.cnf"), dos_guard_offset, 1);
  ASSERT_GT(holder, 0);
  foundation_settings.dos_guard_wait_ms = 200;
  const auto t0 = Clock::now();
  EXPECT_EQ(dos_open_guard("TUMBRX.CNF"), -1);
  EXPECT_LT(ms_since(t0), 1500);
  host_stop_lock_holder(holder);
}

// --- Files made new, and whole-file replacement ---------------------------------------

TEST_F(SharedFilesTest, CreateNew_ExistingFileSilentlyRefused_OtherFailuresReported) {
  catch_diag_lines();
  const std::int16_t h = dos_create_new("WINROLLS");
  ASSERT_NE(h, -1);
  dos_write(h, "first\r\n", 7);
  dos_close(h);
  // The other spelling still meets the existing file. The refusal shows in last_error alone, and
  // the content stays as first written.
  EXPECT_EQ(dos_create_new("winrolls"), -1);
  EXPECT_EQ(dos_regs.last_error, dos_error_file_exists);
  EXPECT_EQ(read_file("WINROLLS"), "first\r\n");
  EXPECT_EQ(dos_create_new("NODIR\\WINROLLS"), -1);
  const std::vector<std::string> lines = diag_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], " DOS error [DIR NOT FOUND] on file [NODIR\\WINROLLS] during [CREAT]");
}

TEST_F(SharedFilesTest, Replace_PutsTheFileInPlace_SilentAndNamingTheTarget) {
  write_file("pcboard.sys", "old");
  write_file("$1.TMP", "new");
  catch_diag_lines();
  // Trailing blanks are dropped from both names, and current_name ends up with the target, not the
  // scratch file.
  EXPECT_TRUE(dos_replace("$1.TMP  ", "PCBOARD.SYS  "));
  EXPECT_EQ(current_name, "PCBOARD.SYS");
  EXPECT_EQ(read_file("pcboard.sys"), "new");
  EXPECT_FALSE(std::filesystem::exists("$1.TMP"));
  // The first call moved the scratch file away, so the same call now finds no source.
  EXPECT_FALSE(dos_replace("$1.TMP", "PCBOARD.SYS"));
  EXPECT_EQ(dos_regs.last_error, dos_error_file_not_found);
  EXPECT_FALSE(dos_replace("", "PCBOARD.SYS"));
  EXPECT_TRUE(diag_lines().empty());
}

// The directory part is kept as written, up to the last backslash, slash or drive colon, and the
// rest gives way to the process id. The scratch file thus lies in the directory of the file it is
// to replace, and two running processes on one machine get different names.
TEST_F(SharedFilesTest, ScratchName_BesideTheFileWithTheProcessId) {
  const std::string pid = std::to_string(getpid());
  struct Case {
    const char* beside;
    std::string scratch;
  } cases[] = {
      {"C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\$" + pid + ".TMP"},
      {"TUMBRX.LCK", "$" + pid + ".TMP"},
      {"C:TUMBRX.CNF", "C:$" + pid + ".TMP"},
      {"/srv/bbs/main/tumbrx.cnf   ", "/srv/bbs/main/$" + pid + ".TMP"},
      {"D:\\NODE1/PCBOARD.SYS", "D:\\NODE1/$" + pid + ".TMP"},
      {"C:\\", "C:\\$" + pid + ".TMP"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_scratch_name(c.beside).str(), c.scratch) << c.beside;
  // A directory that leaves no room gives no name rather than a cut one.
  EXPECT_TRUE(dos_scratch_name(std::string(60, 'D') + "\\X").empty());
}

// --- Text files: guarded append, replacing write -----------------------------------

TEST_F(SharedFilesTest, AppendGuarded_WaitsForTheOtherNodesLineAndWritesAfterIt) {
  write_file("CALLER", "line one\r\n\x1a");
  foundation_settings.dos_guard_wait_ms = 5000;
  // The other node holds the guard, and its line goes in while this one waits.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open("CALLER", O_RDWR);
    // The child locks the guard byte with a plain fcntl call, which fails at once if the byte is
    // taken. The system drops the lock when the child exits, and that lets the waiting append go
    // on.
    struct flock guard {};
    guard.l_type = F_WRLCK;
    guard.l_whence = SEEK_SET;
    guard.l_start = dos_guard_offset;
    guard.l_len = 1;
    if (fd < 0 || fcntl(fd, F_SETLK, &guard) != 0) _exit(1);
    if (write(ready[1], "g", 1) != 1) _exit(1);
    usleep(200 * 1000);
    // The first line takes bytes 0 to 9 and the end mark 0x1A stands at 10. Writing 11 bytes there
    // replaces the mark with the second line and a new mark at 20.
    if (pwrite(fd, "line two\r\n\x1a", 11, 10) != 11) _exit(1);
    _exit(0);
  }
  children_.push_back(writer);
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  TextFile file;
  assign_text_file(file, "CALLER");
  bool at_start = true;
  const auto t0 = Clock::now();
  // The end of the text has to be looked for after the guard is had. An end found earlier would be
  // offset 10, and the third line would overwrite the second.
  ASSERT_EQ(text_open_append_guarded(file, &at_start), 0);
  EXPECT_GE(ms_since(t0), 150);
  EXPECT_FALSE(at_start);
  EXPECT_TRUE(file.guarded);
  text_write_line(file, "line three");
  EXPECT_EQ(text_close(file), 0);
  EXPECT_FALSE(file.guarded);
  EXPECT_EQ(read_file("CALLER"), "line one\r\nline two\r\nline three\r\n");
}

TEST_F(SharedFilesTest, AppendGuarded_AtStartOnlyForAnEmptyOrNewFile) {
  struct Case {
    const char* before;  // nullptr: no file
    bool at_start;
  } cases[] = {{nullptr, true}, {"", true}, {"\x1a", true}, {"x\r\n", false}};
  for (const Case& c : cases) {
    std::filesystem::remove("WINROLLS");
    if (c.before) write_file("WINROLLS", c.before);
    TextFile file;
    assign_text_file(file, "WINROLLS");
    // Starts as the opposite of the expected value, so a call that left it alone would be caught.
    // A file holding just the end mark counts as empty.
    bool at_start = !c.at_start;
    ASSERT_EQ(text_open_append_guarded(file, &at_start), 0);
    EXPECT_EQ(at_start, c.at_start) << (c.before ? c.before : "(none)");
    text_close(file);
  }
}

TEST_F(SharedFilesTest, Replace_TextReachesTheFileWholeAtCloseOnly) {
  write_file("tumbrx.cnf", "old one\r\nold two\r\n");
  TextFile file;
  assign_text_file(file, "TUMBRX.CNF");
  ASSERT_EQ(text_open_replace(file), 0);
  const std::string scratch = "$" + std::to_string(getpid()) + ".TMP";
  EXPECT_EQ(file.scratch.str(), scratch);
  // Ten lines of 29 bytes and ten of 30 make 590 bytes with their line ends.
  for (int i = 0; i < 20; ++i) text_write_line(file, "a new line of some length " + std::to_string(i));
  // Past several buffers' worth, the file still stands as it was.
  EXPECT_EQ(read_file("tumbrx.cnf"), "old one\r\nold two\r\n");
  EXPECT_TRUE(std::filesystem::exists(scratch));
  EXPECT_EQ(text_close(file), 0);
  const std::string now = read_file("tumbrx.cnf");
  EXPECT_EQ(now.substr(0, 28), "a new line of some length 0\r");
  EXPECT_EQ(now.substr(now.size() - 30), "a new line of some length 19\r\n");
  EXPECT_FALSE(std::filesystem::exists(scratch));
  EXPECT_FALSE(std::filesystem::exists("TUMBRX.CNF"));  // the file kept its spelling
  EXPECT_EQ(current_name, "TUMBRX.CNF");
}

TEST_F(SharedFilesTest, Replace_MissingFile_IsCreated) {
  TextFile file;
  assign_text_file(file, "TUMBRX.LCK");
  ASSERT_EQ(text_open_replace(file), 0);
  text_write_line(file, "Vault Locked at 10:00");
  EXPECT_EQ(text_close(file), 0);
  EXPECT_EQ(read_file("TUMBRX.LCK"), "Vault Locked at 10:00\r\n");
}

TEST_F(SharedFilesTest, Replace_MissingDirectory_IsTheOpensError) {
  TextFile file;
  assign_text_file(file, "NODIR\\TUMBRX.CNF");
  // 3 is runtime_path_not_found. The scratch file would lie in the same missing directory, so the
  // failure comes at the open and no scratch name is left behind.
  EXPECT_EQ(text_open_replace(file), 3);
  EXPECT_TRUE(file.scratch.empty());
}

TEST_F(SharedFilesTest, Replace_ThatCannotTakeThePlace_LeavesNoScratchAndGivesTheError) {
  std::filesystem::create_directory("TUMBRX.CNF");  // a directory stands there
  TextFile file;
  assign_text_file(file, "TUMBRX.CNF");
  // The open succeeds because it touches the scratch file and not the target. A file cannot be
  // renamed over a directory, so the error, 5 for access denied, comes with the close.
  ASSERT_EQ(text_open_replace(file), 0);
  text_write_line(file, "x");
  EXPECT_EQ(text_close(file), 5);
  EXPECT_FALSE(std::filesystem::exists("$" + std::to_string(getpid()) + ".TMP"));
  EXPECT_TRUE(std::filesystem::is_directory("TUMBRX.CNF"));
}

TEST_F(SharedFilesTest, Replace_DiskFullMidWrite_KeepsTheOldFileAndLeavesNoScratch) {
  write_file("tumbrx.cnf", "the old configuration\r\n");
  // A child whose files may not grow past 100 bytes: the disk is full for it.
  const pid_t pid = fork();
  if (pid == 0) {
    // By default, exceeding the file size limit kills the process; with the signal ignored the
    // write fails with an error instead. The limit holds for the whole process, which is why a
    // child takes it on.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    TextFile file;
    assign_text_file(file, "TUMBRX.CNF");
    if (text_open_replace(file) != 0) _exit(10);
    // Ten lines of 33 bytes make 330, well past the limit of 100. The results of the single writes
    // are not looked at: text_close has to report the failure.
    for (int i = 0; i < 10; ++i) text_write_line(file, "a line of the new configuration");
    const int closed = text_close(file);
    const bool gone = !std::filesystem::exists("$" + std::to_string(getpid()) + ".TMP");
    // The exit status is all the parent sees: 10 means the open failed, 11 a wrong close result or
    // a scratch file left behind.
    _exit(closed == runtime_disk_write_error && gone ? 0 : 11);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file("tumbrx.cnf"), "the old configuration\r\n");
}

}  // namespace
