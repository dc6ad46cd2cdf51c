#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/host_screen.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_scan.h"
#include "platform/cp437_glyphs.h"
#include "platform/host_keyboard.h"
#include "platform/host_line.h"
#include "platform/host_wait.h"
#include "platform/terminal_keys.h"

// term.h defines macros named after every terminal capability (columns,
// lines, ...); none of them is wanted below.
#undef columns
#undef lines

namespace {

constexpr int flush_interval_ms = 20;
// Several bells in one drawing sound as two at most.
constexpr int max_beeps_per_flush = 2;

// --- The model -------------------------------------------------------------

// Writes put four cells into one 64-bit word: a cell is its two bytes.
static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, attr) == 1);

struct Model {
  int rows = screen_min_rows;
  std::uint8_t video_mode = 3;
  bool ega_vga = true;
  std::vector<ScreenCell> cells = std::vector<ScreenCell>(screen_columns * screen_min_rows, {' ', 0x07});
  // Where each screen row's cells are stored: scrolling a window of whole rows
  // turns this table instead of moving the cells.
  std::uint8_t row_of[screen_max_rows] = {};
  int cursor_column = 1;
  int cursor_row = 1;
  bool parked = false;
  ScreenWindow window{1, 1, screen_columns, screen_min_rows};
  std::uint8_t attribute = 0x07;
  int beeps = 0;
  // False without a terminal: only the cursor, window, attribute and bells
  // are kept (host_screen_keep_cells).
  bool cells_kept = true;
};

Model model;

// --- The terminal ----------------------------------------------------------

struct Terminal {
  bool open_tried = false;
  bool active = false;
  bool suspended = false;
  bool colour = false;
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  int out_fd = -1;
  termios saved{};
  bool saved_ok = false;
  char restore_bytes[256] = {};
  std::size_t restore_length = 0;
  // Bit r - 1 for screen row r: rows changed since the last drawing. Marked
  // whether or not a terminal is open (a bit costs less than the test); the
  // opening marks every row anyway.
  std::uint64_t dirty_rows = 0;
  bool cursor_dirty = true;
  bool cursor_shown = true;
  int pending_beeps = 0;
  long long last_flush_ms = 0;
};

Terminal tty;
volatile sig_atomic_t window_resized = 0;
bool exit_handler_added = false;

// Only the drawing interval is timed by it, which the coarse clock (a few
// milliseconds of resolution, but no hardware read) measures well enough:
// it is read at every write to the screen.
long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

ScreenCell& cell_at(int column, int row) {
  return model.cells[static_cast<std::size_t>(model.row_of[row - 1] * screen_columns + (column - 1))];
}

static_assert(screen_max_rows <= 64, "a row's dirty mark is a bit of one word");

// The rows top..bottom (within 1..model.rows) as bits.
std::uint64_t row_bits(int top, int bottom) {
  if (top > bottom) return 0;
  const std::uint64_t through_bottom = bottom >= 64 ? ~0ull : (1ull << bottom) - 1;
  return through_bottom & ~((1ull << (top - 1)) - 1);
}

void mark_row(int row) { tty.dirty_rows |= 1ull << (row - 1); }

void mark_rows(int top, int bottom) { tty.dirty_rows |= row_bits(top, bottom); }

void mark_all() {
  tty.dirty_rows = row_bits(1, model.rows);
  tty.cursor_dirty = true;
}

void cursor_changed() { tty.cursor_dirty = true; }

constexpr std::uint8_t escape = 0x1B;

// Sixteen bytes as one value: g++ and clang turn the operations below into
// single vector instructions where the processor has them.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

Bytes16 splat16(std::uint8_t b) { return Bytes16{} + b; }

