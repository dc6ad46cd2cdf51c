// The kit's text files: a buffered stream over the DOS layer with DOS's line
// discipline (CR LF written; CR, CR LF or a lone LF read as a line end; Ctrl-Z
// the end of the file). Every text file of the door goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/runtime_error.h"
#include "foundation/text.h"

// Each operation gives an I/O result: 0, or the run-time error code it stands
// for (runtime_error.h). The kit's own files look at it or not as they choose;
// the game's files use the _checked forms, which raise the run-time error.

enum class TextMode : std::uint8_t { closed, input, output };

constexpr std::uint16_t text_builtin_buffer_size = 128;

struct TextFile {
  std::int16_t handle = -1;
  TextMode mode = TextMode::closed;
  std::uint16_t buffer_size = text_builtin_buffer_size;
  std::uint16_t buffer_pos = 0;
  std::uint16_t buffer_end = 0;
  char name[80] = {};
  // The caller's block from text_set_buffer, or nullptr for the built-in one.
  std::uint8_t* caller_buffer = nullptr;
  // The driver is inside a DOS call for this file; a diagnostic line that call
  // reports must not go into this file's buffer.
  bool in_dos_call = false;
  // The file's update guard is held (text_open_append_guarded) until close.
  bool guarded = false;
  // A write of this opening came out short (a full disk).
  bool write_short = false;
  // text_open_replace: the scratch file the text goes to; empty otherwise.
  Text<64> scratch;
  std::uint8_t builtin_buffer[text_builtin_buffer_size] = {};
};

// Closed, the built-in buffer, the first 64 characters of the name (which also
// becomes the DOS layer's current_name).
void assign_text_file(TextFile& file, std::string_view name);
// Installs a larger buffer of the caller's (before the file is opened); the
// block stays the caller's to free after the file is closed.
void text_set_buffer(TextFile& file, std::uint8_t* block, std::uint16_t size);

// Opens for reading, for writing a new file (an existing one is truncated), or
// for appending (from the first Ctrl-Z of the last 128-byte block, or the end;
// a missing file is created). The result is 0 or the DOS error code; an open
// file is closed first.
int text_open_input(TextFile& file);
int text_open_output(TextFile& file);
int text_open_append(TextFile& file);
// Appending to a file that several nodes append to (the caller log, the
// winners file): the file's update guard (dos_guard) is taken before its end
// is looked for and held until text_close, so no node writes over another's
// lines. A guard not had within guard_wait_ms (negative: foundation_settings.dos_guard_wait_ms)
// is no append: the file is closed again untouched and the result is 33
// (lock violation), for the caller to give up or try again. at_start, when
// given, tells whether the text goes to the file's very start (the file was
// empty).
int text_open_append_guarded(TextFile& file, bool* at_start = nullptr, int guard_wait_ms = -1);
// Writing a whole new file that takes the named file's place only when it is
// closed: the text goes to a scratch file beside it (dos_scratch_name), and
// text_close commits it to the disk and replaces the named file with it. A
// kill at any moment leaves the old file or the new one, whole. A short write,
// or a replace that fails, removes the scratch file and leaves the named file
// as it was; text_close then gives the error (101, or the DOS code).
int text_open_replace(TextFile& file);

// Reads the rest of the line into out (at most capacity characters; the rest
// of a longer line is skipped) and takes the line end. At the end of the file
// the line is empty.
int text_read_line(TextFile& file, char* out, std::size_t capacity, std::size_t& length);
template <std::size_t N>
int text_read_line(TextFile& file, Text<N>& line) {
  std::size_t length = 0;
  const int result = text_read_line(file, line.data, N, length);
  line.len = static_cast<std::uint8_t>(length);
  return result;
}
// Skips the rest of the line and its line end.
int text_skip_line(TextFile& file);
// The next character as it stands (CR and LF included); Ctrl-Z (26) at the end.
int text_read_char(TextFile& file, char& c);
// Skips characters up to and including space (line ends too), takes the
// characters up to the next such one and converts them as an optionally signed
// decimal: 106 when they are not one. At the end of the file the value is 0.
// The rest of the line stays for the next read.
int text_read_number(TextFile& file, std::int32_t& value);
// The next character is Ctrl-Z or there is none; true as well when the file is
// not open for input, so a reading loop always ends.
bool text_eof(TextFile& file);

int text_write(TextFile& file, std::string_view text);
// The text followed by CR LF.
int text_write_line(TextFile& file, std::string_view text);
// Writes out what is buffered (output), gives a guard back, closes the handle
// and, after text_open_replace, puts the new file in place. 103 when not open.
int text_close(TextFile& file);

// The same operations for the game's own files: a failure is the run-time error.
void text_open_input_checked(TextFile& file);
void text_open_output_checked(TextFile& file);
void text_open_append_checked(TextFile& file);
void text_open_append_guarded_checked(TextFile& file, bool* at_start = nullptr);
void text_open_replace_checked(TextFile& file);
template <std::size_t N>
void text_read_line_checked(TextFile& file, Text<N>& line) {
  io_check(text_read_line(file, line));
}
void text_skip_line_checked(TextFile& file);
char text_read_char_checked(TextFile& file);
std::int32_t text_read_number_checked(TextFile& file);
void text_write_checked(TextFile& file, std::string_view text);
void text_write_line_checked(TextFile& file, std::string_view text);
void text_close_checked(TextFile& file);
