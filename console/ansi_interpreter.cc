#include "console/ansi_interpreter.h"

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

void set_attributes() {
  std::uint8_t current = host_screen_attribute();
  bool blink = (current & 0x80) != 0;
  bool bold = (current & 0x08) != 0;
  for (int i = 0; i < ansi.stored; ++i) {
    std::uint8_t p = ansi.params[i];
    if (p == 0) {
      ansi.foreground = 7;
      ansi.background = 0;
      blink = false;
      bold = false;
    } else if (p == 1) {
      bold = true;
    } else if (p == 5) {
      blink = true;
    } else if (p >= 30 && p <= 37) {
      ansi.foreground = pc_colour_of_ansi[p - 30];
    } else if (p >= 40 && p <= 47) {
      ansi.background = pc_colour_of_ansi[p - 40];
    }
  }
  std::uint8_t attr = static_cast<std::uint8_t>(ansi.foreground + 16 * ansi.background);
  // A monochrome adapter has no colours: any background shows as inverse.
  if (host_video_mode() == monochrome_mode && ansi.background != 0) attr &= 0xF0;
  if (bold) attr = static_cast<std::uint8_t>(attr + 8);
  if (blink) attr |= 0x80;
  host_screen_set_attribute(attr);
}

void run_command(char letter) {
  std::uint8_t p1 = ansi.params[0];
  std::uint8_t p2 = ansi.params[1];
  int x = host_screen_where_x();
  int y = host_screen_where_y();
  switch (letter) {
    case 'A': move_cursor(x, y - p1); break;
    case 'B': move_cursor(x, y + p1); break;
    case 'C': move_cursor(x + p1, y); break;
    case 'D': move_cursor(x - p1, y); break;
    case 'H':
    case 'f': move_cursor(p2, p1); break;
    case 'J': host_screen_clear_window(); break;
    case 'K': host_screen_clear_eol(); break;
    case 'm': set_attributes(); break;
    case 's':
      ansi.saved_column = x;
      ansi.saved_row = y;
      break;
    case 'u': move_cursor(ansi.saved_column, ansi.saved_row); break;
    default: break;
  }
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Takes sequence bytes from the front of text; returns how many it used.
std::size_t continue_sequence(std::string_view text) {
  std::size_t i = 0;
  if (ansi.skip_next && i < text.size()) {
    ansi.skip_next = false;
    ++i;
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      ansi.number = static_cast<std::uint8_t>(ansi.number * 10 + (c - '0'));
      ansi.digit_seen = true;
    } else if (c == ';') {
      if (ansi.stored < 10) {
        if (ansi.digit_seen) ansi.params[ansi.stored] = ansi.number;
        ++ansi.stored;
        ansi.number = 0;
        ansi.digit_seen = false;
      }
    } else if (is_letter(c)) {
      if (ansi.stored < 10 && ansi.digit_seen) ansi.params[ansi.stored++] = ansi.number;
      ansi.in_sequence = false;
      run_command(c);
      return i + 1;
    }
  }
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
  while (!text.empty()) {
    if (ansi.in_sequence) {
      text.remove_prefix(continue_sequence(text));
      continue;
    }
    std::size_t esc = text.find('\x1b');
    if (esc == std::string_view::npos) {
      host_screen_write(text);
      return;
    }
    host_screen_write(text.substr(0, esc));
    text.remove_prefix(esc + 1);
    start_sequence();
  }
}
