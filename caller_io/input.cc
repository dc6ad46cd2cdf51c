// Caller input. get_key is the one place the door waits for a key: every pass
// of its loop checks the time limit, the sysop's keys, the cancel state and the
// caller's line, and an idle pass gives up the time slice (poll() on the host).
// Above it the line editor, the command line with its non-stop suffix, the
// words of a command and the command translation file.
#include "caller_io/input.h"

#include <cstring>
#include <string>

#include "caller_io/display_file.h"
#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "door/caller_log.h"
#include "door/console_hooks.h"
#include "door/door_run.h"
#include "door/pcboard_files.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/multitasker.h"
#include "foundation/runtime_error.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "platform/host_clock.h"
#include "platform/host_wait.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"

InputState input_state;

namespace {

constexpr std::uint8_t key_bs = 8;
constexpr std::uint8_t key_tab = 9;
constexpr std::uint8_t key_lf = 10;
constexpr std::uint8_t key_cr = 13;
constexpr std::uint8_t key_esc = 27;
constexpr std::uint8_t key_del = 127;

// Three arrows shown and wiped: the answer to a control key the editor has no
// use for.
constexpr std::string_view refused_key_mark = "\x18\x18\x18\b\b\b   \b\b\b";
// A bell and one arrow, wiped: the field is full.
constexpr std::string_view field_full_mark = "\a\x18\b \b";
constexpr std::string_view rubout = "\b \b";

bool& carrier_guard = input_state.carrier_guard;

// What the line editor needs while it collects one field.
struct FieldEdit {
  Text<255>& buffer;
  std::size_t max;
  bool echo;
  Text<255> saved_line;  // the prompt on screen when the editor began
};

// What stands in the field on the screen: its characters, or a dot for each
// while echo is off, so a password never reaches the caller, the capture file
// or the current line.
Text<255> shown_text(const FieldEdit& f) {
  if (f.echo) return f.buffer;
  return std::string(f.buffer.size(), '.');
}

void redisplay_prompt(const FieldEdit& f) {
  type_ahead.clear();
  emit_char('\r');
  emit_text(f.saved_line);
  line_count = line_count_first_line;
}

// False when the key did not go in (filtered out, or the field was full).
bool insert_key(FieldEdit& f, std::uint8_t key) {
  char c = static_cast<char>(key);
  filter_input_char(c);
  if (c == 0) return false;
  if (f.buffer.size() >= f.max) {
    display_raw(field_full_mark);
    return false;
  }
  if (local_cursor_column() >= 80) new_line();
  f.buffer.push_back(c);
  emit_char(f.echo ? c : '.');
  return true;
}

void rub_out_last(FieldEdit& f) {
  if (f.buffer.empty()) return;
  f.buffer.truncate(f.buffer.size() - 1);
  display_raw(rubout);
}

// The first " NS" of the command, or else its first ";NS", when it ends it.
void apply_nonstop_suffix() {
  Text<255>& line = session.command_line;
  std::size_t at = line.find(" NS");
  if (at == std::string_view::npos) at = line.find(";NS");
  if (at != std::string_view::npos && at + 3 == line.size()) {
    line.truncate(at);
    line_count = line_count_non_stop;
  }
}

// One line of the translation file: a minimum level, the from-word and the
// to-text (the rest after the from-word's delimiter, its leading blanks
// removed so that aligned columns read as meant).
struct Translation {
  std::int16_t level = 0;
  Text<128> from;
  Text<255> to;
};

Translation parse_translation(const Text<255>& line) {
  Translation t;
  Text<255> rest = line;
  t.level = integer_of_text(take_word(rest).view());
  t.from = take_word(rest);
  trim_left(rest);
  t.to = rest;
  return t;
}

// Finds the first line that the caller's level allows for this word.
bool find_translation(std::string_view file_name, Translation& found) {
  readbas_comment_char = ';';
  openfile(file_name);
  if (!open_ok) return false;
  bool matched = false;
  while (!readbas_eof()) {
    Text<255> line;
    read_line_text(line, 256);
    if (line == "\x1a") break;
    if (line.empty()) continue;
    Translation t = parse_translation(line);
    if (t.level <= session.security_level && t.from == session.param) {
      found = t;
      matched = true;
      break;
    }
  }
  closefile();
  return matched;
}

}  // namespace

