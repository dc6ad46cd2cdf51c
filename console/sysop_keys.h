// The sysop's function keys on the local keyboard: lock-out, disconnect, DOS
// shell, chat, node list, time, input from a file, the switches, macro texts.
// Everything they show for the sysop alone goes to the local screen only.
#pragma once

#include <cstdint>

#include "foundation/text_file.h"

// The sysop's keys' state, reset (the input file closed first) with
// sysop_keys_state = SysopKeysState{} (console_reset).
struct SysopKeysState {
  // Keys are being taken from a file instead of the keyboard (Alt-I); get_key
  // reads them and closes the file at its end.
  bool input_file_active = false;
  TextFile input_file;
};
extern SysopKeysState sysop_keys_state;

inline bool& input_file_active = sysop_keys_state.input_file_active;
inline TextFile& input_file = sysop_keys_state.input_file;

// Reads the scan code that follows a 0 from the local keyboard and acts on it.
void sysop_key();
// Resets the input-error count, acts on the key, then draws the page the key
// selects (Home help, PgUp areas, PgDn details, any other the caller page).
void sysop_command(std::uint8_t scan_code);
// Runs COMSPEC on the sysop's terminal and comes back to the start directory;
// a start directory that cannot be reached again is a run-time failure.
void dos_shell();
// Asks the sysop for a file to take keys from; with file input on, turns it off.
void input_from_file();
// Sets the caller's security to 0 and drops the caller; nothing in a LOCAL run.
void lock_out();
