// The local screen and keyboard as the kit sees them: a PC text screen of 80
// columns split into the caller window (rows 1 to caller_rows) and the two
// status rows below it, written through the ANSI interpreter.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/ansi_interpreter.h"

// Last row of the caller window; the status lines are the two rows below it.
extern std::uint8_t caller_rows;
// False when PCB contains "/BIO" or OVCRT is set: the console then goes
// through the video BIOS and keeps the 25-row layout whatever the display.
extern bool direct_video;

// Sets direct_video and caller_rows, takes the interpreter's colours from the
// screen attribute and makes the window the whole screen. Runs at program
// start; running it again starts the console afresh.
void console_init();

// Writes a text to the local screen only, through the ANSI interpreter.
void local_write(std::string_view text);
void local_write_char(char c);
void local_write_blank();
// Left of the cursor: back to it on the same row; right of it: blanks up to
// it (never past the window's right edge).
void local_move_to_column(int column);

// The whole screen is rows 1 to caller_rows + 2. Setting a window puts the
// cursor at its top left.
void local_window_whole();
void local_window_caller();
// Cursor within the window, from 1; values below 1 become 1, a position
// outside the window is ignored.
void local_goto(int column, int row);
int local_cursor_column();
int local_cursor_row();
// The screen's row count as the console lays it out (caller_rows + 2).
int local_screen_rows();

void local_clear_window();
void local_clear_eol();

// The attribute that writes and clears use (the code @X00 remembers it).
std::uint8_t local_attribute();
void local_set_attribute(std::uint8_t attr);
void local_bright_white_on_black();
void local_black_on_light_grey();
void local_blinking_black_on_light_grey();
// A small stack, so a save inside a save is restored in order.
void local_save_attribute();
void local_restore_attribute();

// Puts the BIOS cursor at column 1, row caller_rows + 3, below the screen,
// which hides it.
void local_park_cursor();

// A key is waiting on the local keyboard (what the screen has changed is
// drawn first, at most every ~20 ms).
bool local_key_ready();
// Reads a key: an ordinary key as its byte, an extended key as 0 and then, on
// the next read, its scan code. Waits for a key; 0 at once when the console
// has no keyboard and nothing was pushed in.
std::uint8_t local_read_key();

// The sysop's DOS shell: the terminal is handed over and taken back.
void local_screen_suspend();
void local_screen_resume();
