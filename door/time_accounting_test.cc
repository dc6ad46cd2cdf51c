// The caller's time against a clock put at chosen moments: midnight, the
// scheduled-event cut and its one notice, credits, the time limit by mode
// letter, and the disconnect warnings of the last minutes.
#include "door/time_accounting.h"

#include <gtest/gtest.h>

#include <functional>

#include "door/door_run.h"
#include "door/door_test_fixture.h"

namespace door_test {
namespace {

// Sets the clock and the figures in the session's PCBOARD.SYS image and event configuration, calls
// the time accounting, then checks the image or the text shown. SetUp runs door_init first and
// zeroes the three adjustments afterwards, so that at the start of a test the minutes left are the
// time allowed less the time used. Shown text is collected in a capture file, which has to be open
// before anything is displayed. The session and the clock are shared state: what one step of a
// test sets still holds in the next unless it is set again.
class TimeAccountingTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    set_program_arguments(0, nullptr);
    door_init();
    PcbSysRecord& sys = session.pcb_sys;
    sys.conference_add = 0;
    sys.credit_minutes = 0;
    sys.day_adjust = 0;
    session.capture_name = "OUTPUT.CAP";
    open_capture();
    ASSERT_TRUE(session.capture_open);
  }

  void logon(int hour, int minute, int allowed) {
    // Kept as a minute of the day: 23:55 is 1435.
    session.pcb_sys.logon_minute = hour * 60 + minute;
    session.pcb_sys.time_allowed = allowed;
  }
  void event_at(const std::string& time, int lead, bool slide = false) {
    session.pcb_dat.event_active = true;
    session.pcb_dat.event_time = time;
    session.pcb_dat.event_lead = static_cast<std::int16_t>(lead);
    session.pcb_dat.event_slide = slide;
  }
  // Everything shown so far (the capture file gets every output text).
  std::string shown() {
    // Closed so that the file can be read whole, then opened again to go on after the earlier
    // text. The tests rely on that: they compare lengths and look for repeats over the complete
    // text.
    close_capture();
    const std::string text = read_file(dir_ / "OUTPUT.CAP");
    open_capture();
    return text;
  }
};

TEST_F(TimeAccountingTest, CallAcrossMidnight_CountsOn) {
  logon(23, 55, 60);
  set_clock(0, 5, 16);
  // 5 - 1435 is -1430; the clock is behind the logon, so 1440 is added and 10 minutes are used.
  EXPECT_EQ(minutes_used(), 10);
  EXPECT_EQ(minutes_left(), 50);
  EXPECT_EQ(session.pcb_sys.minutes_left_field.get(), 50);
}

TEST_F(TimeAccountingTest, MinutesLeft_AddsEveryAdjustment) {
  logon(14, 0, 60);
  set_clock(14, 30);
  session.pcb_sys.conference_add = 5;
  session.pcb_sys.credit_minutes = -3;
  session.pcb_sys.day_adjust = 10;
  EXPECT_EQ(minutes_left(), 60 - 30 + 5 - 3 + 10);
}

TEST_F(TimeAccountingTest, EventAhead_CutsTheTime_WithOneNotice) {
  logon(1, 0, 120);
  set_clock(1, 0);
  event_at("02:00", 5);
  check_event(EventMode::start);
  // The event is at minute 120 and the clock at 60, so with the lead of 5 there are 55 minutes to
  // go against 120 left. The cut is booked as 55 - 120 = -65 in conference_add.
  EXPECT_EQ(session.pcb_sys.conference_add.get(), -65);
  EXPECT_EQ(minutes_left(), 55);
  EXPECT_EQ(session.pcb_sys.minutes_left_field.get(), 55);
  // The notice is shown before the cut is booked, so its first number is still the old 120.
  const std::string notice = "Time limit reduced from (120) because an event is scheduled in 55 minutes.";
  EXPECT_NE(shown().find(notice), std::string::npos);

  // Later cuts come without the notice again.
  session.pcb_sys.credit_minutes = 10;
  // The credit lifts the minutes left to 65, and the second cut takes conference_add to -75. The
  // notice is no longer pending, so this cut is silent.
  check_event(EventMode::start);
  EXPECT_EQ(minutes_left(), 55);
  const std::string all = shown();
  EXPECT_EQ(all.find(notice), all.rfind(notice));
}

TEST_F(TimeAccountingTest, SlidingEvent_WaitsForTheCaller) {
  logon(1, 0, 120);
  set_clock(1, 0);
  event_at("02:00", 5, true);
  check_event(EventMode::start);
  EXPECT_EQ(session.pcb_sys.conference_add.get(), 0);
  EXPECT_EQ(minutes_left(), 120);
  EXPECT_EQ(shown().find("Time limit reduced"), std::string::npos);
}

