// The sysop's function keys on the local keyboard: lock-out, disconnect, DOS
// shell, chat, node list, time, input from a file, the switches, macro texts.
#pragma once

#include <cstdint>

#include "foundation/text_file.h"

// Keys are being taken from a file instead of the keyboard (Alt-I).
extern bool input_file_active;
extern TextFile input_file;

// Reads the scan code that follows a 0 from the local keyboard and acts on it.
void sysop_key();
void sysop_command(std::uint8_t scan_code);
void dos_shell();
void input_from_file();
void lock_out();
