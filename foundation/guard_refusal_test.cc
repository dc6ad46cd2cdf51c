// A guard is held or nothing is written: a guarded append or open whose guard
// another node keeps past the wait gives the file back untouched and says so
// (33, lock violation), apart from the other reasons a file cannot be had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "foundation/dos_files.h"
#include "foundation/file_test_fixture.h"
#include "foundation/text_file.h"
#include "platform/host_lock_holder.h"

namespace {

using Clock = std::chrono::steady_clock;

class GuardRefusalTest : public FileTest {
 protected:
  void TearDown() override {
    if (holder_ > 0) host_stop_lock_holder(holder_);
    foundation_settings.dos_guard_wait_ms = 3000;
    FileTest::TearDown();
  }
  void hold_guard_of(const std::string& name) {
    holder_ = host_start_lock_holder(host(name), dos_guard_offset, 1);
    ASSERT_GT(holder_, 0);
  }
  void let_go() {
    host_stop_lock_holder(holder_);
    holder_ = -1;
  }
  int holder_ = -1;
};

TEST_F(GuardRefusalTest, AppendGuarded_GuardKeptPastTheWait_NoAppendAndTheFileUntouched) {
  write_file("WINROLLS", "\r\nANNE\r\n");
  hold_guard_of("WINROLLS");
  foundation_settings.dos_guard_wait_ms = 150;
  TextFile file;
  assign_text_file(file, "WINROLLS");
  bool at_start = true;
  const auto t0 = Clock::now();
  EXPECT_EQ(text_open_append_guarded(file, &at_start), dos_error_lock_violation);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(100));
  EXPECT_EQ(file.mode, TextMode::closed);
  EXPECT_FALSE(file.guarded);
  EXPECT_NE(text_write_line(file, "BOB"), 0);
  EXPECT_EQ(text_close(file), runtime_file_not_open);
  // A wait of the caller's own for each try.
  const auto t1 = Clock::now();
  EXPECT_EQ(text_open_append_guarded(file, nullptr, 0), dos_error_lock_violation);
  EXPECT_LT(Clock::now() - t1, std::chrono::milliseconds(100));
  EXPECT_EQ(read_file("WINROLLS"), "\r\nANNE\r\n");
  let_go();
  ASSERT_EQ(text_open_append_guarded(file, &at_start), 0);
  EXPECT_FALSE(at_start);
  text_write_line(file, "BOB");
  EXPECT_EQ(text_close(file), 0);
  EXPECT_EQ(read_file("WINROLLS"), "\r\nANNE\r\nBOB\r\n");
}

TEST_F(GuardRefusalTest, OpenGuard_TellsWhyTheFileWasNotHad) {
  write_file("tumbrx.dat", std::string(36, 'r'));
  write_file("readonly.dat", std::string(36, 'r'));
  std::filesystem::permissions("readonly.dat", std::filesystem::perms::owner_read);
  hold_guard_of("tumbrx.dat");
  foundation_settings.dos_guard_wait_ms = 100;
  struct Case {
    const char* name;
    std::uint16_t why;
  } cases[] = {
      {"TUMBRX.DAT", dos_error_lock_violation},  // another node keeps its guard
      {"MISSING.DAT", dos_error_file_not_found},
      {"NODIR\\TUMBRX.DAT", dos_error_path_not_found},
      {"READONLY.DAT", dos_error_access_denied},  // root writes it all the same
  };
  catch_diag_lines();
  for (const Case& c : cases) {
    if (c.why == dos_error_access_denied && geteuid() == 0) continue;
    dos_regs.last_error = 0;
    EXPECT_EQ(dos_open_guard(c.name), -1) << c.name;
    EXPECT_EQ(dos_regs.last_error, c.why) << c.name;
  }
  EXPECT_TRUE(diag_lines().empty());  // quiet: no report, no pause
}

}  // namespace
