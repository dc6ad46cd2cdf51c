// The single output path and the display operations on it. Every character
// the door shows passes emit_text: to the caller's line, the capture file, the
// printer, the current line and the local screen. Colour sequences are made
// only while the caller has ANSI graphics; cursor and clear sequences always.
#pragma once

#include <cstdint>
#include <string_view>

#include "caller_io/output_state.h"
#include "foundation/text.h"

void emit_text(std::string_view text);
void emit_char(char c);
void new_line();
// emit_text(text), then new_line(); in one pass where nothing could come
// between them.
void emit_line(std::string_view text);
void display_raw(std::string_view text);
void display_raw_line(std::string_view text);
// Expands macros and @X codes, then emit_text.
void display_text(std::string_view text);
void display_line(std::string_view text);
void beep();
void emit_spaces(std::uint8_t count);
void emit_space();
// Blanks the current line and returns to its column 1.
void erase_prompt(std::uint8_t extra);
void goto_xy(std::uint8_t column, std::uint8_t row);
void clear_screen();
void clear_eol();
void default_colour();

Text<30> sgr_text(std::string_view params);
// Index 0 default, 1..8 red, green, yellow, blue, magenta, cyan, white, gray.
Text<20> colour_text(int index);
// "@X" and two hex digits (background, foreground) to an SGR sequence.
Text<30> at_x_text(std::string_view code);
// line.append(at_x_text(code)), without the copy in between (display files
// translate their codes as they are read).
void append_at_x_text(Text<255>& line, std::string_view code);