TEST_F(TimeAccountingTest, MinutesToEvent_ForTheNextDayAndWithoutEvent) {
  logon(23, 0, 120);
  set_clock(23, 0);
  EXPECT_EQ(minutes_to_event(), 9999);
  event_at("00:30", 5);
  // 00:30 lies before the logon at minute 1380, so it counts as 1470; 1470 - (1380 + 5) = 85.
  EXPECT_EQ(minutes_to_event(), 85);
  set_clock(0, 10, 16);  // past midnight, still the same call
  // The clock is now behind the logon as well and counts as 1450, which leaves 1470 - 1455 = 15.
  EXPECT_EQ(minutes_to_event(), 15);
  event_at("xx:30", 0);  // a part that is not a number counts 0
  EXPECT_EQ(minutes_to_event(), 20);
  // Taking the minutes at position 3 from a text shorter than that would throw, so part_of has to
  // test the length first.
  for (const char* cut : {"", "4", "04", "04:"}) {
    event_at(cut, 0);  // a short event time: the missing parts count 0
    EXPECT_NO_THROW(minutes_to_event()) << cut;
  }
}

TEST_F(TimeAccountingTest, EventReached_WhenItsOwnTimeHasCome) {
  logon(14, 0, 120);
  event_at("14:30", 5);
  set_clock(14, 29);
  // The lead is added back, so the event's own time counts and not the moment callers must be off.
  // At 14:29 that gives -4 + 5 = 1, not yet below 1; at 14:30 it gives 0.
  EXPECT_FALSE(check_event(EventMode::reached));
  set_clock(14, 30);
  EXPECT_TRUE(check_event(EventMode::reached));
  session.pcb_dat.event_active = false;
  EXPECT_FALSE(check_event(EventMode::reached));
}

TEST_F(TimeAccountingTest, CreditNearAnEvent_IsCutStraightBack) {
  logon(14, 0, 120);
  set_clock(14, 30);
  event_at("14:38", 5);
  check_event(EventMode::start);
  EXPECT_EQ(minutes_left(), 3);
  // The ten minutes stay in credit_minutes, but a positive credit runs the event check again,
  // which takes the same ten from conference_add (-87 becomes -97).
  adjust_time(600);
  EXPECT_EQ(session.pcb_sys.credit_minutes.get(), 10);
  EXPECT_EQ(minutes_left(), 3);
}

TEST_F(TimeAccountingTest, AdjustTime_TruncatesSecondsTowardZero) {
  struct Case {
    std::int32_t seconds;
    std::int16_t minutes;
  } cases[] = {{90, 1}, {-90, -1}, {59, 0}, {-59, 0}, {300, 5}, {-300, -5}, {-60, -1}};
  for (const auto& c : cases) {
    // adjust_time adds to what is there, so each case starts again from 0. -90 seconds must give
    // -1: rounding down would charge a second minute.
    session.pcb_sys.credit_minutes = 0;
    adjust_time(c.seconds);
    EXPECT_EQ(session.pcb_sys.credit_minutes.get(), c.minutes) << c.seconds;
  }
}

TEST_F(TimeAccountingTest, TimeLimit_DropsOnlyInModesDashAndN_OutsideChat) {
  struct Case {
    char mode;
    bool chat;
    bool dropped;
  } cases[] = {
      {'-', false, true}, {'N', false, true}, {'K', false, false}, {'G', false, false}, {'-', true, false},
  };
  for (const auto& c : cases) {
    logon(14, 0, 30);
    set_clock(14, 30);  // no minute left
    // check_time_limit sets this flag but does not clear it, so a drop in one case would carry
    // over into the next.
    session.aborting = false;
    session.mode_letter = c.mode;
    session.chat_active = c.chat;
    check_time_limit();
    EXPECT_EQ(session.aborting, c.dropped) << c.mode << (c.chat ? " in chat" : "");
  }
  EXPECT_NE(shown().find("Time Limit Exceeded!"), std::string::npos);
}

TEST_F(TimeAccountingTest, TimeLimit_WithMinutesLeft_KeepsTheCaller) {
  // One minute is left, the smallest number that keeps the caller; the check drops at 0 and below.
  logon(14, 0, 31);
  set_clock(14, 30);
  session.mode_letter = '-';
  check_time_limit();
  EXPECT_FALSE(session.aborting);
}