std::uint8_t get_key() {
  const char remembered = activity_code;
  if (!type_ahead.empty()) {
    const std::uint8_t key = static_cast<std::uint8_t>(type_ahead[0]);
    type_ahead.erase(0, 1);
    return key;
  }
  if (input_file_active) {
    char c = 0;
    if (!text_eof(input_file) && text_read_char(input_file, c) == 0) {
      key_from_caller = false;
      return static_cast<std::uint8_t>(c);
    }
    text_close(input_file);
    input_file_active = false;
  }

  com_drain();
  com.xoff_char = xoff_none;
  std::int32_t start = seconds_since_midnight();
  std::int32_t last = 0;
  // In 32 bits: a 16-bit product would turn a long time-out into a short one.
  const std::int32_t limit = 60 * static_cast<std::int32_t>(session.pcb_dat.keyboard_timeout);
  std::uint8_t key = lost_key;
  for (;;) {
    check_time_limit();
    if (session.aborting) {
      key = lost_key;
      break;
    }
    if (local_key_ready()) {
      key_from_caller = false;
      key = local_read_key();
      if (key == 0) {
        console_sysop_key();
        key = no_key;
      } else if (key == lost_key) {
        key = no_key;
      }
      break;
    }
    if (output_cancelled(line_count)) {
      key = cancelled_key;
      break;
    }
    if (!session.local_mode) {
      key_from_caller = true;
      if (!com_carrier()) {
        check_carrier();
        if (!com_carrier()) {
          key = lost_key;
          break;
        }
      }
      if (com_key_ready()) {
        key = com_read_key();
        if (key != lost_key) break;
      }
    }
    std::int32_t elapsed = seconds_since_midnight() - start;
    // Midnight or a clock change: the count starts again.
    if (elapsed < 0 || elapsed > 9999) {
      elapsed = 0;
      start = seconds_since_midnight();
    }
    if (elapsed == last) {
      // Nothing here acts before the clock's next second: the status line,
      // the time-out and its bells, the time limit. A key, the line or a
      // signal ends the wait sooner.
      host_wait_until_next_second();
      give_up_time_slice();
    } else {
      if (limit > 0 && elapsed >= limit) {
        keyboard_time_expired();
        key = lost_key;
        break;
      }
      const std::int32_t second = elapsed % 60;
      if (second == 2 || second == 30 || second == 55 || second == 58) {
        console_show_status(0);
        // No time-out while the sysop chats with the caller.
        if (elapsed >= 55 && session.chat_active) start = seconds_since_midnight();
        if (limit > 0 && limit - elapsed < 90) beep();
        // The bell went out as text, which arms ^S again; while waiting it is a key.
        com.xoff_char = xoff_none;
      }
    }
    last = elapsed;
  }
  set_activity(remembered);
  return key;
}

bool carrier_held() { return carrier_guard || session.local_mode || com_carrier(); }

void check_carrier() {
  if (carrier_held()) return;
  carrier_guard = true;
  if (!session.aborting && !session.logged_off) {
    delay_ms(1000);
    if (!com_carrier() && (session.mode_letter == '-' || session.mode_letter == 'N')) {
      new_line();
      log_line("Carrier Lost ...", true);
    }
  }
  session.aborting = true;
  carrier_guard = false;
}

