// The notice of a scheduled event that cuts the caller's time, when the call
// begins inside the event's lead time: the event is due now, in 0 minutes.
#include <gtest/gtest.h>

#include <string>

#include "door/door_run.h"
#include "door/door_test_fixture.h"
#include "door/time_accounting.h"

namespace door_test {
namespace {

class EventNoticeTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    set_program_arguments(0, nullptr);
    door_init();
    session.capture_name = "OUTPUT.CAP";
    open_capture();
    ASSERT_TRUE(session.capture_open);
  }
  std::string shown() {
    close_capture();
    return read_file(dir_ / "OUTPUT.CAP");
  }
};

TEST_F(EventNoticeTest, LeadTimeBegunOrNot_TheNoticeCountsTheMinutesLeftToIt) {
  struct Case {
    int hour, minute;  // the call begins
    const char* minutes;
  } cases[] = {
      {13, 50, "5"},  // 10 minutes before the event, its lead 5
      {13, 55, "0"},  // the lead time begins
      {13, 58, "0"},  // 3 minutes into it: due now, not in 65,534 minutes
      {14, 0, "0"},   // the event's own minute
  };
  for (const Case& c : cases) {
    reset_time_accounting();
    set_clock(c.hour, c.minute);
    session.pcb_sys.logon_minute = c.hour * 60 + c.minute;
    session.pcb_sys.time_allowed = 60;
    session.pcb_sys.conference_add = 0;
    session.pcb_sys.credit_minutes = 0;
    session.pcb_sys.day_adjust = 0;
    session.pcb_dat.event_active = true;
    session.pcb_dat.event_time = "14:00";
    session.pcb_dat.event_lead = 5;
    session.pcb_dat.event_slide = false;
    open_capture();
    check_event(EventMode::start);
    const std::string text = shown();
    EXPECT_NE(text.find("because an event is scheduled in " + std::string(c.minutes) + " minutes."), std::string::npos)
        << c.hour << ":" << c.minute << "\n"
        << text;
    std::remove((dir_ / "OUTPUT.CAP").c_str());
  }
}

}  // namespace
}  // namespace door_test
