/*
 * Runs the DOS file services against real files in a temporary directory that is also the current
 * directory, so relative DOS names and names through drive Q lead to the same files. Tests lay out
 * files with plain host calls, act through the host_ functions, then check both the reply and what
 * stands on disk. Open handles, HVKDRIVE_Q and the current directory belong to the whole process,
 * so the fixture resets them around its tests. The lock tests need a second process to hold or
 * probe a byte range, since a handle is never refused by its own lock.
 */
#include "platform/host_files.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/host_lock_holder.h"
#include "test_support/temp_dir.h"

namespace {

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current_ = std::make_unique<test_support::CurrentDir>(dir_);
    // A value inherited from the environment would map the drive that several tests expect to be
    // unmapped.
    unsetenv("HVKDRIVE_Q");
  }
  void TearDown() override {
    // Tests may leave handles open, even a full table. Closing a free slot only returns error 6,
    // which is ignored here, so the loop needs no list of what was opened and the next test gets
    // handle 5 first again.
    for (int h = host_first_file_handle; h < host_max_handles; ++h) host_close(h);
    unsetenv("HVKDRIVE_Q");
    // The current directory is let go while the temporary directory still exists; temp_ is
    // destroyed only after TearDown.
    current_.reset();
  }

  // The name is a host spelling, taken exactly and not looked up without regard to case. An
  // existing file is truncated, and the temporary stream closes at the end of its statement, so
  // the bytes are there for the next call.
  void make_file(const std::string& rel, const std::string& bytes = "") {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + rel).parent_path());
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << bytes;
  }
  void make_dir(const std::string& rel) { std::filesystem::create_directories(dir_ + "/" + rel); }
  // A file that cannot be opened gives an empty string, just as an empty file does.
  std::string contents(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Members are built in the order declared: temp_ has to stand before dir_, which takes its path.
  test_support::TempDir temp_{"hvk-files-"};
  std::string dir_ = temp_.path().string();
  std::unique_ptr<test_support::CurrentDir> current_;
};

TEST_F(HostFilesTest, PathOf_MixedCaseComponents_FindHostSpelling) {
  make_file("pcb/Main/pcboard.sys");
  setenv("HVKDRIVE_Q", dir_.c_str(), 1);
  struct Case {
    std::string dos_name;
    std::string expected;
  } cases[] = {
      {"Q:\\PCB\\MAIN\\PCBOARD.SYS", dir_ + "/pcb/Main/pcboard.sys"},
      {"q:/pcb/main/Pcboard.Sys", dir_ + "/pcb/Main/pcboard.sys"},
      {"PCB\\MAIN\\PCBOARD.SYS", "pcb/Main/pcboard.sys"},
      {"pcb/MAIN\\pcboard.SYS", "pcb/Main/pcboard.sys"},
      {dir_ + "/PCB/main/PCBOARD.SYS", dir_ + "/pcb/Main/pcboard.sys"},
      // A missing last component keeps its spelling: the name a new file gets.
      {"Q:\\PCB\\MAIN\\NEW.DAT", dir_ + "/pcb/Main/NEW.DAT"},
  };
  // Names through the drive come back with the mapped directory in front, while relative names
  // stay relative to the current directory.
  for (const Case& c : cases) {
    HostPath p = host_path_of(c.dos_name);
    EXPECT_EQ(p.error, 0) << c.dos_name;
    EXPECT_EQ(p.path, c.expected) << c.dos_name;
  }
}

TEST_F(HostFilesTest, PathOf_CaseVariants_ExactSpellingWinsElseFirstInByteOrder) {
  make_file("Users", "mixed");
  make_file("USERS", "upper");
  make_file("users", "lower");
  // An exact spelling wins over byte order: USERS sorts first of the three, yet users and Users
  // each find themselves.
  EXPECT_EQ(host_path_of("users").path, "users");
  EXPECT_EQ(host_path_of("Users").path, "Users");
  // No exact match: "USERS" < "Users" < "users" in byte order.
  std::filesystem::remove(dir_ + "/USERS");
  EXPECT_EQ(host_path_of("USERS").path, "Users");
  EXPECT_EQ(host_path_of("uSERS").path, "Users");
}

