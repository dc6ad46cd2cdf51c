// More prompts and display files. A display reads its file in blocks from DOS
// memory, turns @X codes into colour sequences as the bytes arrive, and asks
// more_check before every line, so a caller's No, ^K or a dropped line stops it
// at the next line end. Help files search their topic with the text hidden.
#include "caller_io/display_file.h"

#include <string>

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "door/caller_log.h"
#include "door/console_hooks.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/text_helpers.h"
#include "platform/byte_scan.h"
#include "screen/local_screen.h"

namespace {

constexpr std::uint8_t mode_plain = 1;
constexpr std::uint8_t mode_logoff = 2;
constexpr std::uint8_t mode_help = 4;
constexpr std::int32_t display_buffer_max = 4096;
// Longer lines are passed on in pieces, so the line text never overflows.
constexpr std::size_t long_line = 200;
constexpr char ctrl_z = 26;
// Where the line count stays while paging is off: well past any screen's rows
// and the cursor rule's 99, far below 1000.
constexpr std::int16_t unpaged_line_hold = 500;

// The state of one display_file call; nothing of it outlives the call.
struct Display {
  std::uint8_t mode = mode_plain;
  std::int16_t handle = -1;
  std::uint8_t* buffer = nullptr;
  std::uint16_t size = 0;
  std::uint16_t bytes = 0;
  std::uint16_t position = 0;  // from 1
  Text<255> line;
  // A "$" or "@" has joined the line since it was last emptied: without one
  // the line holds no macro, and its expansion would leave it as it is.
  bool macro_sign = false;
  std::uint16_t line_number = 0;
  bool macros_on = true;
  bool showing = true;
  Text<40> topic;
};

// The next byte comes from a new read at the start of the file.
void rewind(Display& d) {
  dos_seek(d.handle, 0, 0);
  d.position = 2;
  d.bytes = 1;
}

void clear_line(Display& d) {
  d.line.clear();
  d.macro_sign = false;
}

void help_line(Display& d) {
  const Text<255>& line = d.line;
  if (!d.showing) {
    if (line.starts_with(":") && line.view().substr(1).substr(0, d.topic.size()) == d.topic.view()) {
      d.showing = true;
      d.topic = line.view().substr(1);
    }
    return;
  }
  if (line.starts_with("~~")) {
    wait_for_enter();
    d.topic.clear();
    rewind(d);
  } else if (line.starts_with("~")) {
    if (d.topic.empty()) {
      prompt_for_choice("Topic:");
    } else {
      prompt_for_choice("[" + d.topic + "] Subtopic:");
    }
    // A dropped caller's answer is the lost-caller key: the display ends.
    if (session.command_line.empty() || session.aborting) {
      d.bytes = 0;
      d.showing = true;
      return;
    }
    upper_case(session.command_line);
    if (d.topic.empty()) {
      d.topic = session.command_line;
    } else {
      d.topic = d.topic + " " + session.command_line;
    }
    session.command_line.clear();
    d.showing = false;
    rewind(d);
  } else if (line.starts_with(":")) {
    // A topic header is not shown.
  } else {
    emit_text(line);
  }
}

// The line as it stands; with line_end, a new line after it while the
// display shows.
void flush_line(Display& d, bool line_end = false) {
  if (d.macros_on && d.macro_sign) expand_macros(d.line);
  if (d.line == "$NOMACS$") {
    d.macros_on = !d.macros_on;
  } else if (d.line == "$HELPFILE$") {
    d.mode = mode_help;
  } else if (d.mode == mode_help) {
    help_line(d);
  } else if (line_end && d.showing) {
    emit_line(d.line);  // the line end goes with it
    line_end = false;
  } else {
    emit_text(d.line);
  }
  clear_line(d);
  if (line_end && d.showing) new_line();
}

void end_of_line(Display& d) {
  ++d.line_number;
  if (more_check()) {
    d.bytes = 0;
    clear_line(d);
  }
  if (d.mode == mode_logoff) {
    if (d.line.starts_with(";")) d.line[0] = ' ';
    display_line(d.line);
    clear_line(d);
  } else {
    flush_line(d, true);
  }
}

// A line past the limit is passed on without a line end, unless output must
// stop.
void pass_long_line(Display& d) {
  if (d.line.size() <= long_line) return;
  if (more_check()) {
    d.bytes = 0;
    clear_line(d);
  } else {
    flush_line(d);
  }
}

void take_byte(Display& d, char c) {
  d.line.push_back(c);
  if (c == '$' || c == '@') d.macro_sign = true;
  const std::size_t n = d.line.size();
  if (n > 3 && d.line[n - 4] == '@' && d.line[n - 3] == 'X') {
    const Text<4> code = d.line.view().substr(n - 4);
    d.line.truncate(n - 4);
    append_at_x_text(d.line, code);
  }
  pass_long_line(d);
}

// The bytes that act as they are read: line ends, the end mark, the "@" that
// may open a colour code, and the "$" that marks a line for macros. Runs of
// all other bytes join the line whole.
struct ActingBytes {
  bool table[256] = {};
  constexpr ActingBytes() {
    table[static_cast<unsigned char>('\r')] = true;
    table[static_cast<unsigned char>('\n')] = true;
    table[static_cast<unsigned char>(ctrl_z)] = true;
    table[static_cast<unsigned char>('@')] = true;
    table[static_cast<unsigned char>('$')] = true;
  }
};
constexpr ActingBytes acting_bytes;

// A byte joining the line completes a colour code only when the line's third
// last character is an "@"; with none among its last three, a run of bytes
// that holds no "@" completes none.
bool at_sign_in_tail(const Text<255>& line) {
  const std::size_t n = line.size();
  return (n >= 1 && line[n - 1] == '@') || (n >= 2 && line[n - 2] == '@') || (n >= 3 && line[n - 3] == '@');
}

// The ordinary bytes from the front of the buffer's rest, as many as a line
// of the given size can take up to one past the long line limit. The search
// runs on to the end of the rest whatever the line's room, so it goes by
// whole blocks almost always.
std::size_t run_length(const std::uint8_t* from, std::size_t rest, std::size_t line_size) {
  const std::size_t ordinary = byte_scan::find_first_in_blocks(
      from, rest, [](byte_scan::Block b) { return (b <= ctrl_z) | (b == '@') | (b == '$'); },
      [](std::uint64_t w) {
        // The controls up to Ctrl-Z in one test (the few that do not act are
        // ruled out one by one), "@" and "$" each in one more.
        static_assert('\r' < ctrl_z + 1 && '\n' < ctrl_z + 1);
        return byte_scan::bytes_below(w, ctrl_z + 1) | byte_scan::equal_bytes(w, '@') | byte_scan::equal_bytes(w, '$');
      },
      [](unsigned char b) { return acting_bytes.table[b]; });
  const std::size_t room = long_line + 1 - line_size;
  return ordinary < room ? ordinary : room;
}

// An "@X" and two characters that stand whole in the buffer's rest, joining a
// line that takes them without passing the long line limit before the last:
// byte by byte, the fourth would translate them.
bool whole_colour_code(const std::uint8_t* code, std::size_t rest, std::size_t line_size) {
  if (rest < 4 || line_size + 3 > long_line) return false;
  // Anything but CR, LF and Ctrl-Z, in one test of a bit.
  constexpr std::uint32_t line_ends = (1u << '\r') | (1u << '\n') | (1u << ctrl_z);
  auto joins = [](std::uint8_t b) { return b > ctrl_z || !((line_ends >> b) & 1u); };
  return code[1] == 'X' && joins(code[2]) && joins(code[3]);
}

bool whole_colour_code_at(const Display& d) {
  return whole_colour_code(d.buffer + d.position - 1, static_cast<std::size_t>(d.bytes - d.position + 1),
                           d.line.size());
}

// Takes what the byte-by-byte loop would take without acting on it: runs of
// ordinary bytes, whole colour codes and the CRs between them, each with the
// colour cleared first as each byte would have it, until a byte the loop must
// see (a line end, the end mark, a lone "@" or a "$"), the end of the buffer,
// or a line past the long line limit, which is passed on as the byte that
// reached it would pass it. The line's tail holds no "@" on entry, and none
// of these leaves one. The place in the buffer is kept here and stored back
// before anything that reads it runs.
void take_text(Display& d) {
  const std::uint8_t* const buffer = d.buffer;
  const std::size_t end = d.bytes;
  std::size_t at = d.position - 1u;  // from 0
  for (;;) {
    const std::uint8_t b = buffer[at];
    if (!acting_bytes.table[b]) {
      const std::size_t n = run_length(buffer + at, end - at, d.line.size());
      d.line.append(std::string_view(reinterpret_cast<const char*>(buffer + at), n));
      at += n;
    } else if (b == '@' && whole_colour_code(buffer + at, end - at, d.line.size())) {
      const std::string_view code(reinterpret_cast<const char*>(buffer + at), 4);
      at += 4;
      append_at_x_text(d.line, code);
    } else if (b == '\r') {
      ++at;
    } else {
      break;
    }
    if (d.line.size() > long_line) {
      d.position = static_cast<std::uint16_t>(at + 1);
      pass_long_line(d);
      return;
    }
    if (at >= end) break;
    last_colour.clear();
  }
  d.position = static_cast<std::uint16_t>(at + 1);
}

void read_file(Display& d) {
  d.bytes = 1;
  d.position = 2;
  do {
    last_colour.clear();
    if (d.position > d.bytes) {
      // A caller who hung up (or a SIGTERM) ends the display at the next
      // block, even in a file of endless lines that never reaches a line end.
      check_carrier();
      if (session.aborting) {
        d.bytes = 0;
        d.showing = true;
        break;
      }
      // A read that brings nothing leaves this Ctrl-Z: the end.
      d.buffer[0] = ctrl_z;
      d.position = 1;
      const int got = dos_read(d.handle, d.buffer, d.size);
      d.bytes = static_cast<std::uint16_t>(got < 0 ? 0 : got);
    }
    const std::uint8_t b = d.buffer[d.position - 1];
    const char c = static_cast<char>(b);
    if ((!acting_bytes.table[b] || (c == '@' && whole_colour_code_at(d))) && !at_sign_in_tail(d.line) &&
        d.line.size() <= long_line) {
      take_text(d);
    } else {
      ++d.position;
      if (c == '\r') {
      } else if (c == '\n') {
        end_of_line(d);
      } else if (c == ctrl_z) {
        flush_line(d);
        d.bytes = 0;
      } else {
        take_byte(d, c);
      }
    }
    if (!d.showing && d.bytes == 0) {
      display_raw_line("Sorry, help topic not available.");
      rewind(d);
      d.topic.clear();
      d.showing = true;
    }
  } while (d.bytes != 0);
}

// The parts of a name: everything up to the last separator, the file name,
// and the extension with its dot.
struct NameParts {
  std::string directory;
  std::string file;
  std::string extension;
};

NameParts split_name(std::string_view name) {
  NameParts p;
  const std::size_t sep = name.find_last_of("\\/:");
  const std::size_t file_at = sep == std::string_view::npos ? 0 : sep + 1;
  p.directory = name.substr(0, file_at);
  std::string_view rest = name.substr(file_at);
  const std::size_t dot = rest.rfind('.');
  if (dot != std::string_view::npos) {
    p.extension = rest.substr(dot);
    rest = rest.substr(0, dot);
  }
  p.file = rest;
  return p;
}

// One try of the variant search: the name with the security level in place
// of its first three letters, then the name as it stands.
bool try_variant(std::string_view name, std::string_view suffix, std::string_view level, Text<50>& found) {
  const Text<50> joined = std::string(name) + std::string(suffix);
  const NameParts p = split_name(joined);
  const std::size_t k = !suffix.empty() && suffix[0] == 'G' ? 4 : 3;
  if (p.file.size() > k && p.file[2] > '9') {
    const Text<50> with_level = p.directory + std::string(level) + p.file.substr(3) + p.extension;
    if (dos_exists(with_level)) {
      found = with_level;
      return true;
    }
  }
  const Text<50> plain = p.directory + p.file + p.extension;
  if (dos_exists(plain)) {
    found = plain;
    return true;
  }
  return false;
}

bool find_variant(std::string_view name, std::string_view level, Text<50>& found) {
  const std::string language(session.language.view());
  if (session.graphics_mode) {
    if (try_variant(name, "G" + language, level, found)) return true;
    if (try_variant(name, "G", level, found)) return true;
  }
  if (try_variant(name, language, level, found)) return true;
  return try_variant(name, "", level, found);
}

}  // namespace

