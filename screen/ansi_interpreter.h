// The local ANSI interpreter: the device behind every write to the local
// screen. It carries out the cursor, clear and colour sequences that the
// caller receives too, so the caller window looks like the caller's screen.
#pragma once

#include <cstdint>
#include <string_view>

// Set by every cursor command of a sequence (A B C D H f u), even one that
// ends where it began; the More logic reads it and clears it.
extern bool cursor_moved;

// The interpreter's state, one for the run. A sequence cut off by the end of
// a write stays open for the next write.
struct AnsiState {
  bool in_sequence = false;
  bool skip_next = false;  // the byte after ESC, passed over unseen
  std::uint8_t params[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::uint8_t stored = 0;  // parameters stored so far
  std::uint8_t number = 0;  // the number being read: one byte, it wraps
  bool digit_seen = false;
  int saved_column = 1;
  int saved_row = 1;
  std::uint8_t foreground = 7;  // PC colour numbers 0..7
  std::uint8_t background = 0;
};

extern AnsiState ansi;

// A fresh interpreter whose colours are those of the attribute.
void ansi_reset(std::uint8_t attribute);
// Interprets a block of text written to the local screen.
void ansi_write(std::string_view text);