// Sixteen glyphs with the attribute between them: sixteen cells.
void put_sixteen(ScreenCell* cells, Bytes16 glyphs, Bytes16 attrs) {
  const Bytes16 low = __builtin_shufflevector(glyphs, attrs, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const Bytes16 high =
      __builtin_shufflevector(glyphs, attrs, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  static_assert(sizeof low == 8 * sizeof(ScreenCell));
  std::memcpy(cells, &low, sizeof low);
  std::memcpy(cells + 8, &high, sizeof high);
}

// A bit for each byte of v below limit, bit k for byte k: on x86-64 one
// instruction gathers the sixteen comparisons (SSE2, which every such
// processor has); elsewhere they are gathered one by one.
std::uint32_t below_bits(Bytes16 v, Bytes16 limit) {
  const auto below = v < limit;
#if defined(__SSE2__)
  using Chars16 = char __attribute__((vector_size(16)));
  return static_cast<std::uint32_t>(__builtin_ia32_pmovmskb128(std::bit_cast<Chars16>(below)));
#else
  std::uint32_t bits = 0;
  for (int k = 0; k < 16; ++k) bits |= static_cast<std::uint32_t>(below[k] & 1) << k;
  return bits;
#endif
}

// The high bit of each byte of w that is below limit, and of no other:
// seven bits of each byte are added to, so no carry runs between bytes.
constexpr std::uint64_t exactly_below(std::uint64_t w, std::uint8_t limit) {
  return ~(((w & 0x7F7F7F7F7F7F7F7Full) + byte_scan::ones * (0x80 - limit)) | w) & byte_scan::highs;
}

std::size_t first_flagged(std::uint64_t flags) { return static_cast<std::size_t>(std::countr_zero(flags)) / 8; }

std::uint32_t load_four(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Eight glyphs with the attribute between them, as one block of sixteen
// bytes.
void put_eight_wide(ScreenCell* cells, const std::uint8_t* bytes, Bytes16 attrs) {
  Bytes16 glyphs{};
  std::memcpy(&glyphs, bytes, 8);
  const Bytes16 both = __builtin_shufflevector(glyphs, attrs, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  std::memcpy(cells, &both, sizeof both);
}

// Four glyphs the same way: eight bytes of the block.
void put_four_wide(ScreenCell* cells, const std::uint8_t* bytes, Bytes16 attrs) {
  Bytes16 glyphs{};
  std::memcpy(&glyphs, bytes, 4);
  const Bytes16 both = __builtin_shufflevector(glyphs, attrs, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  std::memcpy(cells, &both, 4 * sizeof(ScreenCell));
}

// Glyphs into cells, none of them a stop: sixteen at a time, the last few
// as the sixteen (or eight, or four) that end with them, whose cells written
// twice get the same glyph and attribute both times.
void put_glyphs(ScreenCell* cells, const std::uint8_t* bytes, std::size_t count, std::uint8_t attr) {
  const Bytes16 attrs = splat16(attr);
  if (count >= 16) {
    Bytes16 v;
    std::size_t n = 0;
    for (; n + 16 <= count; n += 16) {
      std::memcpy(&v, bytes + n, sizeof v);
      put_sixteen(cells + n, v, attrs);
    }
    if (n < count) {
      std::memcpy(&v, bytes + count - 16, sizeof v);
      put_sixteen(cells + count - 16, v, attrs);
    }
  } else if (count >= 8) {
    put_eight_wide(cells, bytes, attrs);
    put_eight_wide(cells + count - 8, bytes + count - 8, attrs);
  } else if (count >= 4) {
    put_four_wide(cells, bytes, attrs);
    put_four_wide(cells + count - 4, bytes + count - 4, attrs);
  } else {
    for (std::size_t n = 0; n < count; ++n) cells[n] = {bytes[n], attr};
  }
}

// The first of the flagged bytes (high bits of a word read from bytes) that
// stops a run, or 8 when none does: most bytes below the limit are stops,
// the rest are glyphs that let the search go on.
template <class Stops>
std::size_t first_stop_flagged(const std::uint8_t* bytes, std::uint64_t flags, Stops stops) {
  for (; flags != 0; flags &= flags - 1) {
    const std::size_t at = first_flagged(flags);
    if (stops(bytes[at])) return at;
  }
  return 8;
}

// Where the first byte that stops a run stands among count bytes, count when
// none does (stops(b) is true only for bytes below stop_limit). Sixteen bytes
// are looked at together, the last few as the sixteen that end the bytes
// (those already looked at left out); fewer than sixteen as two words, or
// one by one. Finding the stop first lets the glyphs before it go to the
// cells in blocks with nothing to test.
template <class Stops>
std::size_t first_stop(const std::uint8_t* bytes, std::size_t count, std::uint8_t stop_limit, Stops stops) {
  std::size_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (count >= 16) {
      const Bytes16 limit = splat16(stop_limit);
      Bytes16 v;
      for (;; n += 16) {
        std::uint32_t seen_mask = ~0u;
        if (n + 16 > count) {
          if (n == count) return count;
          seen_mask = ~0u << (n - (count - 16));
          n = count - 16;
        }
        std::memcpy(&v, bytes + n, sizeof v);
        // Most bytes below the limit are stops; the rest are glyphs that let
        // the search go on.
        for (std::uint32_t bits = below_bits(v, limit) & seen_mask; bits != 0; bits &= bits - 1) {
          const std::size_t at = n + static_cast<std::size_t>(std::countr_zero(bits));
          if (stops(bytes[at])) return at;
        }
        if (seen_mask != ~0u) return count;
      }
    }
    if (count >= 8) {
      const std::size_t at = first_stop_flagged(bytes, exactly_below(byte_scan::load_word(bytes), stop_limit), stops);
      if (at < 8) return at;
      const std::size_t seen = 16 - count;  // of the last eight, 1..8 looked at
      const std::uint64_t last = exactly_below(byte_scan::load_word(bytes + count - 8), stop_limit);
      const std::size_t at2 =
          first_stop_flagged(bytes + count - 8, seen == 8 ? 0 : last & (~0ull << (8 * seen)), stops);
      return at2 < 8 ? count - 8 + at2 : count;
    }
    if (count >= 4) {
      const std::uint64_t both = load_four(bytes) | std::uint64_t{load_four(bytes + count - 4)} << 32;
      const std::uint64_t flags = exactly_below(both, stop_limit);
      if (flags == 0) return count;
    }
  }
  for (; n < count; ++n)
    if (stops(bytes[n])) return n;
  return count;
}

// A whole row of blanks, four cells to a word (which the compiler widens).
void blank_row(ScreenCell* cells, std::uint8_t attr) {
  static_assert(screen_columns % 4 == 0);
  const std::uint64_t blanks = 0x0020002000200020ull | 0x0100010001000100ull * attr;
  for (int c = 0; c < screen_columns; c += 4) std::memcpy(cells + c, &blanks, sizeof blanks);
}

void fill(int left, int top, int right, int bottom, std::uint8_t attr) {
  if (!model.cells_kept) return;
  // Four blank cells to a word.
  static_assert(screen_columns % 4 == 0);
  ScreenCell four[4];
  for (ScreenCell& cell : four) cell = {' ', attr};
  std::uint64_t blanks;
  static_assert(sizeof four == sizeof blanks);
  std::memcpy(&blanks, four, sizeof blanks);
  const int width = right - left + 1;
  for (int r = top; r <= bottom; ++r) {
    ScreenCell* cells = &cell_at(left, r);
    int c = 0;
    if (width == screen_columns) {
      blank_row(cells, attr);
      continue;
    }
    for (; c + 4 <= width; c += 4) std::memcpy(cells + c, &blanks, sizeof blanks);
    for (; c < width; ++c) cells[c] = four[0];
  }
  mark_rows(top, bottom);
}

void scroll_window_up() {
  if (!model.cells_kept) return;
  const ScreenWindow& w = model.window;
  if (w.left == 1 && w.right == screen_columns) {
    // Whole rows: the top row's storage becomes the new bottom row.
    std::uint8_t* rows = model.row_of;
    const std::uint8_t top_storage = rows[w.top - 1];
    std::memmove(rows + w.top - 1, rows + w.top, static_cast<std::size_t>(w.bottom - w.top));
    rows[w.bottom - 1] = top_storage;
    blank_row(&model.cells[static_cast<std::size_t>(top_storage * screen_columns)], model.attribute);
    mark_rows(w.top, w.bottom);
    return;
  }
  const std::size_t width = static_cast<std::size_t>(w.right - w.left + 1);
  for (int r = w.top; r < w.bottom; ++r)
    std::memcpy(&cell_at(w.left, r), &cell_at(w.left, r + 1), width * sizeof(ScreenCell));
  mark_rows(w.top, w.bottom - 1);
  fill(w.left, w.bottom, w.right, w.bottom, model.attribute);
}

// A parked cursor comes back to its nearest cell inside the window before
// anything is written. Only parking takes the cursor outside the window:
// every other move keeps it inside, and a new window takes it to its corner.
void cursor_into_window() {
  if (!model.parked) return;
  const ScreenWindow& w = model.window;
  if (model.cursor_column < w.left) model.cursor_column = w.left;
  if (model.cursor_column > w.right) model.cursor_column = w.right;
  if (model.cursor_row < w.top) model.cursor_row = w.top;
  if (model.cursor_row > w.bottom) model.cursor_row = w.bottom;
  model.parked = false;
}

void line_feed() {
  if (model.cursor_row >= model.window.bottom) scroll_window_up();
  else ++model.cursor_row;
}

void put_control(std::uint8_t b) {
  const ScreenWindow& w = model.window;
  switch (b) {
    case 7:
      ++model.beeps;
      if (tty.active) ++tty.pending_beeps;
      return;
    case 8:
      if (model.cursor_column > w.left) --model.cursor_column;
      return;
    case 10: line_feed(); return;
    case 13: model.cursor_column = w.left; return;
    default: return;
  }
}

// Glyphs from the cursor, none of them a stop: what is left of the cursor's
// row within the window, then the next row, scrolling at the window's
// bottom. Without cells only the cursor moves.
void put_glyphs_from_cursor(const std::uint8_t* bytes, std::size_t count) {
  const ScreenWindow& w = model.window;
  while (count > 0) {
    const std::size_t room = static_cast<std::size_t>(w.right - model.cursor_column + 1);
    const std::size_t n = count < room ? count : room;
    if (model.cells_kept) {
      put_glyphs(&cell_at(model.cursor_column, model.cursor_row), bytes, n, model.attribute);
      mark_row(model.cursor_row);
    }
    if (n == room) {
      model.cursor_column = w.left;
      line_feed();
    } else {
      model.cursor_column += static_cast<int>(n);
    }
    bytes += n;
    count -= n;
  }
}

// Bytes as the teletype writes them, from the cursor: the glyphs up to the
// next stop together, controls as they come. With stop_at_escape it stops
// before the first ESC; returns how many bytes it took. Nothing is touched,
// the cursor not even brought into the window, when the first byte is that
// ESC.
template <bool stop_at_escape>
std::size_t write_teletype(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0 || (stop_at_escape && bytes[0] == escape)) return 0;
  constexpr std::uint8_t stop_limit = stop_at_escape ? escape + 1 : 14;
  // The controls, and ESC when it stops the write, as bits of one word.
  constexpr std::uint32_t stop_bits = 0x2580u | (stop_at_escape ? 1u << escape : 0u);
  auto stops = [](std::uint8_t b) { return b < stop_limit && ((stop_bits >> b) & 1u) != 0; };
  cursor_into_window();
  std::size_t i = 0;
  while (i < count) {
    const std::size_t stop = i + first_stop(bytes + i, count - i, stop_limit, stops);
    put_glyphs_from_cursor(bytes + i, stop - i);
    i = stop;
    if (i == count || (stop_at_escape && bytes[i] == escape)) break;
    put_control(bytes[i]);
    ++i;
  }
  cursor_changed();
  return i;
}

// --- Drawing -----------------------------------------------------------------

// PC colour numbers (blue 1, green 2, cyan 3, red 4, ...) as curses colours.
constexpr short curses_colour_of_pc[8] = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

// Pair 0 is white on black (assume_default_colors), so the 64 combinations
// fit the 64 pairs an eight-colour terminal has.
short pair_of(int pc_foreground, int pc_background) {
  return static_cast<short>((curses_colour_of_pc[pc_foreground] ^ 7) + 8 * curses_colour_of_pc[pc_background]);
}

void init_colour_pairs() {
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 8; ++fg) {
      short p = pair_of(fg, bg);
      if (p != 0) init_pair(p, curses_colour_of_pc[fg], curses_colour_of_pc[bg]);
    }
}

void draw_cell(int row, int column, ScreenCell cell) {
  wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyphs[cell.ch]), 0};
  attr_t a = A_NORMAL;
  short pair = 0;
  int fg = cell.attr & 7;
  int bg = (cell.attr >> 4) & 7;
  if (tty.colour) {
    pair = pair_of(fg, bg);
  } else if (bg == 7 && fg == 0) {
    a |= A_REVERSE;  // the monochrome adapter's inverse
  } else if (fg == 0 && bg == 0) {
    glyph[0] = L' ';  // black on black: nothing shows
  } else if (fg == 1 && bg == 0) {
    a |= A_UNDERLINE;
  }
  if (cell.attr & 0x08) a |= A_BOLD;
  if (cell.attr & 0x80) a |= A_BLINK;
  cchar_t cc;
  setcchar(&cc, glyph, a, pair, nullptr);
  mvwadd_wch(stdscr, row - 1, column - 1, &cc);
}

