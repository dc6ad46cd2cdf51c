// For the game's whole-run tests: the USERS record and the PCBOARD.SYS image
// of a remote caller, as a board hands them to the door.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "door/pcboard_records.h"

struct TestCaller {
  std::string name = "JOHN DOE";
  std::string first = "JOHN";
  char graphics = 'Y';
  std::uint8_t security = 20;
  // Equal speeds: the hang-up does not wait for a modem's buffer.
  std::string speed = "14400";
};

inline std::string user_record_of(const TestCaller& c) {
  UserRecord user;
  std::memset(&user, 0, sizeof user);
  std::memset(user.unnamed0, ' ', 25);
  std::memcpy(user.unnamed0, c.name.data(), std::min<std::size_t>(c.name.size(), 25));
  user.city.put("SPRINGFIELD, IL");
  user.password.put("");
  user.data_phone.put("555-010-0001");
  user.home_phone.put("555-010-0002");
  user.last_date_on.put("911214");
  user.last_time_on.put("10:00");
  user.expert.put("N");
  user.security = c.security;
  user.times_on = 7;
  user.page_length = 23;
  user.comment1.put("");
  user.comment2.put("");
  user.expiry_date.put("000000");
  return std::string(reinterpret_cast<const char*>(&user), user_record_size);
}

inline std::string pcboard_sys_of(const TestCaller& c, int user_number) {
  PcbSysRecord sys;
  std::memset(&sys, ' ', pcb_sys_size);
  sys.display_on.put("-1");
  sys.printer_on.put(" 0");
  sys.page_bell_on.put(" 0");
  sys.caller_alarm_on.put("-1");
  sys.sysop_flag.put(" ");
  sys.error_corrected.put("-1");
  sys.graphics[0] = c.graphics;
  sys.dte_speed.put(c.speed);
  sys.connect_speed_field.put(c.speed);
  sys.user_number = static_cast<std::uint16_t>(user_number);
  sys.first_name_field.put(c.first);
  sys.logon_minute = 600;
  sys.day_adjust = 0;
  sys.logon_time.put("10:00");
  sys.time_allowed = 1440;  // time never runs out during a test, whatever the clock
  sys.download_k = 1024;
  sys.conference_add = 0;
  sys.credit_minutes = 0;
  sys.language_field.put("");
  sys.full_name_field.put(c.name);
  sys.minutes_left_field = 60;
  sys.last_conference = 0;
  return std::string(reinterpret_cast<const char*>(&sys), pcb_sys_size);
}