// A directory that has not changed for a second is scanned once for the case
// variants of the names looked up in it; every change after that scan (a name
// added or removed, the directory replaced) is seen by the next lookup.
TEST_F(HostFilesTest, PathOf_CaseVariantsOfAnUnchangedDirectory_SeeEveryChangeAfter) {
  make_file("board/News");
  make_file("other/nEWS");
  // Longer than the second a directory must rest before its listing is kept, so the lookup after
  // each wait can fill the listing that the next change has to make stale.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
  settle();
  EXPECT_EQ(host_path_of("BOARD\\NEWS").path, "board/News");
  EXPECT_EQ(host_path_of("BOARD\\NEWSG").path, "board/NEWSG");  // missing: keeps its spelling
  make_file("board/newsg");
  // The two lookups above may have left a listing without newsg; answering from it would give
  // board/NEWSG.
  EXPECT_EQ(host_path_of("BOARD\\NEWSG").path, "board/newsg");
  settle();
  EXPECT_EQ(host_path_of("BOARD\\NEWSG").path, "board/newsg");
  std::filesystem::remove(dir_ + "/board/newsg");
  EXPECT_EQ(host_path_of("BOARD\\NEWSG").path, "board/NEWSG");
  // Another directory in its place.
  settle();
  EXPECT_EQ(host_path_of("BOARD\\NEWS").path, "board/News");
  std::filesystem::rename(dir_ + "/board", dir_ + "/board.old");
  std::filesystem::rename(dir_ + "/other", dir_ + "/board");
  // The path is the same but leads to another directory, whose own entries have not changed since
  // it was made. A listing tied to the path alone would still answer News.
  EXPECT_EQ(host_path_of("BOARD\\NEWS").path, "board/nEWS");
}

TEST_F(HostFilesTest, PathOf_UnmappedDriveOrMissingDirectory_IsPathNotFound) {
  make_file("work/a.txt");
  EXPECT_EQ(host_path_of("Q:\\A.TXT").error, dos_error_path_not_found);
  EXPECT_EQ(host_path_of("NOWHERE\\A.TXT").error, dos_error_path_not_found);
  // A file standing where a directory should be is no path either.
  EXPECT_EQ(host_path_of("WORK\\A.TXT\\B").error, dos_error_path_not_found);
  setenv("HVKDRIVE_Q", "", 1);
  EXPECT_EQ(host_path_of("Q:\\WORK\\A.TXT").error, dos_error_path_not_found);
}

// A POSIX open for reading succeeds on a directory, so error 5 for DATA with access 0 has to come
// from the layer itself. Access 7 lies outside 0 to 2 and gives 12 although the file exists.
TEST_F(HostFilesTest, Open_ResultsAsDosGivesThem) {
  make_file("data/file.txt", "abc");
  setenv("HVKDRIVE_Q", dir_.c_str(), 1);
  struct Case {
    const char* name;
    int access;
    bool carry;
    std::uint16_t error;
  } cases[] = {
      {"DATA\\FILE.TXT", 0, false, 0},
      {"DATA\\MISSING.TXT", 0, true, dos_error_file_not_found},
      {"NODIR\\FILE.TXT", 0, true, dos_error_path_not_found},
      {"R:\\FILE.TXT", 0, true, dos_error_path_not_found},
      {"DATA", 0, true, dos_error_access_denied},
      {"Q:\\DATA", 2, true, dos_error_access_denied},
      {"DATA\\FILE.TXT", 7, true, dos_error_invalid_access},
  };
  for (const Case& c : cases) {
    DosReply r = host_open(c.name, c.access);
    EXPECT_EQ(r.carry, c.carry) << c.name;
    if (c.carry) {
      EXPECT_EQ(r.error, c.error) << c.name;
    } else {
      // The value is a handle only when carry is clear.
      host_close(static_cast<int>(r.value));
    }
  }
}

TEST_F(HostFilesTest, Handles_StartAtFiveAndReuseTheLowestFree) {
  make_file("a", "1");
  DosReply first = host_open("A", 0);
  DosReply second = host_open("A", 0);
  DosReply third = host_open("A", 0);
  EXPECT_EQ(first.value, 5u);
  EXPECT_EQ(second.value, 6u);
  EXPECT_EQ(third.value, 7u);
  host_close(6);
  // Handles 5 and 7 are still open, so the lowest free one is 6, not 8.
  EXPECT_EQ(host_open("A", 0).value, 6u);
  EXPECT_EQ(host_close(42).error, dos_error_invalid_handle);
  // Descriptor 1 is normally open on the host, but a DOS handle is looked up in the layer's table,
  // where files begin at 5.
  EXPECT_EQ(host_read(1, nullptr, 0).error, dos_error_invalid_handle);
}

