// The play register's long scans keep the caller's line in view: a register
// of years of callers is read in a whole door run in-process, and the caller
// goes away (the line closed, SIGTERM) once the scan has begun. The scan ends
// there, and the door with it, rather than reading on to the register's end.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "door/door_test_fixture.h"
#include "game/play_register.h"
#include "platform/host_wait.h"

namespace {

using namespace door_test;

enum class GoneBy { line_closed, sigterm };

void PrintTo(GoneBy g, std::ostream* os) { *os << (g == GoneBy::line_closed ? "the line closed" : "SIGTERM"); }

class RegisterScanTest : public DoorTest, public ::testing::WithParamInterface<GoneBy> {
 protected:
  void TearDown() override {
    host_remove_yield_hook(on_yield);
    watching = nullptr;
    DoorTest::TearDown();
  }

  // At the first yield once armed, the caller goes.
  static void on_yield() {
    RegisterScanTest* t = watching;
    if (!t || t->gone) return;
    t->gone = true;
    if (t->GetParam() == GoneBy::line_closed) t->hang_up_caller();
    else raise(SIGTERM);
  }

  static inline RegisterScanTest* watching = nullptr;
  bool gone = false;
};

TEST_P(RegisterScanTest, CallerGoesDuringTheScan_TheScanAndTheRunEnd) {
  constexpr int records = 200000;
  std::string dat;
  dat.reserve(36u * records);
  for (int i = 0; i < records; ++i) {
    std::string text = "01-14-92,OLD CALLER " + std::to_string(i);
    text.resize(35, ' ');
    dat += '\x23' + text;
  }
  write_file(dir_ / "TUMBRX.DAT", dat);
  put_caller_on_line();
  bool scan_returned = false;
  const int status = run_remote([&] {
    watching = this;
    host_add_yield_hook(on_yield);
    played_today("JOHN DOE");
    scan_returned = true;
  });
  EXPECT_TRUE(gone) << "the scan never yielded";
  EXPECT_FALSE(scan_returned) << "the scan read on to the end without the caller";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(dir_ / "TUMBRX.DAT").size(), 36u * records);
}

INSTANTIATE_TEST_SUITE_P(Ways, RegisterScanTest, ::testing::Values(GoneBy::line_closed, GoneBy::sigterm),
                         [](const auto& info) { return info.param == GoneBy::line_closed ? "LineClosed" : "Sigterm"; });

}  // namespace
