#include "console/ansi_interpreter.h"

#include <array>

#include "platform/host_screen.h"

bool cursor_moved = false;
AnsiState ansi;

namespace {

// ANSI colour numbers (red 1, green 2, yellow 3, blue 4, ...) to the PC's.
constexpr std::uint8_t pc_colour_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t monochrome_mode = 7;

void start_sequence() {
  ansi.in_sequence = true;
  ansi.skip_next = true;
  for (std::uint8_t& p : ansi.params) p = 1;
  ansi.stored = 0;
  ansi.number = 0;
  ansi.digit_seen = false;
}

// Targets below 1 become 1; a target outside the window is ignored by the
// screen's goto.
void move_cursor(int column, int row) {
  if (column < 1) column = 1;
  if (row < 1) row = 1;
  host_screen_goto(column, row);
  cursor_moved = true;
}

// What each SGR parameter does to an attribute laid out as the PC's (colour
// bits 0-2, bold 3, background 4-6, blink 7): the bits it keeps and the bits
// it sets. 0 resets to light grey on black, 1 bold, 5 blink, 30..37 and
// 40..47 the colours; the rest change nothing.
struct SgrEffect {
  std::uint8_t keep = 0xFF;
  std::uint8_t set = 0;
};

constexpr std::array<SgrEffect, 256> make_sgr_effects() {
  std::array<SgrEffect, 256> effects{};
  effects[0] = {0x00, 0x07};
  effects[1] = {0xFF, 0x08};
  effects[5] = {0xFF, 0x80};
  for (int k = 0; k < 8; ++k) {
    effects[static_cast<std::size_t>(30 + k)] = {0xF8, pc_colour_of_ansi[k]};
    effects[static_cast<std::size_t>(40 + k)] = {0x8F, static_cast<std::uint8_t>(pc_colour_of_ansi[k] << 4)};
  }
  return effects;
}

constexpr std::array<SgrEffect, 256> sgr_effects = make_sgr_effects();

// Blink and bold start from the screen's attribute, the colours from the
// interpreter's own; each stored parameter acts in order.
void set_attributes() {
  const std::uint8_t current = host_screen_attribute();
  std::uint8_t state =
      static_cast<std::uint8_t>(ansi.foreground | (ansi.background << 4) | (current & 0x88));
  for (int i = 0; i < ansi.stored; ++i) {
    const SgrEffect& e = sgr_effects[ansi.params[i]];
    state = static_cast<std::uint8_t>((state & e.keep) | e.set);
  }
  ansi.foreground = state & 0x07;
  ansi.background = (state >> 4) & 0x07;
  std::uint8_t attr = state;
  // A monochrome adapter has no colours: any background shows as inverse.
  if (host_video_mode() == monochrome_mode && ansi.background != 0) attr &= 0xF8;
  host_screen_set_attribute(attr);
}

void run_command(char letter) {
  // Colours come far more often than anything else.
  if (letter == 'm') {
    set_attributes();
    return;
  }
  std::uint8_t p1 = ansi.params[0];
  std::uint8_t p2 = ansi.params[1];
  auto x = [] { return host_screen_where_x(); };
  auto y = [] { return host_screen_where_y(); };
  switch (letter) {
    case 'A': move_cursor(x(), y() - p1); break;
    case 'B': move_cursor(x(), y() + p1); break;
    case 'C': move_cursor(x() + p1, y()); break;
    case 'D': move_cursor(x() - p1, y()); break;
    case 'H':
    case 'f': move_cursor(p2, p1); break;
    case 'J': host_screen_clear_window(); break;
    case 'K': host_screen_clear_eol(); break;
    case 's':
      ansi.saved_column = x();
      ansi.saved_row = y();
      break;
    case 'u': move_cursor(ansi.saved_column, ansi.saved_row); break;
    default: break;
  }
}

// The next ESC of a block, or npos. Most blocks are short (a line end, the
// words between two colours), where a library search costs more than the
// look itself.
std::size_t find_escape(std::string_view text) {
  if (text.size() >= 16) return text.find('\x1b');
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\x1b') return i;
  return std::string_view::npos;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Takes sequence bytes from the front of text; returns how many it used. The
// parse works on copies of the state, stored back when it stops: the stores
// into the parameter bytes would otherwise make every step reload the rest.
std::size_t continue_sequence(std::string_view text) {
  std::size_t i = 0;
  if (ansi.skip_next && i < text.size()) {
    ansi.skip_next = false;
    ++i;
  }
  std::uint8_t number = ansi.number;
  std::uint8_t stored = ansi.stored;
  bool digit_seen = ansi.digit_seen;
  auto store_state = [&] {
    ansi.number = number;
    ansi.stored = stored;
    ansi.digit_seen = digit_seen;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number = static_cast<std::uint8_t>(number * 10 + (c - '0'));
      digit_seen = true;
    } else if (c == ';') {
      if (stored < 10) {
        if (digit_seen) ansi.params[stored] = number;
        ++stored;
        number = 0;
        digit_seen = false;
      }
    } else if (is_letter(c)) {
      if (stored < 10 && digit_seen) ansi.params[stored++] = number;
      store_state();
      ansi.in_sequence = false;
      run_command(c);
      return i + 1;
    }
  }
  store_state();
  return i;
}

}  // namespace

void ansi_reset(std::uint8_t attribute) {
  ansi = AnsiState{};
  ansi.foreground = attribute & 7;
  ansi.background = (attribute >> 4) & 7;
  cursor_moved = false;
}

void ansi_write(std::string_view text) {
  // A sequence that the last block cut short goes on first.
  if (ansi.in_sequence) text.remove_prefix(continue_sequence(text));
  while (!text.empty()) {
    std::size_t esc = find_escape(text);
    if (esc == std::string_view::npos) {
      host_screen_write(text);
      return;
    }
    if (esc > 0) host_screen_write(text.substr(0, esc));
    text.remove_prefix(esc + 1);
    start_sequence();
    text.remove_prefix(continue_sequence(text));
  }
}
