// The READBAS reader: one text file at a time read line by line or field by
// field, as PCBOARD.DAT, the command translation files and the display
// security list are read. Its comment character is '#' at program start; the
// first command translation file switches it to ';' for the rest of the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/heap_text.h"
#include "foundation/text.h"

// The reader's read buffer, taken from DOS memory while a file is open.
constexpr std::uint16_t readbas_buffer_size = 8704;

// The reader's state, reset (the file closed first) with readbas_state =
// ReadbasState{} (reset_readbas).
struct ReadbasState {
  char comment_char = '#';
  // The last openfile succeeded.
  bool open_ok = false;
  // The name of the file last opened (50 characters) and the number of the
  // line the next read_raw_line reads, from 1.
  Text<50> name;
  std::int16_t line = 0;
};
extern ReadbasState readbas_state;

inline char& readbas_comment_char = readbas_state.comment_char;
inline bool& open_ok = readbas_state.open_ok;
inline Text<50>& readbas_name = readbas_state.name;
inline std::int16_t& readbas_line = readbas_state.line;

// Opens the file for reading (its name cut to 65 characters); open_ok tells
// whether it opened. An empty name only clears open_ok. A file still open is
// reported on the screen and in the caller log ("?READBAS: openfile ...") and
// closed: the new file replaces it.
void openfile(std::string_view name);
// The end of the file has been reached (also true when no file is open).
bool readbas_eof();
// Closes the file and gives the buffer back; nothing when none is open.
void closefile();
// The next line, at most n - 1 characters; the single Ctrl-Z at the end.
void read_raw_line(Text<255>& text, int n);
// read_raw_line, then the blanks before and the comment after are removed.
void read_line_text(Text<255>& text, int n);
// Removes leading blanks; cuts a comment (from the comment character on) and
// the blanks before it. Without a comment trailing blanks stay.
void strip_comment(Text<255>& text);
// The next comma-separated field (spaces before it skipped, a comment skips
// its line); at most n characters, a longer field's last character replaced by
// each further one. The single Ctrl-Z at the end of the file.
void read_field(Text<255>& text, int n);
// A field as a directory: 65 characters, upper-cased, a trailing backslash removed.
void read_path_field(Text<255>& text);
// A field's digits as a number.
void read_number_field(std::int16_t& number);
// A line of nine characters as a whole number: leading blanks and a sign are
// allowed; anything else in it (a trailing blank too) gives 0.
void read_int_line(std::int16_t& number);
// A line whose first character is '-' or 'Y' is on.
void read_flag_line(bool& flag);
// A line of at most 254 characters, as it stands, into heap storage.
void read_text_line(HeapText& text);
// Reads past count lines (into session.param).
void skip_lines(int count);

// Turbo Pascal's conversion of a 16-bit whole number: leading blanks, an
// optional sign, then only digits, within -32768..32767. False otherwise.
bool whole_number(std::string_view text, std::int16_t& value);

// Program start: no file open, the comment character '#'.
void reset_readbas();
