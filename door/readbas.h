// The READBAS reader: one text file at a time read line by line or field by
// field, as PCBOARD.DAT, the command translation files and the display
// security list are read. Its comment character is '#' at program start; the
// first command translation file switches it to ';' for the rest of the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/heap_text.h"
#include "foundation/text.h"

extern char readbas_comment_char;
// The last openfile succeeded.
extern bool open_ok;

void openfile(std::string_view name);
bool readbas_eof();
void closefile();
// The next line, at most n - 1 characters; the single Ctrl-Z at the end.
void read_raw_line(Text<255>& text, int n);
// read_raw_line, then the blanks before and the comment after are removed.
void read_line_text(Text<255>& text, int n);
void strip_comment(Text<255>& text);
// The next comma-separated field (spaces before it skipped, a comment skips
// its line); the single Ctrl-Z at the end.
void read_field(Text<255>& text, int n);
// A field as a directory: 65 characters, upper-cased, a trailing backslash removed.
void read_path_field(Text<255>& text);
// A field's digits as a number.
void read_number_field(std::int16_t& number);
void read_int_line(std::int16_t& number);
void read_flag_line(bool& flag);
void read_text_line(HeapText& text);
void skip_lines(int count);