void edit_field(Text<255>& buffer, int max, bool echo) {
  FieldEdit f{buffer, static_cast<std::size_t>(max < 0 ? 0 : (max > 255 ? 255 : max)), echo, current_line};
  cursor_moved = false;
  if (cancel_unshown_at_prompt(line_count)) redisplay_prompt(f);
  line_count = line_count_first_line;
  default_colour();
  emit_text(shown_text(f));
  console_poll_node_chat();
  std::uint8_t key = 0;
  do {
    disconnect_warning();
    if (output_cancelled(line_count)) {
      redisplay_prompt(f);
      default_colour();
      emit_text(shown_text(f));
    }
    key = get_key();
    default_colour();
    switch (key) {
      case key_cr:
      case key_lf:
      case no_key: break;
      case key_esc:
        if (session.pcb_dat.esc_as_char) {
          insert_key(f, key);
        } else {
          while (!f.buffer.empty()) rub_out_last(f);
        }
        break;
      case key_tab:
        // To the next multiple of four, or to the end of the field.
        do {
          if (!insert_key(f, ' ')) break;
        } while (f.buffer.size() != f.max && f.buffer.size() % 4 != 0);
        break;
      case key_bs:
      case key_del: rub_out_last(f); break;
      case cancelled_key: cancel_output(); break;
      case lost_key:
        check_carrier();
        buffer = "\xE3";
        return;
      default:
        if (key >= 32) {
          insert_key(f, key);
        } else {
          display_raw(refused_key_mark);
        }
        break;
    }
  } while (key != key_cr && !session.aborting);
  current_line = f.saved_line + shown_text(f);
  cursor_moved = false;
}

void edit_line(Text<255>& buffer, int max) {
  buffer.clear();
  edit_field(buffer, max, true);
}

void read_command_line(std::int16_t erase) {
  session.command_line.clear();
  std::memset(session.command_line.data, 0, sizeof session.command_line.data);
  edit_line(session.command_line, 255);
  upper_case(session.command_line);
  if (erase > 0) {
    erase_prompt(static_cast<std::uint8_t>(session.command_line.size()));
  } else {
    new_line();
  }
  apply_nonstop_suffix();
}

void read_line() { read_command_line(0); }

void show_prompt(std::string_view prompt, std::string_view hint) {
  const Text<80> p = prompt;
  const Text<80> h = hint;
  display_text("$YELLOW$" + p + " $GREEN$" + h);
}

void prompt_line(std::string_view prompt, std::string_view hint) {
  const Text<80> p = prompt;
  const Text<80> h = hint;
  show_prompt(p, h);
  read_command_line(static_cast<std::int16_t>(h.size() + p.size() + 12));
  translate_command("HVKXMORE");
  line_count = line_count_first_line;
}

void prompt_and_read(std::string_view prompt, std::string_view hint) {
  show_prompt(prompt, hint);
  read_command_line(0);
}

void prompt_for_choice(std::string_view prompt) { prompt_and_read(prompt, "(Enter)=none? "); }

void wait_for_enter() {
  new_line();
  session.param.clear();
  session.command_line.clear();
  prompt_line("Press (Enter) to continue:", "");
}

void pause_if_needed() {
  if (!expert_mode() && lines_shown(line_count) && !session.nonstop_run) wait_for_enter();
}

Text<128> take_word(Text<255>& source) {
  trim_left(source);
  trim_right(source);
  std::size_t n = 0;
  while (n < source.size()) {
    const unsigned char c = source.byte(n);
    if (c <= 32 || c == ';' || c == ',') break;
    ++n;
  }
  Text<128> word = source.view().substr(0, n);
  source.erase(0, n < source.size() ? n + 1 : n);
  return word;
}

void next_param() {
  // A command is being read after an answer of No.
  if (answered_no(line_count)) line_count = line_count_first_line;
  session.param.clear();
  session.param = take_word(session.command_line);
  session.param_value = integer_of_text(session.param.view());
}

void unget_param() {
  if (!session.param.empty()) session.command_line = session.param + " " + session.command_line;
  trim_right(session.command_line);
}

