// The printer ports: characters appended to the file HVKLPTn names, and every
// failure answered as the BIOS's time-out.
#include "platform/host_printer.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

class HostPrinterTest : public ::testing::Test {
 protected:
  // Descriptors outlive a test in a process-wide table, and HVKLPTn is read only when a port is
  // opened, so a port left open would keep writing to the previous test's file.
  void SetUp() override { host_printer_reset(); }
  void TearDown() override {
    host_printer_reset();
    for (const char* v : {"HVKLPT1", "HVKLPT2", "HVKLPT3"}) unsetenv(v);
  }
  std::string read(const fs::path& p) { return test_support::read_file(p); }
  test_support::TempDir temp_{"hvk-lpt-"};
  // Members are initialised in declaration order, so temp_ must stay above dir_.
  fs::path dir_ = temp_.path();
};

TEST_F(HostPrinterTest, Characters_AreAppendedToTheNamedFile) {
  const fs::path lpt2 = dir_ / "lpt2.txt";
  { std::ofstream(lpt2) << "before\n"; }
  setenv("HVKLPT2", lpt2.c_str(), 1);
  for (char c : std::string("ab\r\n")) {
    const std::uint8_t status = host_printer_write(1, static_cast<std::uint8_t>(c));
    EXPECT_EQ(status & printer_status_time_out, 0);
  }
  EXPECT_EQ(read(lpt2), "before\nab\r\n");
}

TEST_F(HostPrinterTest, FailuresAreTimeOuts) {
  // O_CREAT makes the file but not its parent directory, so this open fails.
  setenv("HVKLPT1", (dir_ / "missing" / "lpt1").c_str(), 1);
  EXPECT_NE(host_printer_write(0, 'x') & printer_status_time_out, 0);
  EXPECT_NE(host_printer_write(3, 'x') & printer_status_time_out, 0);
  EXPECT_NE(host_printer_write(-1, 'x') & printer_status_time_out, 0);
}

TEST_F(HostPrinterTest, PrinterThatTurnsUpLater_IsFound) {
  const fs::path dir = dir_ / "later";
  setenv("HVKLPT3", (dir / "lpt3").c_str(), 1);
  // The failed open leaves the port's descriptor at -1, so the next write tries again; the 'x' is
  // not kept, which is why the file holds only "y".
  EXPECT_NE(host_printer_write(2, 'x') & printer_status_time_out, 0);
  fs::create_directories(dir);
  EXPECT_EQ(host_printer_write(2, 'y') & printer_status_time_out, 0);
  EXPECT_EQ(read(dir / "lpt3"), "y");
}

TEST_F(HostPrinterTest, APrinterThatWouldBlock_TimesOut) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Opening the pipe through /proc gives the printer its own non-blocking description, though
  // pipe() made a blocking one.
  const std::string path = "/proc/self/fd/" + std::to_string(pipe_fds[1]);
  setenv("HVKLPT1", path.c_str(), 1);
  bool timed_out = false;
  // Nothing reads the pipe, so it fills, usually after 65536 bytes on Linux; the bound of 1048576
  // writes ends the loop if no time-out comes.
  for (int i = 0; i < 1 << 20 && !timed_out; ++i)
    timed_out = (host_printer_write(0, 'z') & printer_status_time_out) != 0;
  EXPECT_TRUE(timed_out) << "a full pipe must not block";
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
