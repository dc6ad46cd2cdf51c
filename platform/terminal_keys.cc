#include "platform/terminal_keys.h"

#include <map>

#include "platform/cp437_glyphs.h"

namespace {

struct KeySequence {
  const char* bytes;
  std::uint8_t scan;
};

// Sequences that mean the same key on every common terminal. F11 and F12 of
// xterm (ESC [23~, ESC [24~) are Shift-F1 and Shift-F2 on VT220-numbered
// terminals; the open terminal's terminfo settles which (host_screen).
// clang-format off
constexpr KeySequence builtin_keys[] = {
    // F1..F10: xterm and VT100 (SS3), VT220 and rxvt, the Linux console.
    {"\x1bOP", 59}, {"\x1bOQ", 60}, {"\x1bOR", 61}, {"\x1bOS", 62},
    {"\x1b[11~", 59}, {"\x1b[12~", 60}, {"\x1b[13~", 61}, {"\x1b[14~", 62},
    {"\x1b[[A", 59}, {"\x1b[[B", 60}, {"\x1b[[C", 61}, {"\x1b[[D", 62}, {"\x1b[[E", 63},
    {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66},
    {"\x1b[20~", 67}, {"\x1b[21~", 68},
    {"\x1b[23~", scan_f11}, {"\x1b[24~", scan_f12},
    // Shift-F3..F10 as VT220 F13..F20 (Linux console, rxvt).
    {"\x1b[25~", 86}, {"\x1b[26~", 87}, {"\x1b[28~", 88}, {"\x1b[29~", 89},
    {"\x1b[31~", 90}, {"\x1b[32~", 91}, {"\x1b[33~", 92}, {"\x1b[34~", 93},
    // Older xterm: Shift-F1..F4 as SS3 with a modifier digit.
    {"\x1bO2P", 84}, {"\x1bO2Q", 85}, {"\x1bO2R", 86}, {"\x1bO2S", 87},
    // Cursor keys in both cursor-key modes.
    {"\x1b[A", scan_up}, {"\x1b[B", scan_down}, {"\x1b[C", scan_right}, {"\x1b[D", scan_left},
    {"\x1bOA", scan_up}, {"\x1bOB", scan_down}, {"\x1bOC", scan_right}, {"\x1bOD", scan_left},
    {"\x1b[H", scan_home}, {"\x1b[F", scan_end}, {"\x1bOH", scan_home}, {"\x1bOF", scan_end},
    {"\x1b[1~", scan_home}, {"\x1b[4~", scan_end}, {"\x1b[7~", scan_home}, {"\x1b[8~", scan_end},
    {"\x1b[2~", scan_insert}, {"\x1b[3~", scan_delete},
    {"\x1b[5~", scan_page_up}, {"\x1b[6~", scan_page_down},
};
// clang-format on

// The keypad in application mode sends SS3 and a letter for what its keys
// show; they arrive as the ordinary characters.
constexpr struct {
  char final;
  char key;
} keypad_keys[] = {
    {'M', 13},  {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'},
    {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

// xterm's modified function keys: ESC [1;mP .. ESC [21;m~ with m = 2 Shift,
// 3 Alt, 5 Ctrl.
constexpr const char* xterm_function_stems[10] = {
    "1;%P", "1;%Q", "1;%R", "1;%S", "15;%~", "17;%~", "18;%~", "19;%~", "20;%~", "21;%~",
};

// Alt with a letter gives the letter key's scan code.
constexpr std::uint8_t alt_letter_scans[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// What a sequence gives: an extended key (0 and the scan code) or an
// ordinary key byte.
struct PcKey {
  bool extended;
  std::uint8_t code;
};

std::map<std::string, PcKey>& table() {
  static std::map<std::string, PcKey> keys;
  return keys;
}

bool table_filled = false;

void fill_builtin() {
  auto& keys = table();
  keys.clear();
  table_filled = true;
  for (const KeySequence& k : builtin_keys) keys[k.bytes] = {true, k.scan};
  for (const auto& k : keypad_keys) keys[std::string("\x1bO") + k.final] = {false, static_cast<std::uint8_t>(k.key)};
  const struct {
    char digit;
    std::uint8_t base;
  } modifiers[] = {{'2', scan_shift_f1}, {'3', scan_alt_f1}, {'5', scan_ctrl_f1}};
  for (const auto& m : modifiers) {
    for (int f = 0; f < 10; ++f) {
      std::string seq = "\x1b[";
      for (const char* p = xterm_function_stems[f]; *p; ++p) seq += (*p == '%') ? m.digit : *p;
      keys[seq] = {true, static_cast<std::uint8_t>(m.base + f)};
    }
  }
}

std::map<std::string, PcKey>& keys_table() {
  if (!table_filled) fill_builtin();
  return table();
}

enum class Match { none, partial, full };

// Looks for a table entry that pending begins with (full) or that begins with
// pending (partial: more bytes may complete it).
Match match_table(const std::string& pending, std::size_t& matched, PcKey& value) {
  Match result = Match::none;
  for (const auto& [seq, key] : keys_table()) {
    if (pending.size() >= seq.size()) {
      if (pending.compare(0, seq.size(), seq) == 0 && seq.size() > matched) {
        matched = seq.size();
        value = key;
        result = Match::full;
      }
    } else if (result == Match::none && seq.compare(0, pending.size(), pending) == 0) {
      result = Match::partial;
    }
  }
  return result;
}

// Length of a complete control sequence by the ECMA-48 grammar (ESC [ then
// parameter bytes, intermediate bytes and one final byte; ESC O and one
// byte), 0 while it is unfinished, -1 when pending is no such sequence.
int control_sequence_length(const std::string& pending) {
  if (pending.size() < 2) return 0;
  if (pending[1] == 'O') return pending.size() >= 3 ? 3 : 0;
  if (pending[1] != '[') return -1;
  std::size_t i = 2;
  while (i < pending.size() && pending[i] >= 0x30 && pending[i] <= 0x3F) ++i;
  while (i < pending.size() && pending[i] >= 0x20 && pending[i] <= 0x2F) ++i;
  if (i == pending.size()) return 0;
  unsigned char final = static_cast<unsigned char>(pending[i]);
  if (final >= 0x40 && final <= 0x7E) return static_cast<int>(i + 1);
  return -1;
}

// Decodes one escape-led key at the front. Returns the bytes used, 0 to wait.
std::size_t decode_escape(const std::string& pending, bool timed_out, std::string& keys) {
  std::size_t matched = 0;
  PcKey value{};
  Match m = match_table(pending, matched, value);
  if (m == Match::partial && !timed_out) return 0;
  if (m == Match::full) {
    if (value.extended) keys += '\0';
    keys += static_cast<char>(value.code);
    return matched;
  }
  int length = control_sequence_length(pending);
  if (length == 0 && !timed_out) return 0;
  if (length > 0) {
    // A complete sequence of a key the kit has no use for: swallowed, so it
    // does not type its letters into the caller's line.
    return static_cast<std::size_t>(length);
  }
  if (pending.size() == 1) {
    if (!timed_out) return 0;
    keys += '\x1b';
    return 1;
  }
  std::uint8_t alt = alt_scan_code(pending[1]);
  if (alt != 0) {
    keys += '\0';
    keys += static_cast<char>(alt);
    return 2;
  }
  keys += '\x1b';
  return 1;
}

// Decodes one UTF-8 character at the front. Returns the bytes used, 0 to wait.
std::size_t decode_utf8(const std::string& pending, bool timed_out, std::string& keys) {
  unsigned char lead = static_cast<unsigned char>(pending[0]);
  std::size_t extra;
  char32_t u;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    u = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    u = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    u = lead & 0x07;
  } else {
    return 1;  // not a lead byte: dropped
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    if (k >= pending.size()) return timed_out ? pending.size() : 0;
    unsigned char c = static_cast<unsigned char>(pending[k]);
    if ((c & 0xC0) != 0x80) return k;  // broken: drop what came so far
    u = (u << 6) | (c & 0x3F);
  }
  int b = cp437_high_byte_of(u);
  if (b >= 0) keys += static_cast<char>(b);
  return extra + 1;
}

}  // namespace

std::uint8_t alt_scan_code(char c) {
  if (c >= 'a' && c <= 'z') return alt_letter_scans[c - 'a'];
  if (c >= 'A' && c <= 'Z') return alt_letter_scans[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  return 0;
}

void add_terminal_key(std::string_view sequence, std::uint8_t scan_code) {
  if (sequence.size() < 2 || sequence[0] != '\x1b') return;
  keys_table()[std::string(sequence)] = {true, scan_code};
}

void reset_terminal_keys() { fill_builtin(); }

void decode_terminal_keys(std::string& pending, bool timed_out, std::string& keys) {
  std::size_t used_total = 0;
  while (used_total < pending.size()) {
    std::string rest = pending.substr(used_total);
    unsigned char c = static_cast<unsigned char>(rest[0]);
    std::size_t used;
    if (c == 0x1B) {
      used = decode_escape(rest, timed_out, keys);
    } else if (c >= 0x80) {
      used = decode_utf8(rest, timed_out, keys);
    } else {
      used = 1;
      if (c == 127) keys += '\x08';                   // the terminal's Backspace key
      else if (c != 0) keys += static_cast<char>(c);  // a NUL would look like an extended key
    }
    if (used == 0) break;
    used_total += used;
  }
  pending.erase(0, used_total);
}
