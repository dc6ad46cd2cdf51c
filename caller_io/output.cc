// The single output path. Its steps keep their order: the pending ^K line, one
// poll of the local keyboard, the caller's line, the capture file, the printer,
// the caller-alarm rule for the local copies, the current line, the local
// screen. Colour operations pass through sgr_text, so last_colour always holds
// the most recent colour asked for.
#include "caller_io/output.h"

#include <array>
#include <cstring>
#include <string>

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output_state.h"
#include "door/caller_log.h"
#include "door/console_hooks.h"
#include "door/door_run.h"
#include "door/session_state.h"
#include "foundation/runtime_error.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "platform/interrupts.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"

namespace {

constexpr std::string_view foreground_params[16] = {";30",   ";34",   ";32",   ";36",   ";31",   ";35",
                                                    ";33",   "",      ";1;30", ";1;34", ";1;32", ";1;36",
                                                    ";1;31", ";1;35", ";1;33", ";1"};

constexpr std::string_view background_params[16] = {"",      ";44",   ";42",   ";46",   ";41",   ";45",
                                                    ";43",   ";47",   ";5",    ";5;44", ";5;42", ";5;46",
                                                    ";5;41", ";5;45", ";5;43", ";5;47"};

// The sequence sgr_text makes of "0" + foreground + background for each @X
// code (background digit times 16 plus foreground digit), worked out once:
// display files are full of them.
struct ColourSequence {
  std::uint8_t length = 0;
  char bytes[16] = {};
};

constexpr std::array<ColourSequence, 256> make_at_x_sequences() {
  std::array<ColourSequence, 256> table{};
  for (int b = 0; b < 16; ++b) {
    for (int f = 0; f < 16; ++f) {
      ColourSequence& s = table[static_cast<std::size_t>(b * 16 + f)];
      auto add = [&s](std::string_view part) {
        for (char c : part) s.bytes[s.length++] = c;
      };
      add("\x1b[0");
      add(foreground_params[f]);
      add(background_params[b]);
      add("m");
    }
  }
  return table;
}

constexpr std::array<ColourSequence, 256> at_x_sequences = make_at_x_sequences();

// Puts a sequence into a text from position at on (the text keeps what stands
// before it). Where the capacity has room for the whole block, its 16 bytes
// are moved at once: the bytes past the sequence lie beyond the text's length,
// where nothing reads them.
template <std::size_t N>
void put_sequence(Text<N>& text, std::size_t at, const ColourSequence& sequence) {
  text.truncate(at);
  if (text.size() + sizeof sequence.bytes <= N) {
    std::memcpy(text.data + text.size(), sequence.bytes, sizeof sequence.bytes);
    text.len = static_cast<std::uint8_t>(text.size() + sequence.length);
  } else {
    text.append(std::string_view(sequence.bytes, sequence.length));
  }
}

// The key of one poll of the local keyboard: a sysop key acts, ^K cancels the
// output, anything else waits in type_ahead for the next input.
void take_local_key() {
  std::uint8_t key = local_read_key();
  if (key == 0) {
    console_sysop_key();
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
  // At most 255 bytes, as the kit's texts hold. Some steps below can change
  // the text passed in (the ^K line resets current_line, a sysop key shows
  // texts of its own), so before one of them runs the text is copied, only
  // the bytes taken; ordinary output changes nothing it could be.
  char copy[Str255::capacity];
  std::string_view text = given.substr(0, sizeof copy);
  auto keep = [&text, &copy] {
    if (text.data() == copy || text.empty()) return;
    text_bytes::move(copy, text.data(), text.size());
    text = std::string_view(copy, text.size());
  };
  if (cancel_unshown(line_count)) {
    keep();
    line_count = line_count_cancelled;
    display_line("^K");
  }
  if (local_key_ready()) {
    keep();
    take_local_key();
  }
  if (text.empty()) return;
  // The driver's waits can cancel output, which empties the caller's command
  // and type_ahead; emptied texts keep their bytes, so a text passed from one
  // of them still reads the same, and nothing else of the kit runs meanwhile.
  if (!session.local_mode) send_to_caller(text);
  if (session.capture_open) {
    keep();
    io_check(text_write(capture_file, text));
  }
  if (print_output) {
    keep();
    print_text(text);
  }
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

namespace {

// Nothing can come between a line's text and its end: no ^K to show and no
// local key before the text (emit_text's first two steps), no copy to a
// capture file or printer, no bell for the local copies to drop, a line end
// that fits in one text, a transmit queue that new_line would not wait for
// (it holds no more than transmit_wait_level even with the whole text
// queued) and a carrier that check_carrier would find. The carrier is read
// before the text leaves instead of after it, as one line end earlier, and
// first: what the reading takes in from the line (a ^K) is then seen by the
// checks after it.
bool line_joinable(std::string_view text) {
  if (!output_state.lines_joined || session.capture_open || print_output) return false;
  if (text.size() > Str255::capacity - 2 || (!text.empty() && text.front() == '\a')) return false;
  if (!com.via_bios && com.port != 0 && com.transmit.count + text.size() > transmit_wait_level) return false;
  if (!carrier_held()) return false;
  return !cancel_unshown(line_count) && !local_key_ready();
}

}  // namespace

void emit_line(std::string_view text) {
  if (!line_joinable(text)) {
    emit_text(text);
    new_line();
    return;
  }
  // The caller's line and the local screen take the text and its line end as
  // one text, which leaves them as the three texts would; the current line
  // ends as the "\n" after the "\r" leaves it.
  char joined[Str255::capacity];
  text_bytes::move(joined, text.data(), text.size());
  joined[text.size()] = '\r';
  joined[text.size() + 1] = '\n';
  const std::string_view line(joined, text.size() + 2);
  if (!session.local_mode) send_to_caller(line);
  current_line = "\n";
  if (session.pcb_sys.display_on[0] == '-') local_write(line);
  ++line_count;
}

void display_raw(std::string_view text) { emit_text(text); }

void display_raw_line(std::string_view text) { emit_line(text); }

void display_text(std::string_view text) {
  Str255 t = text;
  expand_macros(t);
  emit_text(t);
}

void display_line(std::string_view text) {
  Str255 t = text;
  expand_macros(t);
  emit_line(t);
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
  emit_text("\x1b[" + std::string(text_of_integer(row).view()) + ";" + std::string(text_of_integer(column).view()) +
            "f");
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

namespace {

// The sequence of an @X code, with its effects (the attribute saved by @X00,
// last_colour set for a colour); none when the code gives nothing.
const ColourSequence* at_x_sequence(std::string_view code) {
  auto digit = [code](std::size_t i) { return hex_digit_value(i < code.size() ? code[i] : '\0'); };
  int b = digit(2);
  int f = digit(3);
  if (b == 0 && f == 0) {
    saved_attribute = local_attribute();
    return nullptr;
  }
  if (b == 15 && f == 15) {
    f = saved_attribute & 0x0F;
    b = (saved_attribute >> 4) & 0x0F;
  }
  if (b < 0 || b > 15 || f < 0 || f > 15) return nullptr;
  // As sgr_text of "0" + foreground + background.
  if (!session.graphics_mode) {
    last_colour.clear();
    return nullptr;
  }
  const ColourSequence& sequence = at_x_sequences[static_cast<std::size_t>(b * 16 + f)];
  put_sequence(last_colour, 0, sequence);
  return &sequence;
}

}  // namespace

Text<30> at_x_text(std::string_view code) {
  const ColourSequence* sequence = at_x_sequence(code);
  Text<30> result;
  if (sequence) put_sequence(result, 0, *sequence);
  return result;
}

void append_at_x_text(Text<255>& line, std::string_view code) {
  if (const ColourSequence* sequence = at_x_sequence(code)) put_sequence(line, line.size(), *sequence);
}