void take_new_size() {
  window_resized = 0;
  winsize ws{};
  if (ioctl(tty.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resize_term(ws.ws_row, ws.ws_col);
  werase(stdscr);
  clearok(curscr, TRUE);
  mark_all();
}

void draw() {
  if (!tty.active || tty.suspended) return;
  if (window_resized) take_new_size();
  int shown_rows = model.rows < LINES ? model.rows : LINES;
  int shown_columns = screen_columns < COLS ? screen_columns : COLS;
  bool any = tty.cursor_dirty || tty.pending_beeps > 0;
  for (int r = 1; r <= shown_rows; ++r) {
    if ((tty.dirty_rows >> (r - 1) & 1) == 0) continue;
    any = true;
    for (int c = 1; c <= shown_columns; ++c) draw_cell(r, c, cell_at(c, r));
  }
  tty.dirty_rows = 0;
  if (!any) return;
  bool show = !model.parked && model.cursor_row <= shown_rows && model.cursor_column <= shown_columns;
  if (show) wmove(stdscr, model.cursor_row - 1, model.cursor_column - 1);
  if (show != tty.cursor_shown) {
    curs_set(show ? 1 : 0);
    tty.cursor_shown = show;
  }
  tty.cursor_dirty = false;
  wnoutrefresh(stdscr);
  doupdate();
  for (int i = 0; i < tty.pending_beeps && i < max_beeps_per_flush; ++i) beep();
  tty.pending_beeps = 0;
  tty.last_flush_ms = now_ms();
}

void screen_hook() { draw(); }

// --- Terminal set-up and restore -------------------------------------------

void on_window_change(int) { window_resized = 1; }

void on_crash(int sig) {
  host_screen_emergency_restore();
  signal(sig, SIG_DFL);
  raise(sig);
}

void catch_if_default(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void append_restore(const char* capability) {
  char* s = tigetstr(const_cast<char*>(capability));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  std::size_t n = std::strlen(s);
  if (tty.restore_length + n >= sizeof tty.restore_bytes) return;
  std::memcpy(tty.restore_bytes + tty.restore_length, s, n);
  tty.restore_length += n;
}

const char* terminfo_string(const char* capability) {
  char* s = tigetstr(const_cast<char*>(capability));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

// The open terminal's own key sequences join the decoder's table. Which keys
// Shift-F1..F10 are depends on how the terminal numbers its function keys:
// xterm's kind sends F13..F22 with a Shift modifier, the VT220's kind (the
// Linux console, rxvt) sends F11..F20.
void add_terminfo_keys() {
  const struct {
    const char* capability;
    std::uint8_t scan;
  } named[] = {
      {"khome", scan_home},   {"kend", scan_end},     {"kcuu1", scan_up},    {"kcud1", scan_down},
      {"kcub1", scan_left},   {"kcuf1", scan_right},  {"kpp", scan_page_up}, {"knp", scan_page_down},
      {"kich1", scan_insert}, {"kdch1", scan_delete},
  };
  for (const auto& k : named)
    if (const char* s = terminfo_string(k.capability)) add_terminal_key(s, k.scan);
  char name[8];
  for (int f = 1; f <= 10; ++f) {
    std::snprintf(name, sizeof name, "kf%d", f);
    if (const char* s = terminfo_string(name)) add_terminal_key(s, static_cast<std::uint8_t>(scan_f1 + f - 1));
  }
  const char* kf13 = terminfo_string("kf13");
  bool xterm_numbering = kf13 == nullptr || std::strchr(kf13, ';') != nullptr;
  int first_shifted = xterm_numbering ? 13 : 11;
  for (int f = 1; f <= 10; ++f) {
    std::snprintf(name, sizeof name, "kf%d", first_shifted + f - 1);
    if (const char* s = terminfo_string(name)) add_terminal_key(s, static_cast<std::uint8_t>(scan_shift_f1 + f - 1));
  }
  if (xterm_numbering) {
    if (const char* s = terminfo_string("kf11")) add_terminal_key(s, scan_f11);
    if (const char* s = terminfo_string("kf12")) add_terminal_key(s, scan_f12);
  }
}

// ncursesw draws the glyphs only in a UTF-8 character set; the sysop's
// terminal shows Unicode, so a C locale falls back to C.UTF-8. Only LC_CTYPE
// changes: numbers and dates keep their C forms.
void choose_utf8_ctype() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool line_is_stdio() { return line_any_stdio(); }

void exit_handler() { host_screen_close(); }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The model's rows from the first that shows anything to the last, as plain
// UTF-8 lines without their trailing blanks. Written on the terminal's normal
// screen once the alternate screen is gone and the terminal's own modes are
// back (a line ends as the shell's lines do), they keep the door's last words
// readable there. A cell in its background's colour shows nothing, as on the PC.
std::string last_screen_text() {
  std::string text;
  std::size_t shown = 0;  // text's length up to the last row that shows anything
  for (int r = 1; r <= model.rows; ++r) {
    std::string line;
    std::size_t visible = 0;
    for (int c = 1; c <= screen_columns; ++c) {
      const ScreenCell cell = cell_at(c, r);
      const bool hidden = (cell.attr & 0x0F) == ((cell.attr >> 4) & 0x07);
      const char32_t glyph = hidden ? U' ' : cp437_glyphs[cell.ch];
      append_utf8(line, glyph);
      if (glyph != U' ') visible = line.size();
    }
    line.resize(visible);
    if (text.empty() && line.empty()) continue;
    text += line;
    if (!line.empty()) shown = text.size();
    text += '\n';
  }
  text.resize(shown);
  if (shown > 0) text += '\n';
  return text;
}

void reshape(const ScreenShape& shape) {
  int rows = shape.rows < screen_min_rows ? screen_min_rows : shape.rows;
  if (rows > screen_max_rows) rows = screen_max_rows;
  model.rows = rows;
  model.video_mode = shape.video_mode;
  model.ega_vga = shape.ega_vga;
  model.cells.assign(static_cast<std::size_t>(screen_columns * rows), {' ', 0x07});
  for (int r = 0; r < screen_max_rows; ++r) model.row_of[r] = static_cast<std::uint8_t>(r < rows ? r : 0);
  model.cursor_column = 1;
  model.cursor_row = 1;
  model.parked = false;
  model.window = {1, 1, screen_columns, rows};
  model.attribute = 0x07;
  model.beeps = 0;
  model.cells_kept = true;
  if (tty.active) {
    werase(stdscr);
    mark_all();
  }
}

void start_terminal(int in_fd, int out_fd) {
  tty.saved_ok = tcgetattr(out_fd, &tty.saved) == 0;
  choose_utf8_ctype();
  tty.out = fdopen(out_fd, "w");
  tty.in = fdopen(in_fd, "r");
  if (tty.out == nullptr || tty.in == nullptr) {
    if (tty.out) std::fclose(tty.out);
    else close(out_fd);
    if (tty.in) std::fclose(tty.in);
    else close(in_fd);
    tty.out = tty.in = nullptr;
    return;
  }
  // curses would catch these signals for itself; the kit decides what they
  // mean (a lost carrier, ignored), so their handling is kept as it was.
  const int kept[] = {SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGWINCH, SIGHUP};
  struct sigaction before[sizeof kept / sizeof kept[0]];
  for (std::size_t i = 0; i < sizeof kept / sizeof kept[0]; ++i) sigaction(kept[i], nullptr, &before[i]);
  tty.screen = newterm(nullptr, tty.out, tty.in);
  for (std::size_t i = 0; i < sizeof kept / sizeof kept[0]; ++i) sigaction(kept[i], &before[i], nullptr);
  if (tty.screen == nullptr) {
    std::fprintf(stderr, "Local console: the terminal type \"%s\" is unknown; the local screen is off.\n",
                 std::getenv("TERM") ? std::getenv("TERM") : "");
    std::fclose(tty.out);
    std::fclose(tty.in);
    tty.out = tty.in = nullptr;
    return;
  }
  set_term(tty.screen);
  tty.out_fd = out_fd;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  typeahead(-1);  // pending keys wait for the kit; they must not hold back drawing
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  tty.colour = has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS >= 64;
  if (tty.colour) {
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    init_colour_pairs();
  }
  tty.restore_length = 0;
  append_restore("sgr0");
  append_restore("cnorm");
  append_restore("rmkx");
  append_restore("rmcup");
  add_terminfo_keys();

  tty.active = true;
  ScreenShape shape;
  shape.rows = LINES;
  shape.video_mode = tty.colour ? 3 : 7;
  reshape(shape);
  curs_set(1);
  tty.cursor_shown = true;

  catch_if_default(SIGWINCH, on_window_change, SA_RESTART);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) catch_if_default(sig, on_crash, SA_RESETHAND | SA_NODEFER);
  if (!exit_handler_added) {
    std::atexit(exit_handler);
    exit_handler_added = true;
  }
  host_keyboard_attach(in_fd);
  host_add_yield_hook(screen_hook);
  draw();
}

int dup_cloexec(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

}  // namespace

// --- The device -------------------------------------------------------------

void host_screen_open() {
  if (tty.open_tried) return;
  tty.open_tried = true;
  const char* setting = std::getenv("HVKCONSOLE");
  if (setting != nullptr && std::strcmp(setting, "none") == 0) return;
  if (setting == nullptr || *setting == '\0') {
    if (!isatty(0) || !isatty(1) || line_is_stdio()) return;
    int in_fd = dup_cloexec(0);
    int out_fd = dup_cloexec(1);
    if (in_fd < 0 || out_fd < 0) {
      if (in_fd >= 0) close(in_fd);
      if (out_fd >= 0) close(out_fd);
      return;
    }
    start_terminal(in_fd, out_fd);
    return;
  }
  int fd = open(setting, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || !isatty(fd)) {
    std::fprintf(stderr, "Local console: %s is not a terminal that can be opened (%s); the local screen is off.\n",
                 setting, fd < 0 ? std::strerror(errno) : "not a terminal");
    if (fd >= 0) close(fd);
    return;
  }
  int out_fd = dup_cloexec(fd);
  if (out_fd < 0) {
    close(fd);
    return;
  }
  start_terminal(fd, out_fd);
}

void host_screen_close() {
  tty.open_tried = false;
  if (!tty.active) return;
  draw();
  host_remove_yield_hook(screen_hook);
  host_keyboard_detach();
  if (!tty.suspended) endwin();
  delscreen(tty.screen);
  tty.screen = nullptr;
  std::fflush(tty.out);
  if (tty.saved_ok) tcsetattr(tty.out_fd, TCSADRAIN, &tty.saved);
  const std::string last_screen = last_screen_text();
  std::fwrite(last_screen.data(), 1, last_screen.size(), tty.out);
  std::fflush(tty.out);
  std::fclose(tty.out);
  std::fclose(tty.in);
  tty.out = tty.in = nullptr;
  tty.out_fd = -1;
  tty.active = false;
  tty.suspended = false;
  tty.colour = false;
  reset_terminal_keys();
}

bool host_screen_on_terminal() { return tty.active; }

int host_screen_terminal_fd() { return tty.active ? tty.out_fd : -1; }

void host_screen_suspend() {
  if (!tty.active || tty.suspended) return;
  draw();
  host_keyboard_detach();
  endwin();
  tty.suspended = true;
}

void host_screen_resume() {
  if (!tty.active || !tty.suspended) return;
  tty.suspended = false;
  keypad(stdscr, TRUE);
  window_resized = 1;  // the shell may have left the terminal another size
  host_keyboard_attach(fileno(tty.in));
  draw();
}

void host_screen_flush() { draw(); }

void host_screen_flush_if_due() {
  if (tty.active && now_ms() - tty.last_flush_ms >= flush_interval_ms) draw();
}

void host_screen_emergency_restore() {
  if (!tty.active || tty.out_fd < 0) return;
  if (tty.restore_length > 0) {
    ssize_t unused = write(tty.out_fd, tty.restore_bytes, tty.restore_length);
    (void)unused;
  }
  if (tty.saved_ok) tcsetattr(tty.out_fd, TCSANOW, &tty.saved);
}

// --- Video services ---------------------------------------------------------

int host_video_rows() { return model.rows; }
std::uint8_t host_video_mode() { return model.video_mode; }
// A VGA with 256 KiB reports 60h; bit 3 set means the EGA is not the active
// display.
std::uint8_t host_video_ega_info() { return model.ega_vga ? 0x60 : 0x08; }
std::uint8_t host_video_char_rows() { return static_cast<std::uint8_t>(model.rows - 1); }
std::uint8_t host_video_attribute_at_cursor() {
  int c = model.cursor_column <= screen_columns ? model.cursor_column : screen_columns;
  int r = model.cursor_row <= model.rows ? model.cursor_row : model.rows;
  return cell_at(c, r).attr;
}

// --- Text output --------------------------------------------------------------

void host_screen_set_window(int left, int top, int right, int bottom) {
  if (left < 1) left = 1;
  if (top < 1) top = 1;
  if (right > screen_columns) right = screen_columns;
  if (bottom > model.rows) bottom = model.rows;
  if (left > right || top > bottom) return;
  model.window = {left, top, right, bottom};
  model.cursor_column = left;
  model.cursor_row = top;
  model.parked = false;
  cursor_changed();
}

ScreenWindow host_screen_window() { return model.window; }
std::uint8_t host_screen_attribute() { return model.attribute; }
void host_screen_set_attribute(std::uint8_t attr) { model.attribute = attr; }

void host_screen_write(std::string_view bytes) {
  write_teletype<false>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void host_screen_write_byte(std::uint8_t b) {
  if (b == escape) return;
  cursor_into_window();
  if (b == '\r') {
    model.cursor_column = model.window.left;
  } else if (b == '\n') {
    line_feed();
  } else if (host_screen_is_control(b)) {
    put_control(b);
  } else {
    if (model.cells_kept) {
      cell_at(model.cursor_column, model.cursor_row) = {b, model.attribute};
      mark_row(model.cursor_row);
    }
    if (model.cursor_column == model.window.right) {
      model.cursor_column = model.window.left;
      line_feed();
    } else {
      ++model.cursor_column;
    }
  }
  cursor_changed();
}

std::size_t host_screen_write_to_escape(std::string_view bytes) {
  return write_teletype<true>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void host_screen_goto(int column, int row) {
  const ScreenWindow& w = model.window;
  int c = w.left + column - 1;
  int r = w.top + row - 1;
  if (column < 1 || row < 1 || c > w.right || r > w.bottom) return;
  model.cursor_column = c;
  model.cursor_row = r;
  model.parked = false;
  cursor_changed();
}

int host_screen_where_x() { return model.cursor_column - model.window.left + 1; }
int host_screen_where_y() { return model.cursor_row - model.window.top + 1; }

void host_screen_clear_window() {
  const ScreenWindow& w = model.window;
  fill(w.left, w.top, w.right, w.bottom, model.attribute);
  model.cursor_column = w.left;
  model.cursor_row = w.top;
  model.parked = false;
  cursor_changed();
}

void host_screen_clear_eol() {
  cursor_into_window();
  fill(model.cursor_column, model.cursor_row, model.window.right, model.cursor_row, model.attribute);
  cursor_changed();
}

void host_screen_park_cursor(int column, int row) {
  model.cursor_column = column;
  model.cursor_row = row;
  model.parked = true;
  cursor_changed();
}

// --- Reading the model ----------------------------------------------------------

ScreenCell host_screen_cell(int column, int row) {
  if (column < 1 || column > screen_columns || row < 1 || row > model.rows) return {' ', 0x07};
  return cell_at(column, row);
}

std::string host_screen_row_text(int row) {
  std::string s;
  for (int c = 1; c <= screen_columns; ++c) s += static_cast<char>(host_screen_cell(c, row).ch);
  return s;
}

int host_screen_cursor_column() { return model.cursor_column; }
int host_screen_cursor_row() { return model.cursor_row; }
bool host_screen_cursor_visible() { return !model.parked && model.cursor_row >= 1 && model.cursor_row <= model.rows; }
int host_screen_beep_count() { return model.beeps; }

void host_screen_reset(const ScreenShape& shape) { reshape(shape); }

// Without a terminal there is nothing to draw the cells on, so the door gives
// them up: a display's glyphs then only move the cursor. With the cells kept,
// a 1 MiB display (BM_DisplayFile_1MiB/3 beside /0, bench/display_file_perftest.cc)
// costs about a tenth more; a table test of host_screen_test.cc holds the two
// to the same cursor, window, attribute and bells.
void host_screen_keep_cells(bool keep) {
  if (keep == model.cells_kept) return;
  model.cells_kept = keep;
  if (!keep) return;
  model.cells.assign(model.cells.size(), {' ', 0x07});
  for (int r = 0; r < screen_max_rows; ++r) model.row_of[r] = static_cast<std::uint8_t>(r < model.rows ? r : 0);
  mark_all();
}

bool host_screen_keeps_cells() { return model.cells_kept; }
