// The single output path. Its steps keep their order: the pending ^K line, one
// poll of the local keyboard, the caller's line, the capture file, the printer,
// the caller-alarm rule for the local copies, the current line, the local
// screen. Colour operations pass through sgr_text, so last_colour always holds
// the most recent colour asked for.
#include "caller_io/output.h"

#include <cstring>
#include <string>

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output_state.h"
#include "console/local_screen.h"
#include "console/sysop_keys.h"
#include "door/caller_log.h"
#include "door/door_run.h"
#include "door/session_state.h"
#include "foundation/runtime_error.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "platform/interrupts.h"
#include "serial/com_port.h"

bool print_output = false;

namespace {

constexpr std::string_view foreground_params[16] = {
    ";30", ";34", ";32", ";36", ";31", ";35", ";33", "",
    ";1;30", ";1;34", ";1;32", ";1;36", ";1;31", ";1;35", ";1;33", ";1"};

constexpr std::string_view background_params[16] = {
    "", ";44", ";42", ";46", ";41", ";45", ";43", ";47",
    ";5", ";5;44", ";5;42", ";5;46", ";5;41", ";5;45", ";5;43", ";5;47"};

// One poll of the local keyboard: a sysop key acts, ^K cancels the output,
// anything else waits in type_ahead for the next input.
void poll_local_keyboard() {
  if (!local_key_ready()) return;
  std::uint8_t key = local_read_key();
  if (key == 0) {
    sysop_key();
  } else if (key == 11) {
    disable_interrupts();
    cancel_output();
    enable_interrupts();
  } else if (key != lost_key) {
    type_ahead.push_back(static_cast<char>(key));
  }
}

int hex_digit_value(char c) {
  int v = static_cast<unsigned char>(c) - 48;
  if (v > 9) v -= 7;
  return v;
}

}  // namespace

void emit_text(std::string_view given) {
  // A copy of at most 255 bytes, as the kit's texts hold: what follows may
  // change the text passed in (the ^K line resets current_line, a sysop key
  // may show texts of its own). Only the bytes taken are copied.
  char copy[Str255::capacity];
  const std::size_t length = given.size() < sizeof copy ? given.size() : sizeof copy;
  if (length) std::memcpy(copy, given.data(), length);
  std::string_view text(copy, length);
  if (line_count > 8000) {
    line_count = 2000;
    display_line("^K");
  }
  poll_local_keyboard();
  if (text.empty()) return;
  if (!session.local_mode) send_to_caller(text);
  if (session.capture_open) {
    io_check(text_write(capture_file, text));
  }
  if (print_output) print_text(text);
  if (text.front() == '\a' && session.pcb_sys.caller_alarm_on[0] == ' ') text.remove_prefix(1);
  if (text.empty()) return;
  if (text.front() == '\r') current_line.clear();
  else current_line.append(text);
  if (session.pcb_sys.display_on[0] == '-') local_write(text);
}

void emit_char(char c) { emit_text(std::string_view(&c, 1)); }

void new_line() {
  com_wait_transmit(transmit_wait_level);
  check_carrier();
  emit_text("\r");
  emit_text("\n");
  ++line_count;
}

void display_raw(std::string_view text) { emit_text(text); }

void display_raw_line(std::string_view text) {
  display_raw(text);
  new_line();
}

void display_text(std::string_view text) {
  Str255 t = text;
  expand_macros(t);
  emit_text(t);
}

void display_line(std::string_view text) {
  display_text(text);
  new_line();
}

void beep() { emit_char('\a'); }

void emit_spaces(std::uint8_t count) {
  if (count == 0) return;
  emit_text(std::string(count, ' '));
}

void emit_space() { emit_spaces(1); }

void erase_prompt(std::uint8_t extra) {
  if (print_output) print_text("\n");
  std::size_t length = current_line.size();
  if (session.graphics_mode) {
    display_raw("\r\x1b[K");
  } else {
    emit_char('\r');
    emit_spaces(static_cast<std::uint8_t>((extra + length) & 0xFF));
    emit_char('\r');
  }
  default_colour();
}

void goto_xy(std::uint8_t column, std::uint8_t row) {
  emit_text("\x1b[" + std::string(text_of_integer(row).view()) + ";" +
            std::string(text_of_integer(column).view()) + "f");
}

void clear_screen() { emit_text("\x1b[2J"); }

void clear_eol() { emit_text("\x1b[K"); }

void default_colour() { emit_text(colour_text(0)); }

Text<30> sgr_text(std::string_view params) {
  Text<30> colour;
  if (session.graphics_mode) {
    colour.append("\x1b[");
    colour.append(params);
    colour.append("m");
  }
  last_colour = colour;
  return last_colour;
}

Text<20> colour_text(int index) {
  if (index < 0 || index > 8) index = 0;
  return sgr_text(colour_params[index]);
}

Text<30> at_x_text(std::string_view code) {
  Text<20> c = code;
  int b = hex_digit_value(c.at(2));
  int f = hex_digit_value(c.at(3));
  if (b == 0 && f == 0) {
    saved_attribute = local_attribute();
    return Text<30>();
  }
  if (b == 15 && f == 15) {
    f = saved_attribute & 0x0F;
    b = (saved_attribute >> 4) & 0x0F;
  }
  if (b < 0 || b > 15 || f < 0 || f > 15) return Text<30>();
  Text<30> params = "0";
  params.append(foreground_params[f]);
  params.append(background_params[b]);
  return sgr_text(params);
}
