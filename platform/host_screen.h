// The PC text screen: a model of 80 columns by the terminal's rows, a code-page-
// 437 character and an attribute byte per cell, a cursor, a window and the
// attribute that writes use, answered to the console as the video BIOS would;
// drawn on the sysop's terminal with curses when HVKCONSOLE allows one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int screen_columns = 80;
constexpr int screen_min_rows = 25;
// The tallest PC text mode; a taller terminal shows the rows below it blank.
constexpr int screen_max_rows = 60;

struct ScreenCell {
  std::uint8_t ch;
  std::uint8_t attr;
};

// Rows and columns counted from 1, absolute on the screen.
struct ScreenWindow {
  int left;
  int top;
  int right;
  int bottom;
};

// --- The device -----------------------------------------------------------

// Opens the screen once, by HVKCONSOLE: unset, the terminal on fd 0/1 when both
// are terminals and the caller is not on them (line_any_stdio: no port's line
// is or will be stdio, a drop-file run's hand-off included); "none", memory
// only; a device path, that terminal. A terminal that cannot be used is
// reported on standard error and the screen stays in memory. Later calls do
// nothing until a close.
void host_screen_open();
// Puts the terminal back as it was (normal screen, cursor, modes), then writes
// the model's last screen on it as plain lines, so the door's last words stay
// readable there. Runs by itself at exit; the model stays readable.
void host_screen_close();
bool host_screen_on_terminal();
// The sysop's terminal (-1 without one): where the DOS shell runs while the
// screen is suspended.
int host_screen_terminal_fd();
// Gives the terminal back for the sysop's DOS shell, and takes it again.
void host_screen_suspend();
void host_screen_resume();
// Draws the changes on the terminal now; or only when the last drawing is
// ~20 ms old, so a stream of writes costs one refresh per interval. The idle
// wait draws whatever is left.
void host_screen_flush();
void host_screen_flush_if_due();
// Restores the terminal with async-signal-safe calls only: for a crash
// handler that will not return through the normal exit.
void host_screen_emergency_restore();

// --- Video services -------------------------------------------------------

int host_video_rows();
// 3 for the colour text mode, 7 for monochrome (a terminal without colours).
std::uint8_t host_video_mode();
// The EGA information byte of the BIOS data area (0:0487h): bit 3 clear when
// an EGA or VGA is the active display.
std::uint8_t host_video_ega_info();
// Interrupt 10h, AX = 1130h: the character generator's rows minus one (DL).
std::uint8_t host_video_char_rows();
// The attribute of the cell under the cursor (interrupt 10h, AH = 08h).
std::uint8_t host_video_attribute_at_cursor();

// --- Text output ------------------------------------------------------------
// Writes behave as the PC console's teletype within the window: BEL beeps, BS
// steps left inside the row, LF goes down a row, CR to the window's left edge;
// every other byte is shown with its code-page-437 glyph. Moving below the
// window's bottom scrolls the window up one row.

// Sets the window (clipped to the screen) and puts the cursor at its top left.
void host_screen_set_window(int left, int top, int right, int bottom);
ScreenWindow host_screen_window();
std::uint8_t host_screen_attribute();
void host_screen_set_attribute(std::uint8_t attr);
void host_screen_write(std::string_view bytes);
// The bytes a write acts on rather than shows: BEL, BS, LF and CR.
constexpr bool host_screen_is_control(std::uint8_t b) { return b <= 13 && ((0x2580u >> b) & 1u) != 0; }
// A write that stops before the first ESC, for the ANSI interpreter: one
// scan finds the controls and the ESC together. Returns how many bytes it
// wrote (the ESC's position, or the size); with an ESC first it writes
// nothing and leaves the cursor alone.
std::size_t host_screen_write_to_escape(std::string_view bytes);
// One byte, as host_screen_write_to_escape of it: the line ends that a
// display hands over as texts of their own, a CR and then an LF.
void host_screen_write_byte(std::uint8_t b);
// Cursor within the window, from 1; a position outside it is ignored.
void host_screen_goto(int column, int row);
int host_screen_where_x();
int host_screen_where_y();
// Blanks the window in the current attribute; the cursor to its top left.
void host_screen_clear_window();
// Blanks from the cursor to the window's right edge; the cursor stays.
void host_screen_clear_eol();
// Sets the BIOS cursor anywhere, window or not, and hides it: the console's
// way of parking it below the screen.
void host_screen_park_cursor(int column, int row);

// Whether writes keep the screen's cells. A door without a terminal has
// nobody to show them to: it keeps only what its output reads back (the
// cursor, the window, the attribute, the bells), and writes, clears and
// scrolls leave the cells as they are. Kept again, the cells start blank.
// A fresh screen keeps them.
void host_screen_keep_cells(bool keep);
bool host_screen_keeps_cells();

// --- Reading the model (tests, status checks) --------------------------------

ScreenCell host_screen_cell(int column, int row);
// The 80 characters of a row.
std::string host_screen_row_text(int row);
int host_screen_cursor_column();
int host_screen_cursor_row();
bool host_screen_cursor_visible();
int host_screen_beep_count();

// A fresh screen of the given shape (blank, light grey on black, cursor home,
// window the whole screen), as a mode set would leave it.
struct ScreenShape {
  int rows = screen_min_rows;
  std::uint8_t video_mode = 3;
  bool ega_vga = true;
};
void host_screen_reset(const ScreenShape& shape);