TEST_F(HostFilesTest, Handles_RunOut_TooManyOpenFiles) {
  make_file("a", "1");
  int opened = 0;
  DosReply r;
  while (!(r = host_open("A", 0)).carry) ++opened;
  // Handles 5 to 254 make 250 opens. The count matters beside the error, because running out of
  // host descriptors (EMFILE) also becomes error 4.
  EXPECT_EQ(opened, host_max_handles - host_first_file_handle);
  EXPECT_EQ(r.error, dos_error_too_many_open_files);
}

TEST_F(HostFilesTest, Create_UnderExistingCaseVariant_ReplacesThatFile) {
  make_file("tumbrx.dat", "old contents");
  DosReply r = host_create("TUMBRX.DAT");
  ASSERT_FALSE(r.carry);
  const char text[] = "new";
  EXPECT_EQ(host_write(static_cast<int>(r.value), text, 3).value, 3u);
  host_close(static_cast<int>(r.value));
  // Without the truncation the three bytes would land on the old text and leave "new contents".
  EXPECT_EQ(contents("tumbrx.dat"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/TUMBRX.DAT"));

  // The way is checked component by component: work must exist even though the .. after it would
  // lead straight back.
  DosReply fresh = host_create("work\\..\\Fresh.Txt");
  EXPECT_TRUE(fresh.carry);  // no directory "work"
  make_dir("Work");
  fresh = host_create("WORK\\Fresh.Txt");
  ASSERT_FALSE(fresh.carry);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/Work/Fresh.Txt"));
}

TEST_F(HostFilesTest, ReadWriteSeek_WholeCountsAndPositions) {
  DosReply c = host_create("F");
  ASSERT_FALSE(c.carry);
  const int h = static_cast<int>(c.value);
  EXPECT_EQ(host_write(h, "0123456789", 10).value, 10u);
  EXPECT_EQ(host_seek(h, 0, 2).value, 10u);
  // From the end at 10, back 4 is 6. The read of 16 then gets only the 4 bytes left, 6789, and is
  // still no error.
  EXPECT_EQ(host_seek(h, -4, 1).value, 6u);
  char buf[16] = {};
  EXPECT_EQ(host_read(h, buf, 16).value, 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(host_seek(h, 2, 0).value, 2u);
  EXPECT_EQ(host_read(h, buf, 3).value, 3u);
  EXPECT_EQ(std::string(buf, 3), "234");
  EXPECT_EQ(host_seek(h, 0, 3).error, dos_error_invalid_function);
  // DOS itself cuts the file at the current position on a zero count. The position here is 5,
  // after the read from 2 to 4, so such a cut would make the end 5 instead of 10.
  EXPECT_EQ(host_write(h, "", 0).value, 0u);
  EXPECT_EQ(host_seek(h, 0, 2).value, 10u);  // a zero-byte write changes nothing
}

TEST_F(HostFilesTest, ReadWrite_AgainstTheHandlesAccess_AccessDenied) {
  make_file("f", "abc");
  const int reader = static_cast<int>(host_open("F", 0).value);
  const int writer = static_cast<int>(host_open("F", 1).value);
  char buf[4];
  // The host answers EBADF when a descriptor is used against its access mode, and
  // dos_error_of_errno turns that into 6. The 5 expected here therefore needs a decision of its
  // own in the read and write services.
  EXPECT_EQ(host_write(reader, "x", 1).error, dos_error_access_denied);
  EXPECT_EQ(host_read(writer, buf, 1).error, dos_error_access_denied);
}

TEST_F(HostFilesTest, Write_FullDisk_IsAShortWriteNotAnError) {
  // On Linux this device fails every write with ENOSPC. The caller sees carry clear and 0 of 3
  // bytes, so only comparing the count with the request reveals the full disk.
  DosReply r = host_open("/dev/full", 1);
  ASSERT_FALSE(r.carry);
  DosReply w = host_write(static_cast<int>(r.value), "abc", 3);
  EXPECT_FALSE(w.carry);
  EXPECT_EQ(w.value, 0u);
}

TEST_F(HostFilesTest, Read_RangeLockedByAnotherProcess_AccessDenied) {
  make_file("users", std::string(1200, 'u'));
  // Another process locks bytes 400 to 799 of the 1200. The first read of 400 ends just below that
  // range and the second falls wholly inside it.
  const int pid = host_start_lock_holder(dir_ + "/users", 400, 400);
  ASSERT_GT(pid, 0);
  const int h = static_cast<int>(host_open("USERS", 0).value);
  char buf[400];
  EXPECT_EQ(host_read(h, buf, 400).value, 400u);  // bytes 0..399 are free
  DosReply refused = host_read(h, buf, 400);
  EXPECT_TRUE(refused.carry);
  EXPECT_EQ(refused.error, dos_error_access_denied);
  EXPECT_EQ(host_seek(h, 0, 1).value, 400u);  // a refused read leaves the position
  host_stop_lock_holder(pid);
  // Since the refused read did not move the position, the same request now gets bytes 400 to 799.
  EXPECT_EQ(host_read(h, buf, 400).value, 400u);
}

TEST_F(HostFilesTest, Delete_FileDirectoryAndMissing) {
  make_file("gone.txt");
  make_dir("keep");
  EXPECT_FALSE(host_delete("GONE.TXT").carry);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/gone.txt"));
  EXPECT_EQ(host_delete("GONE.TXT").error, dos_error_file_not_found);
  // Unlinking a directory fails on the host with EISDIR or EPERM, depending on the system; both
  // become error 5.
  EXPECT_EQ(host_delete("KEEP").error, dos_error_access_denied);
  EXPECT_EQ(host_delete("NODIR\\X").error, dos_error_path_not_found);
}

TEST_F(HostFilesTest, Rename_EventSysToEventBat_RefusedWhenTargetExists) {
  make_file("pcb/event.sys", "@echo event");
  EXPECT_FALSE(host_rename("PCB\\EVENT.SYS", "PCB\\EVENT.BAT").carry);
  EXPECT_EQ(contents("pcb/EVENT.BAT"), "@echo event");
  make_file("pcb/event.sys", "second");
  // The host's plain rename would silently replace EVENT.BAT, so the refusal is the layer's own,
  // and the contents check below shows that the first file survived.
  EXPECT_EQ(host_rename("PCB\\EVENT.SYS", "PCB\\EVENT.BAT").error, dos_error_access_denied);
  EXPECT_EQ(contents("pcb/EVENT.BAT"), "@echo event");
  EXPECT_EQ(host_rename("PCB\\NONE.SYS", "PCB\\X").error, dos_error_file_not_found);
}

TEST_F(HostFilesTest, CreateNew_MissingFileOnly_ElseFileExists) {
  DosReply made = host_create_new("FRESH.TXT");
  ASSERT_FALSE(made.carry);
  EXPECT_EQ(host_write(static_cast<int>(made.value), "first", 5).value, 5u);
  host_close(static_cast<int>(made.value));
  EXPECT_EQ(contents("FRESH.TXT"), "first");
  // Whoever comes second is told, and truncates nothing: a case variant included.
  EXPECT_EQ(host_create_new("FRESH.TXT").error, dos_error_file_exists);
  // An exclusive create on the host tests only the exact spelling. This refusal depends on
  // fresh.txt first being resolved to the existing FRESH.TXT.
  EXPECT_EQ(host_create_new("fresh.txt").error, dos_error_file_exists);
  EXPECT_EQ(contents("FRESH.TXT"), "first");
  EXPECT_EQ(host_create_new("NODIR\\X").error, dos_error_path_not_found);
}

TEST_F(HostFilesTest, Replace_OverAnExistingTarget_KeepsItsSpellingAndMode) {
  make_file("pcb/pcboard.sys", "old image");
  ASSERT_EQ(chmod((dir_ + "/pcb/pcboard.sys").c_str(), 0640), 0);
  make_file("pcb/$123.TMP", "new image");
  ASSERT_FALSE(host_replace("PCB\\$123.TMP", "PCB\\PCBOARD.SYS").carry);
  EXPECT_EQ(contents("pcb/pcboard.sys"), "new image");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/pcb/PCBOARD.SYS"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/pcb/$123.TMP"));
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/pcb/pcboard.sys").c_str(), &st), 0);
  // A rename brings the source's mode along with its contents, so the target's 0640 has to be
  // carried over to the new file.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(HostFilesTest, Replace_MissingTargetOrSource_AndMissingDirectory) {
  make_file("a.tmp", "a");
  ASSERT_FALSE(host_replace("A.TMP", "TUMBRX.LCK").carry);  // no target yet: a plain rename
  EXPECT_EQ(contents("TUMBRX.LCK"), "a");
  // The first replace moved A.TMP away, so now the source is what is missing.
  EXPECT_EQ(host_replace("A.TMP", "TUMBRX.LCK").error, dos_error_file_not_found);
  make_file("b.tmp", "b");
  EXPECT_EQ(host_replace("B.TMP", "NODIR\\TUMBRX.LCK").error, dos_error_path_not_found);
  make_dir("cnf");
  EXPECT_EQ(host_replace("B.TMP", "CNF").error, dos_error_access_denied);
  // The two refused replaces left the source in place, so a caller can still use or delete it.
  EXPECT_EQ(contents("b.tmp"), "b");
}

TEST_F(HostFilesTest, Replace_TargetThatMayNotBeWritten_AccessDeniedAsACreateWouldBe) {
  make_file("tumbrx.cnf", "frozen");
  make_file("$7.TMP", "new");
  ASSERT_EQ(chmod((dir_ + "/tumbrx.cnf").c_str(), 0444), 0);
  // Everyone may write in the directory, so the child can look up and rename names there, and the
  // refusal can come only from the target's own mode 0444.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  // The superuser may write anything: the check runs as an ordinary user.
  const pid_t pid = fork();
  // The child gives up its rights for good without touching the parent's. It leaves through _exit
  // so that no test or fixture cleanup runs twice, and its exit code is the verdict: 10 when the
  // user could not be changed, 11 when one of the calls was not refused with error 5.
  if (pid == 0) {
    if (getuid() == 0 && setuid(65534) != 0) _exit(10);
    const bool refused = host_replace("$7.TMP", "TUMBRX.CNF").error == dos_error_access_denied;
    const bool created_refused = host_create("TUMBRX.CNF").error == dos_error_access_denied;
    _exit(refused && created_refused ? 0 : 11);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(contents("tumbrx.cnf"), "frozen");
}

TEST_F(HostFilesTest, Replace_TargetIsALink_TheLinkStaysAndItsFileIsReplaced) {
  make_file("shared/tumbrx.cnf", "old");
  ASSERT_EQ(symlink((dir_ + "/shared/tumbrx.cnf").c_str(), (dir_ + "/TUMBRX.CNF").c_str()), 0);
  make_file("$9.TMP", "new");
  ASSERT_FALSE(host_replace("$9.TMP", "TUMBRX.CNF").carry);
  // A rename onto the link's own name would put a plain file there and leave shared/tumbrx.cnf
  // old; the link has to be followed before replacing.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/TUMBRX.CNF"));
  EXPECT_EQ(contents("shared/tumbrx.cnf"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/$9.TMP"));
}

TEST_F(HostFilesTest, Replace_LinkToAnotherFileSystem_IsCopiedIntoPlace) {
  // /dev/shm is a file system of its own wherever it exists.
  char shm[] = "/dev/shm/hvk-replace-XXXXXX";
  if (!mkdtemp(shm)) GTEST_SKIP() << "no /dev/shm";
  const std::string far = std::string(shm) + "/pcboard.sys";
  std::ofstream(far, std::ios::binary) << "old";
  ASSERT_EQ(symlink(far.c_str(), (dir_ + "/PCBOARD.SYS").c_str()), 0);
  make_file("$9.TMP", "new image");
  // The host's rename fails with EXDEV between file systems, so this takes the path that copies
  // over the target and then removes the source.
  const DosReply r = host_replace("$9.TMP", "PCBOARD.SYS");
  std::ifstream in(far, std::ios::binary);
  const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The reply and the contents are already taken, so the directory outside temp_ is removed before
  // a failed check can end the test.
  std::filesystem::remove_all(shm);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(now, "new image");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/PCBOARD.SYS"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/$9.TMP"));
}

TEST_F(HostFilesTest, SameFile_UntilAnotherFileTakesTheNamesPlace) {
  make_file("tumbrx.cnf", "old");
  const int h = static_cast<int>(host_open("TUMBRX.CNF", 2).value);
  EXPECT_EQ(host_same_file(h, "TUMBRX.CNF").value, 1u);
  make_file("$1.TMP", "new");
  ASSERT_FALSE(host_replace("$1.TMP", "TUMBRX.CNF").carry);
  // The handle still refers to the old file, which lives on without a name while it is open; the
  // name now leads to the file that was $1.TMP.
  EXPECT_EQ(host_same_file(h, "TUMBRX.CNF").value, 0u);
  // A name that is gone is an answer, value 0, whereas a bad handle is an error.
  EXPECT_EQ(host_same_file(h, "GONE.CNF").value, 0u);
  EXPECT_EQ(host_same_file(99, "TUMBRX.CNF").error, dos_error_invalid_handle);
}

TEST_F(HostFilesTest, Commit_FileAndDevice) {
  const int h = static_cast<int>(host_create("F").value);
  EXPECT_EQ(host_write(h, "abc", 3).value, 3u);
  EXPECT_FALSE(host_commit(h).carry);
  const int dev = static_cast<int>(host_open("/dev/null", 1).value);
  // A device such as this has nothing to sync, and the host reports EINVAL, which would become
  // error 31; commit has to count it as done.
  EXPECT_FALSE(host_commit(dev).carry);
  EXPECT_EQ(host_commit(99).error, dos_error_invalid_handle);
}

// The guard byte far past the data, as the kit locks it.
constexpr std::uint32_t guard_byte = 0x7FFFFFFF;

TEST_F(HostFilesTest, Lock_HeldByAnotherProcess_IsLockViolationUntilItEnds) {
  make_file("tumbrx.dat", std::string(72, 'r'));
  const int pid = host_start_lock_holder(dir_ + "/tumbrx.dat", guard_byte, 1);
  ASSERT_GT(pid, 0);
  const int h = static_cast<int>(host_open("TUMBRX.DAT", 2).value);
  EXPECT_EQ(host_lock(h, guard_byte, 1).error, dos_error_lock_violation);
  // The data below it reads as ever.
  char buf[72];
  EXPECT_EQ(host_read(h, buf, 72).value, 72u);
  host_stop_lock_holder(pid);
  // This relies on the other process's lock being gone once host_stop_lock_holder returns.
  EXPECT_FALSE(host_lock(h, guard_byte, 1).carry);
  EXPECT_FALSE(host_unlock(h, guard_byte, 1).carry);
}

TEST_F(HostFilesTest, Lock_BelongsToItsHandle) {
  make_file("caller", std::string(128, 'c'));
  const int h = static_cast<int>(host_open("CALLER", 2).value);
  ASSERT_FALSE(host_lock(h, 0, 64).carry);
  // Another handle of this process is refused, as another process is...
  const int other = static_cast<int>(host_open("CALLER", 2).value);
  // Byte 0 lies within the locked bytes 0 to 63; one shared byte is enough for a refusal.
  EXPECT_EQ(host_lock(other, 0, 1).error, dos_error_lock_violation);
  char buf[64];
  EXPECT_EQ(host_read(other, buf, 64).error, dos_error_access_denied);
  // ...while the holding handle reads its own bytes, and closing another handle
  // of the file takes nothing from it.
  EXPECT_EQ(host_read(h, buf, 64).value, 64u);
  host_close(other);
  // A start of -1 means the range was taken, so the lock outlived the close of the other handle. A
  // traditional POSIX record lock belongs to the process and would have been dropped by that
  // close.
  EXPECT_EQ(host_start_lock_holder(dir_ + "/caller", 0, 1), -1);
  host_unlock(h, 0, 64);
  const int pid = host_start_lock_holder(dir_ + "/caller", 0, 1);
  EXPECT_GT(pid, 0);
  host_stop_lock_holder(pid);
}

TEST_F(HostFilesTest, Lock_ClosingTheHandleEndsIt) {
  make_file("winrolls", "x");
  const int h = static_cast<int>(host_open("WINROLLS", 2).value);
  ASSERT_FALSE(host_lock(h, guard_byte, 1).carry);
  // The refusal first proves that the lock was really held, so the success after the close can be
  // put down to the close.
  EXPECT_EQ(host_start_lock_holder(dir_ + "/winrolls", guard_byte, 1), -1);
  host_close(h);
  const int pid = host_start_lock_holder(dir_ + "/winrolls", guard_byte, 1);
  EXPECT_GT(pid, 0);
  host_stop_lock_holder(pid);
}

TEST_F(HostFilesTest, Lock_ReadOnlyOrBadHandle_Refused) {
  make_file("f", "abc");
  const int reader = static_cast<int>(host_open("F", 0).value);
  EXPECT_EQ(host_lock(reader, guard_byte, 1).error, dos_error_access_denied);
  EXPECT_EQ(host_lock(99, guard_byte, 1).error, dos_error_invalid_handle);
  // For the host's record locks a length of 0 means everything from the offset on, so the layer
  // has to treat it apart instead of passing it through.
  EXPECT_FALSE(host_lock(static_cast<int>(host_open("F", 2).value), 0, 0).carry);  // nothing to lock
}

TEST_F(HostFilesTest, ProcessId_IsThisProcesss) { EXPECT_EQ(host_process_id(), static_cast<std::uint32_t>(getpid())); }

TEST_F(HostFilesTest, FindFirst_FilesDirectoriesAndWildcards) {
  make_file("tumbrx.dat");
  make_file("tumbrx.cnf");
  make_file("readme");
  make_dir("Doors");
  struct Case {
    const char* pattern;
    bool found;
    const char* name;
  } cases[] = {
      {"TUMBRX.DAT", true, "tumbrx.dat"}, {"DOORS", true, "Doors"},           {"TUMBRX.*", true, "tumbrx.cnf"},
      {"*.DAT", true, "tumbrx.dat"},      {"TUMBRX.?AT", true, "tumbrx.dat"}, {"*.*", true, "Doors"},
      {"README.*", true, "readme"},       {"READ*.TXT", false, ""},           {"*.LCK", false, ""},
      {"TUMBRX.LCK", false, ""},
  };
  // The list relies on two DOS rules: *.* and README.* also match names without a dot, while
  // READ*.TXT does not match readme. With several matches byte order decides: tumbrx.cnf comes
  // before tumbrx.dat though made later, and Doors comes first because capitals sort before small
  // letters.
  for (const Case& c : cases) {
    std::string name;
    DosReply r = host_find_first(c.pattern, name);
    EXPECT_EQ(!r.carry, c.found) << c.pattern;
    if (c.found) {
      EXPECT_EQ(name, c.name) << c.pattern;
    } else {
      EXPECT_EQ(r.error, dos_error_file_not_found) << c.pattern;
    }
  }
  std::string name;
  // A missing directory is error 3, apart from the 2 for a pattern that matches nothing.
  EXPECT_EQ(host_find_first("NODIR\\*.*", name).error, dos_error_path_not_found);
}

TEST_F(HostFilesTest, CurrentDir_UnderMappedDrive_DosFormThatLeadsBack) {
  make_dir("nodes/Node1");
  setenv("HVKDRIVE_Q", dir_.c_str(), 1);
  ASSERT_FALSE(host_change_dir("Q:\\NODES\\NODE1").carry);
  char real[4096];
  // getcwd gives a path without symbolic links, and the temporary directory may itself be reached
  // through one, so the expected path is resolved before comparing.
  ASSERT_NE(realpath((dir_ + "/nodes/Node1").c_str(), real), nullptr);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_STREQ(cwd, real);
  // The answer carries the host's spelling, not the capitals passed to host_change_dir.
  EXPECT_EQ(host_current_dir(), "Q:\\nodes\\Node1");
  ASSERT_FALSE(host_change_dir("Q:\\").carry);
  // At the drive's root the backslash stays, since a bare Q: would not name the root under DOS.
  EXPECT_EQ(host_current_dir(), "Q:\\");
  EXPECT_EQ(host_change_dir("Q:\\NODES\\NODE9").error, dos_error_path_not_found);

  unsetenv("HVKDRIVE_Q");
  // The mapping is read anew on each call: the directory is the same as before, but without the
  // drive it is given as a host path. The failed change to NODE9 did not move it, so nodes is
  // found from here below.
  const std::string plain = host_current_dir();
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(plain, cwd);
  ASSERT_FALSE(host_change_dir("nodes").carry);
  ASSERT_FALSE(host_change_dir(plain).carry);
  EXPECT_EQ(host_current_dir(), plain);
}

// The host reports ENOENT for a missing file and for a missing directory on the way alike, and
// this table always makes it 2. Error 3 for a missing directory therefore has to be settled while
// the path is resolved.
TEST(HostFilesErrno, HostErrorsMapToDosCodes) {
  struct Case {
    int host;
    std::uint16_t dos;
  } cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EROFS, 5},   {EISDIR, 5},
      {EMFILE, 4}, {ENFILE, 4},  {EBADF, 6},  {EIO, 31},  {EINVAL, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_error_of_errno(c.host), c.dos) << c.host;
}

}  // namespace
