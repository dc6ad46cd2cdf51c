// SessionState: the kit's global state of one door run, with its images of
// PCBOARD.SYS, the caller's USERS record and PCBOARD.DAT. Its defaults are
// those of its declaration, but for PCBOARD.SYS's image, which a run starts
// blank (session_reset); door_init
// then takes the environment and the arguments; everything above reads and
// writes it directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "door/pcboard_records.h"
#include "foundation/text.h"

struct TextFile;

constexpr std::string_view kit_version_text = "3.40 of 04-01-91";

// PCBOARD.SYS before one is read: blanks, the display on, a local caller at
// 19200.
inline PcbSysRecord blank_pcb_sys() {
  PcbSysRecord sys{};
  std::memset(sys.bytes(), ' ', pcb_sys_size);
  sys.display_on.put("-1");
  sys.connect_speed_field.put("Local");
  sys.dte_speed.put("19200");
  return sys;
}

struct SessionState {
  Text<20> door_name;
  Text<37> kit_version = kit_version_text;
  char mode_letter = '-';
  bool nonstop_run = false;
  bool local_run = false;
  bool local_mode = true;  // the caller sits at the local console
  bool graphics_mode = false;
  bool aborting = false;  // the caller is being dropped; never cleared
  bool event_ran = false;
  bool chat_active = false;
  bool logged_off = false;
  Text<8> connect_speed;
  Text<30> full_name;
  Text<20> first_name;
  Text<4> language;
  std::int16_t security_level = 0;
  std::int16_t conference = 0;  // always 0: no conference table
  Text<50> config_file;
  // Host paths, whole: a board's directories may be as long as the host allows.
  PathText system_dir;
  PathText start_dir;
  PathText door_bat_file;
  PathText pcboard_sys_file;
  Text<50> comspec;
  Text<50> capture_name;
  bool capture_open = false;
  Text<255> command_line;        // the caller's last line, upper-cased
  Text<255> param;               // its current word
  std::int16_t param_value = 0;  // that word's digits as a number
  // All zeros here, for the tests that build a caller of their own; a run
  // starts from blank_pcb_sys() (session_reset).
  PcbSysRecord pcb_sys{};
  UserRecord user_record{};
  PcbDatConfig pcb_dat{};
};

extern SessionState session;
