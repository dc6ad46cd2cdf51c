// The READBAS reader. One file at a time, through the kit's text files with a
// buffer from DOS memory; the buffer is held exactly while a file is open, so
// a still-held buffer is how a nested openfile shows itself.
#include "door/readbas.h"

#include <string>

#include "door/caller_log.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"

ReadbasState readbas_state;

namespace {

constexpr char ctrl_z = 26;

TextFile readbas_file;
std::uint8_t* readbas_buffer = nullptr;

bool is_ctrl_z(const Text<255>& text) { return text.size() == 1 && text[0] == ctrl_z; }

char next_char() {
  char c = ctrl_z;
  text_read_char(readbas_file, c);
  return c;
}

}  // namespace

bool whole_number(std::string_view s, std::int16_t& value) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  long n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
    if (n > 32768) return false;
  }
  if (negative) n = -n;
  if (n < -32768 || n > 32767) return false;
  value = static_cast<std::int16_t>(n);
  return true;
}

// Takes the line end that c began: a CR takes the character after it (the LF).
void end_line(char c) {
  if (c != '\r' && c != '\n') return;
  if (c == '\r') next_char();
  ++readbas_line;
}

void openfile(std::string_view given) {
  const Text<65> name = given;
  if (name.empty()) {
    open_ok = false;
    return;
  }
  if (readbas_buffer != nullptr) {
    log_line("?READBAS: openfile " + name + " during " + readbas_name + "!", true);
    // The old file gives way to the new one; keeping it open would leak its
    // handle and its buffer for the rest of the run.
    closefile();
  }
  readbas_name = name;
  assign_text_file(readbas_file, name);
  dos_getmem(readbas_buffer, readbas_buffer_size);
  text_set_buffer(readbas_file, readbas_buffer, readbas_buffer_size);
  open_ok = text_open_input(readbas_file) == 0;
  if (!open_ok) {
    dos_freemem(readbas_buffer);
    return;
  }
  readbas_line = 1;
}

bool readbas_eof() { return text_eof(readbas_file); }

void closefile() {
  if (readbas_file.mode != TextMode::closed) text_close(readbas_file);
  dos_freemem(readbas_buffer);
  assign_text_file(readbas_file, "");
}

void read_raw_line(Text<255>& text, int n) {
  if (readbas_eof()) {
    text = std::string_view(&ctrl_z, 1);
    return;
  }
  text_read_line(readbas_file, text);
  ++readbas_line;
  if (n < 1) n = 1;
  text.truncate(static_cast<std::size_t>(n - 1));
}

void strip_comment(Text<255>& text) {
  trim_left(text);
  const std::size_t at = text.find(readbas_comment_char);
  if (at == std::string_view::npos) return;
  text.truncate(at);
  trim_right(text);
}

void read_line_text(Text<255>& text, int n) {
  read_raw_line(text, n);
  if (!is_ctrl_z(text)) strip_comment(text);
}

void read_field(Text<255>& text, int n) {
  if (readbas_eof()) {
    text = std::string_view(&ctrl_z, 1);
    return;
  }
  if (n < 1) n = 1;
  if (n > 255) n = 255;
  text.clear();
  char c = next_char();
  for (;;) {
    while (c == ' ') c = next_char();
    if (c != readbas_comment_char) break;
    while (c != '\r' && c != '\n' && c != ctrl_z) c = next_char();
    if (c == ctrl_z) break;
    end_line(c);
    c = next_char();
  }
  // A lone LF ends a line too: lists written with Linux tools end them so.
  while (c != ',' && c != '\r' && c != '\n' && c != ctrl_z) {
    if (text.size() < static_cast<std::size_t>(n)) text.push_back(c);
    else text[text.size() - 1] = c;
    c = next_char();
  }
  end_line(c);
}

void read_path_field(Text<255>& text) {
  read_field(text, 65);
  if (is_ctrl_z(text)) return;
  upper_case(text);
  if (text.back() == '\\') text.truncate(text.size() - 1);
}

void read_number_field(std::int16_t& number) {
  Text<255> field;
  read_field(field, 10);
  number = integer_of_text(field.view());
}

void read_int_line(std::int16_t& number) {
  Text<255> line;
  read_raw_line(line, 10);
  number = 0;
  if (!whole_number(line.view(), number)) number = 0;
}

void read_flag_line(bool& flag) {
  Text<255> line;
  read_raw_line(line, 256);
  flag = line.front() == '-' || line.front() == 'Y';
}

void read_text_line(HeapText& text) {
  Text<255> line;
  read_raw_line(line, 255);
  savestr(text, line.view());
}

void skip_lines(int count) {
  for (int i = 0; i < count; ++i) read_line_text(session.param, 256);
}

void reset_readbas() {
  closefile();
  readbas_state = ReadbasState{};
}
