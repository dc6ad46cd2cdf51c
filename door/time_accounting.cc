// The caller's time. Minutes are minutes of the day; a call or an event past
// midnight counts 1440 more. The guards matter: the messages shown here lead
// back into the key reader, which calls check_time_limit again.
#include "door/time_accounting.h"

#include <string>

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output.h"
#include "door/caller_log.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "foundation/text_helpers.h"

namespace {

// Time accounting's state, reset with time_state = TimeState{}.
struct TimeState {
  bool event_notice_pending = true;
  std::int16_t last_warned_minutes = 99;
  bool limit_guard = false;  // re-entry guards
  bool credit_guard = false;
};
TimeState time_state;

bool& event_notice_pending = time_state.event_notice_pending;
std::int16_t& last_warned_minutes = time_state.last_warned_minutes;
bool& limit_guard = time_state.limit_guard;
bool& credit_guard = time_state.credit_guard;

// Clears a re-entry guard on every way out of the guarded call.
struct GuardScope {
  bool& flag;
  explicit GuardScope(bool& f) : flag(f) { flag = true; }
  ~GuardScope() { flag = false; }
};

std::int16_t part_of(std::string_view text, std::size_t at) {
  std::int16_t value = 0;
  if (at >= text.size()) return 0;  // a short event time: the part counts 0
  if (!whole_number(text.substr(at, 2), value)) value = 0;
  return value;
}

}  // namespace

std::int16_t minutes_used() {
  const int now = minutes_since_midnight();
  const int logon = session.pcb_sys.logon_minute.get();
  int used = now - logon;
  if (now < logon) used += 1440;
  return static_cast<std::int16_t>(used);
}

std::int16_t minutes_left() {
  const PcbSysRecord& sys = session.pcb_sys;
  const auto left = static_cast<std::int16_t>(sys.time_allowed.get() - minutes_used() + sys.conference_add.get() +
                                              sys.credit_minutes.get() + sys.day_adjust.get());
  session.pcb_sys.minutes_left_field = left;
  return left;
}

std::int16_t minutes_to_event() {
  const PcbDatConfig& dat = session.pcb_dat;
  if (!dat.event_active) return 9999;
  const std::string_view time = dat.event_time.view();
  const int logon = session.pcb_sys.logon_minute.get();
  int event = 60 * part_of(time, 0) + part_of(time, 3);
  if (event < logon) event += 1440;
  int now = minutes_since_midnight();
  if (now < logon) now += 1440;
  return static_cast<std::int16_t>(event - (now + dat.event_lead));
}

bool check_event(EventMode mode) {
  const PcbDatConfig& dat = session.pcb_dat;
  if (!dat.event_active) return false;
  if (!dat.event_slide && minutes_to_event() < minutes_left()) {
    if (event_notice_pending) {
      // The lead time may have begun already: the event is then due now, not
      // in 65,534 minutes (the macro's number is unsigned).
      const std::int16_t minutes = minutes_to_event();
      macro_arg5 = static_cast<std::uint16_t>(minutes < 0 ? 0 : minutes);
      display_line("$WHITE$Time limit reduced from ($TIME$) because an event is scheduled in $5W$ minutes.");
      event_notice_pending = false;
    }
    PcbSysRecord& sys = session.pcb_sys;
    sys.conference_add = sys.conference_add.get() + minutes_to_event() - sys.minutes_left_field.get();
  }
  if (mode == EventMode::start) {
    minutes_left();
    return false;
  }
  return minutes_to_event() + dat.event_lead < 1;
}

void check_time_limit() {
  if (limit_guard) return;
  GuardScope guard(limit_guard);
  const char m = session.mode_letter;
  if ((m == '-' || m == 'N') && !session.chat_active && minutes_left() <= 0 && !session.aborting) {
    session.aborting = true;
    new_line();
    log_line("Time Limit Exceeded!", true);
  }
}

void adjust_time(std::int32_t seconds) {
  if (credit_guard) return;
  GuardScope guard(credit_guard);
  const std::int32_t minutes = seconds / 60;
  PcbSysRecord& sys = session.pcb_sys;
  sys.credit_minutes = static_cast<std::int16_t>(sys.credit_minutes.get() + minutes);
  if (minutes > 0) check_event(EventMode::start);
}

void show_time_status(bool with_used) {
  if (with_used) display_text("$YELLOW$($GREEN$@TIMEUSED@ used, $RED$@TIMELEFT@ left$YELLOW$) ");
  else display_text("$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ");
}

void disconnect_warning() {
  const std::int16_t m = minutes_left();
  if (m == last_warned_minutes || session.mode_letter != '-') return;
  last_warned_minutes = m;
  if (m >= 5) return;
  erase_prompt(0);
  macro_arg5 = static_cast<std::uint16_t>(m < 0 ? 0 : m);
  display_text("$RED$Warning: Automatic disconnect in ($5W$) minute");
  display_raw_line(m == 1 ? "! " : "s! ");
  beep();
  request_redisplay();
}

void reset_time_accounting() { time_state = TimeState{}; }
