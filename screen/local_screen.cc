/*
 * Lays a caller window and two status rows over the host text screen, and passes text, cursor
 * moves, colours and keys on to it. Text goes through the ANSI interpreter, while cursor, window
 * and attribute calls reach the host screen directly. The window sizes, row count and parking row
 * are all computed from caller_rows, so console_init settles that value before it sets the first
 * window.
 */
#include "screen/local_screen.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host_keyboard.h"
#include "platform/host_screen.h"
#include "screen/screen_reset.h"

std::uint8_t caller_rows = 23;
bool direct_video = true;

namespace {

constexpr std::uint8_t bright_white_on_black = 0x0F;
constexpr std::uint8_t black_on_light_grey = 0x70;
constexpr std::uint8_t blinking_black_on_light_grey = 0xF0;

constexpr int saved_attributes_depth = 8;
std::uint8_t saved_attributes[saved_attributes_depth];
int saved_count = 0;

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool env_contains(const char* name, const char* part) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strstr(v, part) != nullptr;
}

}  // namespace

void console_init() {
  host_screen_open();
  // The search for "/BIO" is case-sensitive and matches anywhere in the value; OVCRT counts only
  // when it is not empty.
  direct_video = !(env_contains("PCB", "/BIO") || env_set("OVCRT"));
  std::uint8_t attribute = host_video_attribute_at_cursor();
  // The host screen and the interpreter get the same attribute, so both start from the same
  // colours.
  host_screen_set_attribute(attribute);
  ansi_reset(attribute);
  caller_rows = 23;
  if (direct_video && (host_video_ega_info() & 0x08) == 0) {
    // The host value is one less than the row count: a 50-row screen gives 49, so caller_rows
    // becomes 48 and two rows remain for status.
    caller_rows = static_cast<std::uint8_t>(host_video_char_rows() - 1);
  }
  saved_count = 0;
  local_window_whole();
}

void local_write(std::string_view text) {
  ansi_write(text);
  host_screen_flush_if_due();
}

void local_write_char(char c) { local_write(std::string_view(&c, 1)); }

void local_write_blank() { local_write(" "); }

void local_move_to_column(int column) {
  if (column < 1) column = 1;
  int x = local_cursor_column();
  if (x > column) {
    host_screen_goto(column, local_cursor_row());
    return;
  }
  ScreenWindow w = host_screen_window();
  int last = w.right - w.left + 1;
  // Columns count from the window's left edge, so the limit is its width. From column 15 in an
  // 80-column window, a request for 200 becomes 80 and writes 65 blanks.
  if (column > last) column = last;
  if (column > x) local_write(std::string(static_cast<std::size_t>(column - x), ' '));
}

void local_window_whole() { host_screen_set_window(1, 1, screen_columns, caller_rows + 2); }

void local_window_caller() { host_screen_set_window(1, 1, screen_columns, caller_rows); }

void local_goto(int column, int row) { host_screen_goto(column < 1 ? 1 : column, row < 1 ? 1 : row); }

int local_cursor_column() { return host_screen_where_x(); }
int local_cursor_row() { return host_screen_where_y(); }
int local_screen_rows() { return caller_rows + 2; }

void local_clear_window() { host_screen_clear_window(); }
void local_clear_eol() { host_screen_clear_eol(); }

std::uint8_t local_attribute() { return host_screen_attribute(); }
void local_set_attribute(std::uint8_t attr) { host_screen_set_attribute(attr); }
void local_bright_white_on_black() { host_screen_set_attribute(bright_white_on_black); }
void local_black_on_light_grey() { host_screen_set_attribute(black_on_light_grey); }
void local_blinking_black_on_light_grey() { host_screen_set_attribute(blinking_black_on_light_grey); }

void local_save_attribute() {
  // Past the depth the oldest save gives way: the newest saves matter most.
  if (saved_count == saved_attributes_depth) {
    for (int i = 1; i < saved_attributes_depth; ++i) saved_attributes[i - 1] = saved_attributes[i];
    --saved_count;
  }
  saved_attributes[saved_count++] = host_screen_attribute();
}

void local_restore_attribute() {
  if (saved_count > 0) host_screen_set_attribute(saved_attributes[--saved_count]);
}

void local_park_cursor() { host_screen_park_cursor(1, caller_rows + 3); }

bool local_key_ready() {
  host_screen_flush_if_due();
  return host_keyboard_ready();
}

std::uint8_t local_read_key() {
  // The read may wait, so everything pending is drawn first, whether or not a flush is due.
  host_screen_flush();
  return host_keyboard_read();
}

void local_screen_suspend() { host_screen_suspend(); }
void local_screen_resume() { host_screen_resume(); }

void screen_reset() {
  caller_rows = 23;
  direct_video = true;
  saved_count = 0;
  ansi_reset(0x07);
}