void translate_command(std::string_view file_name) {
  Text<50> name = file_name;
  next_param();
  if (!session.param.empty() && !name.empty()) {
    const Text<50> with_language = name + session.language;
    if (dos_exists(with_language)) name = with_language;
    Translation t;
    if (dos_exists(name) && find_translation(name, t)) {
      if (session.capture_open) {
        io_check(text_write_line(capture_file,
                                 "[xlat: from=" + session.param + " to=" + t.to + " " + session.command_line + "]"));
      }
      session.param = t.to;
      if (t.to.starts_with("DISP-")) {
        Text<255> rest = t.to.view().substr(5);
        const Text<128> file = take_word(rest);
        display_requested_file(file);
        if (output_stopped(line_count)) wait_for_enter();
        session.param = rest;
      }
    }
  }
  unget_param();
}

void request_redisplay() {
  type_ahead.clear();
  line_count = line_count_cancelled;
}

void set_activity(char code) {
  if (code == activity_code) return;
  activity_code = code;
  const int index = static_cast<unsigned char>(code) - '0';
  if (index >= 0 && index < activity_table_size) current_activity = activity_table[index];
  console_show_status(0);
}

void keyboard_time_expired() {
  new_line();
  log_line("Keyboard Time Expired!", true);
  session.aborting = true;
}

void hang_up() {
  com_drain();
  // A modem whose speed to the computer differs from the caller's needs
  // longer to pass on what is still buffered. A caller already gone takes
  // nothing more, and the host allows only seconds to log them off.
  const bool speeds_differ = session.pcb_sys.dte_speed.view() != session.pcb_sys.connect_speed_field.view();
  const bool caller_there = session.local_mode || com_carrier();
  if (caller_there) delay_ms(!session.local_mode && speeds_differ ? 5000 : 500);
  com_lower_dtr();
  delay_ms(500);
}

void read_modem_reply() {
  com_drain();
  const std::int32_t start = ms_since_midnight();
  const std::int64_t gives_up = host_monotonic_ms() + 5010;
  session.param.clear();
  session.command_line.clear();
  while (session.command_line.empty()) {
    const bool ready = com_key_ready();
    if (ready) {
      const std::uint8_t c = com_read_key();
      if (c >= 32 && c <= 126) {
        session.param.push_back(static_cast<char>(c));
      } else if (c == key_lf && session.param.size() >= 2) {
        session.command_line = session.param;
        session.param.clear();
      }
    }
    if (!session.command_line.empty()) break;
    const std::int32_t elapsed = ms_since_midnight() - start;
    if (elapsed > 5000 || elapsed < 0) {
      session.command_line = "?";
    } else if (!ready) {
      // Past that moment on the monotonic clock (the local one was set
      // back), the wait keeps its short bound rather than none.
      if (host_monotonic_ms() < gives_up) host_wait_until(gives_up);
      give_up_time_slice();
    }
  }
}

void go_off_hook() {
  // Only a modem takes the off-hook command; a socket, pipe or pty has none.
  if (com.port == 0 || session.local_mode || !com_has_modem()) return;
  local_write("Going Off-Hook ...");
  com_raise_dtr();
  int tries = 0;
  for (;;) {
    ++tries;
    if (com_key_ready()) read_modem_reply();
    if (com_carrier()) {
      com_lower_dtr();
      delay_ms(500);
      com_raise_dtr();
      delay_ms(200);
    }
    // Whatever the modem still has to say is read until it falls silent.
    send_to_caller("\r");
    do {
      read_modem_reply();
    } while (session.command_line != "?");
    send_to_caller(std::string(session.pcb_dat.offhook_command.view()) + "\r");
    do {
      read_modem_reply();
    } while (session.command_line.starts_with("A"));
    local_write(session.command_line + " ");
    if (session.command_line == "OK" || session.command_line.starts_with("?") || tries > 5) break;
  }
  local_write("\r\n");
}

void reset_input_state() {
  if (input_file_active) text_close(input_file);
  input_state = InputState{};
}
