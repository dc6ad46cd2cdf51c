// Turning what a terminal sends for a key press into the bytes a PC keyboard
// gives: an ordinary key as its code-page-437 byte, an extended key as 0 and
// its scan code. Escape sequences are looked up in a table (a built-in set for
// xterm, VT220, rxvt and the Linux console, plus the open terminal's terminfo).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// PC scan codes of the extended keys the kit and the sysop use.
enum : std::uint8_t {
  scan_f1 = 59,        // F1..F10 are 59..68
  scan_shift_f1 = 84,  // Shift-F1..F10 are 84..93
  scan_ctrl_f1 = 94,
  scan_alt_f1 = 104,
  scan_home = 71,
  scan_up = 72,
  scan_page_up = 73,
  scan_left = 75,
  scan_right = 77,
  scan_end = 79,
  scan_down = 80,
  scan_page_down = 81,
  scan_insert = 82,
  scan_delete = 83,
  scan_f11 = 133,
  scan_f12 = 134,
};

// The scan code of Alt with a letter or digit (either case), 0 for none.
std::uint8_t alt_scan_code(char c);

// Adds a sequence for an extended key, or changes what an existing one gives
// (the open terminal's terminfo has the last word). A sequence must begin
// with Esc and be at least two bytes long; others are ignored.
void add_terminal_key(std::string_view sequence, std::uint8_t scan_code);
// Back to the built-in table.
void reset_terminal_keys();

// Decodes the front of pending into PC key bytes appended to keys, and removes
// what it used. A sequence or UTF-8 character that more bytes could still
// complete stays in pending, unless timed_out says none will come: then a lone
// Esc is the Esc key (27), Esc and a letter is Alt and that letter, and an
// unfinished character is dropped. Bytes with no key (an unknown escape
// sequence, a NUL, a character without a code-page-437 form) are dropped.
void decode_terminal_keys(std::string& pending, bool timed_out, std::string& keys);
