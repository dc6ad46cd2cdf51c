// copy_file on real files: a whole copy, the sources it cannot read, and the
// memory it cannot get.
#include "door/copy_file.h"

#include <gtest/gtest.h>

#include "door/door_run.h"
#include "door/door_test_fixture.h"
#include "platform/host_memory.h"

namespace door_test {
namespace {

class CopyFileTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    set_program_arguments(0, nullptr);
    door_init();
    // Set after door_init, whose session reset would undo it.
    savestr(session.pcb_dat.caller_log, "C:\\PCB\\CALLER");
  }
  void TearDown() override {
    // Puts back the memory one test shrinks, so later tests do not run short.
    host_memory_set_size(host_memory_default_bytes);
    DoorTest::TearDown();
  }
};

TEST_F(CopyFileTest, CopiesEveryByte_OverAnOldTarget) {
  std::string big;
  // With a full 32768-byte block this takes three whole reads and a last one of 1696 bytes. As 31
  // is odd, every byte value occurs, zero included.
  for (int i = 0; i < 100000; ++i) big += static_cast<char>(i * 31);
  write_file(board("FROM"), big);
  write_file(board("TO"), "old contents that are longer than nothing");
  EXPECT_TRUE(copy_file("C:\\PCB\\FROM", "C:\\PCB\\TO"));
  EXPECT_EQ(read_file(board("TO")), big);
  EXPECT_EQ(read_file(board("FROM")), big);
}

TEST_F(CopyFileTest, MissingSource_CopiesNothing) {
  EXPECT_FALSE(copy_file("C:\\PCB\\NONE", "C:\\PCB\\TO"));
  EXPECT_FALSE(fs::exists(board("TO")));
}

TEST_F(CopyFileTest, TargetThatCannotBeCreated_FailsAndLogs) {
  write_file(board("FROM"), "data");
  // The source opens, so the failure comes from creating the target in a missing directory.
  EXPECT_FALSE(copy_file("C:\\PCB\\FROM", "C:\\NODIR\\TO"));
  // A failed create gives the same message as a short write.
  EXPECT_EQ(caller_log().back(), log_line_of("      Sorry, no disk space for C:\\NODIR\\TO"));
}

TEST_F(CopyFileTest, NoMemoryForTheBuffer_IsLogged) {
  write_file(board("FROM"), "data");
  // Below the 512-byte minimum, so copy_file gives up before dos_create and no target appears.
  host_memory_set_size(256);
  EXPECT_FALSE(copy_file("C:\\PCB\\FROM", "C:\\PCB\\TO"));
  EXPECT_FALSE(fs::exists(board("TO")));
  EXPECT_EQ(caller_log().back(), log_line_of("      Can't allocate COPY_FILE buffer!"));
}

}  // namespace
}  // namespace door_test
