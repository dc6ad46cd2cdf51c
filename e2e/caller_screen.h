// The caller's terminal as the tests see it: an 80-column ANSI screen fed with
// the bytes the door sent, decoded as code page 437 or as UTF-8, so a test can
// ask what stands at a column and row rather than search the byte stream.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class CallerCharset { cp437, utf8 };

struct CallerScreen {
  static constexpr int columns = 80;
  static constexpr int rows = 25;

  CallerCharset charset = CallerCharset::cp437;
  std::vector<char32_t> cells = std::vector<char32_t>(columns * rows, U' ');
  int row = 0;  // the cursor, from 0
  int col = 0;
  int saved_row = 0;
  int saved_col = 0;
  int bells = 0;
  int bad_utf8 = 0;  // malformed UTF-8 sequences met (utf8 only)
  int clears = 0;    // ESC [ 2 J seen
  // Decoder and parser state between feeds.
  std::string escape;  // an escape sequence still open, from its ESC
  char32_t pending = 0;
  int pending_left = 0;
};

// Code page 437's character for a byte (the upper half's graphics included).
char32_t unicode_of_cp437(unsigned char byte);
std::string utf8_of(std::u32string_view text);

// Runs the bytes through the terminal: printable characters, CR, LF, BS, TAB,
// BEL, and the ANSI sequences the door uses (cursor position H/f, moves A-D,
// erase J/K, save/restore s/u; SGR and others are read past).
void screen_feed(CallerScreen& screen, std::string_view bytes);

// Column and row counted from 1, as the door's goto_xy counts them.
char32_t screen_at(const CallerScreen& screen, int column, int row);
// count characters from (column, row), as UTF-8.
std::string screen_text(const CallerScreen& screen, int column, int row, int count);
// A whole row without its trailing blanks, as UTF-8.
std::string screen_row(const CallerScreen& screen, int row);
// Every row, numbered, for a failure message.
std::string screen_dump(const CallerScreen& screen);