// The check runs at every line end; whatever moves between two checks, the
// clock or any figure the minutes come from, the next check sees it: the
// image gets the new minutes left, and the caller is dropped at the first
// check that finds none.
TEST_F(TimeAccountingTest, TimeLimit_SeesEveryChangeBetweenTwoChecks) {
  logon(14, 0, 40);
  set_clock(14, 30);
  // With another letter than '-' or 'N' the check stops before it calls minutes_left, and the
  // image would not be refreshed.
  session.mode_letter = '-';
  PcbSysRecord& sys = session.pcb_sys;
  // The changes add up: each expected figure includes the steps before it. At the last one, 5 -
  // 842 + 1440 = 603 minutes are used, and 45 - 603 - 4 + 3 - 2 = -561.
  struct Step {
    const char* what;
    std::function<void()> change;
    int left;
  } steps[] = {
      {"as it was", [] {}, 10},
      {"again", [] {}, 10},
      {"the clock's minute", [this] { set_clock(14, 33); }, 7},
      {"the clock's second only", [] { host_clock_advance_ms(20000); }, 7},
      {"the logon minute", [&sys] { sys.logon_minute = 14 * 60 + 2; }, 9},
      {"the time allowed", [&sys] { sys.time_allowed = 45; }, 14},
      {"the conference minutes", [&sys] { sys.conference_add = -4; }, 10},
      {"a credit", [&sys] { sys.credit_minutes = 3; }, 13},
      {"the day's adjustment", [&sys] { sys.day_adjust = -2; }, 11},
      {"the image's own figure", [&sys] { sys.minutes_left_field = 999; }, 11},
      {"past midnight", [this] { set_clock(0, 5, 16); }, -561},
  };
  for (const Step& step : steps) {
    step.change();
    session.aborting = false;
    check_time_limit();
    EXPECT_EQ(sys.minutes_left_field.get(), step.left) << step.what;
    EXPECT_EQ(session.aborting, step.left <= 0) << step.what;
  }
  // Time runs out at a minute's turn: the check in that minute drops the caller.
  logon(14, 0, 40);
  // The steps above left -4, 3 and -2 here; without zeroing them the 40 minutes would not end
  // exactly at 14:40.
  sys.conference_add = 0;
  sys.credit_minutes = 0;
  sys.day_adjust = 0;
  set_clock(14, 39);
  session.aborting = false;
  check_time_limit();
  EXPECT_FALSE(session.aborting);
  host_clock_advance_ms(60000);
  check_time_limit();
  EXPECT_TRUE(session.aborting);
  EXPECT_EQ(sys.minutes_left_field.get(), 0);
}

TEST_F(TimeAccountingTest, DisconnectWarnings_OncePerChange_SingularAtOne_NegativeAsZero) {
  logon(14, 0, 40);
  session.mode_letter = '-';
  // A warning needs a figure different from the last one seen and below 5. At 14:42 the -2 left
  // differs from the 0 before it, so the caller is warned again, with 0 shown for the negative
  // number.
  struct Step {
    int minute;           // the clock's minute after 14:00
    const char* warning;  // nullptr: none
  } steps[] = {
      {35, nullptr},                                                                              // 5 left
      {36, "(4) minutes! "}, {36, nullptr},                                                       // unchanged
      {37, "(3) minutes! "}, {39, "(1) minute! "}, {40, "(0) minutes! "}, {42, "(0) minutes! "},  // -2 left
  };
  std::size_t seen = 0;
  for (const auto& s : steps) {
    set_clock(14, s.minute);
    disconnect_warning();
    const std::string all = shown();
    // Only what this step added is searched; an earlier warning would otherwise satisfy a step
    // that showed none.
    const std::string fresh = all.substr(seen);
    seen = all.size();
    if (s.warning) {
      EXPECT_NE(fresh.find(std::string("Warning: Automatic disconnect in ") + s.warning), std::string::npos)
          << s.minute << ": " << fresh;
      EXPECT_NE(fresh.find('\a'), std::string::npos);
    } else {
      EXPECT_EQ(fresh.find("Warning"), std::string::npos) << s.minute;
    }
  }
}

TEST_F(TimeAccountingTest, DisconnectWarnings_NotInModeN) {
  logon(14, 0, 40);
  session.mode_letter = 'N';
  set_clock(14, 38);
  // Two minutes are left, which would warn in mode '-'. Mode N has the time limit without the
  // warnings before it.
  disconnect_warning();
  EXPECT_EQ(shown().find("Warning"), std::string::npos);
}

TEST_F(TimeAccountingTest, TimeStatus_WithAndWithoutTheMinutesUsed) {
  logon(14, 0, 60);
  set_clock(14, 30);
  minutes_left();
  show_time_status();
  show_time_status(false);
  // Compares the whole capture: neither call ends its line, so the second status follows directly
  // after the first one's trailing blank.
  EXPECT_EQ(shown(), "(30 used, 30 left) (30 left) ");
}

}  // namespace
}  // namespace door_test