bool more_check() {
  check_time_limit();
  if (session.aborting || output_stopped(line_count)) return true;
  // A screen drawn with cursor positioning is counted by where the cursor is.
  if (cursor_moved) {
    const int row = local_cursor_row();
    if (row >= 2 && row <= local_screen_rows() - 3 && lines_shown(line_count) && line_count <= 99) {
      line_count = static_cast<std::int16_t>(row + 1);
    }
  }
  const int page = session.user_record.page_length;
  if (session.nonstop_run || page <= 5) {
    // Without paging the count only tells whether lines stand on the screen;
    // held below the band of the caller's No, it never stops a long display
    // by itself.
    if (line_count > unpaged_line_hold && counting_lines(line_count)) line_count = unpaged_line_hold;
    return false;
  }
  if (line_count <= page) return false;

  const Text<255> saved_command = session.command_line;
  const Text<128> saved_param = session.param;
  const Text<30> saved_colour = last_colour;
  const std::int16_t saved_errors = input_error_count;
  count_input_error(0);

  Text<255> next_command = saved_command;
  bool stop = false;
  for (;;) {
    count_input_error(20);
    line_count = line_count_first_line;
    if (session.mode_letter != 'K') show_time_status(false);
    prompt_line("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
    line_count = line_count_first_line;
    next_param();
    const Text<255>& answer = session.param;
    if (answer.empty() || answer.front() == 'Y') break;
    if (answer.front() == 'N' && answer.at(1) == 'S') {
      line_count = line_count_non_stop;
      break;
    }
    // A dropped caller's answer is a No, whatever it was.
    if (answer.front() == 'N' || session.aborting) {
      if (!session.command_line.empty()) next_command = session.command_line;
      stop = true;
      line_count = line_count_answered_no;
      break;
    }
    if (answer == "?") {
      show_help_file("HVKMORE");
      continue;
    }
    if (answer.front() == 'F') {
      session.command_line.clear();
      continue;
    }
    if (answer.front() == '?') continue;
    // Not an answer: the whole line is the caller's next command.
    unget_param();
    next_command = session.command_line;
    stop = true;
    line_count = line_count_answered_no;
    break;
  }

  input_error_count = saved_errors;
  session.command_line = next_command;
  session.param = saved_param;
  last_colour = saved_colour;
  emit_text(last_colour);
  cursor_moved = false;
  return stop;
}

void force_more() {
  cursor_moved = false;
  line_count = static_cast<std::int16_t>(session.user_record.page_length + 1);
}

void display_file(std::string_view name_given, std::uint8_t mode) {
  const Text<50> name = name_given;
  if (more_check() || name.empty()) return;
  Text<4> level = text_of_integer(session.security_level);
  while (level.size() < 3) level = "0" + level;
  Text<50> found;
  if (!find_variant(name, level, found)) return;

  Display d;
  d.mode = mode;
  d.handle = dos_open(found, 0);
  if (d.handle < 0) return;
  default_colour();
  std::int32_t size = dos_maxavail() / 4;
  if (size > display_buffer_max) size = display_buffer_max;
  if (size < 1) {
    log_line("Can't allocate DISPLAY_FILE buffer!", true);
    dos_close(d.handle);
    return;
  }
  d.size = static_cast<std::uint16_t>(size);
  dos_getmem(d.buffer, d.size);
  if (mode == mode_help && !session.command_line.empty()) {
    d.topic = session.command_line;
    d.showing = false;
  }

  read_file(d);

  flush_line(d);
  dos_close(d.handle);
  dos_freemem(d.buffer);
  console_show_status(0);
  if (output_cancelled(line_count)) line_count = line_count_first_line;
}

void show_file(std::string_view name) { display_file(name, mode_plain); }

void show_help_file(std::string_view name) { display_file(name, mode_help); }

void display_requested_file(std::string_view name_given) {
  const Text<50> name = name_given;
  if (dos_exists(name) && access_display_allowed(name, session.pcb_dat.disp_security_file.view())) {
    show_file(name);
  } else {
    log_line("Rejected DISP request: " + name, true);
  }
}
