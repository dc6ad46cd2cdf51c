// SessionState: the kit's global state of one door run, with its images of
// PCBOARD.SYS, the caller's USERS record and PCBOARD.DAT. door_init gives it its
// defaults; everything above reads and writes it directly.
#pragma once

#include <cstdint>

#include "door/pcboard_records.h"
#include "foundation/text.h"

struct TextFile;

struct SessionState {
  Text<20> door_name;
  Text<37> kit_version;
  char mode_letter = '-';
  bool nonstop_run = false;
  bool local_run = false;
  bool local_mode = true;          // the caller sits at the local console
  bool graphics_mode = false;
  bool aborting = false;           // the caller is being dropped; never cleared
  bool event_ran = false;
  bool chat_active = false;
  bool logged_off = false;
  Text<8> connect_speed;
  Text<30> full_name;
  Text<20> first_name;
  Text<4> language;
  std::int16_t security_level = 0;
  std::int16_t conference = 0;     // always 0: no conference table
  Text<50> config_file;
  // Host paths, whole: a board's directories may be as long as the host allows.
  PathText system_dir;
  PathText start_dir;
  PathText door_bat_file;
  PathText pcboard_sys_file;
  Text<50> comspec;
  Text<50> capture_name;
  bool capture_open = false;
  Text<255> command_line;          // the caller's last line, upper-cased
  Text<255> param;                 // its current word
  std::int16_t param_value = 0;    // that word's digits as a number
  PcbSysRecord pcb_sys{};
  UserRecord user_record{};
  PcbDatConfig pcb_dat{};
};

extern SessionState session;
