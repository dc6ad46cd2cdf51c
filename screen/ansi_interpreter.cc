#include "screen/ansi_interpreter.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/byte_scan.h"
#include "platform/host_screen.h"

bool cursor_moved = false;
AnsiState ansi;

namespace {

// ANSI colour numbers (red 1, green 2, yellow 3, blue 4, ...) to the PC's.
constexpr std::uint8_t pc_colour_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t monochrome_mode = 7;

void start_sequence() {
  ansi.in_sequence = true;
  ansi.skip_next = true;
  for (std::uint8_t& p : ansi.params) p = 1;
  ansi.stored = 0;
  ansi.number = 0;
  ansi.digit_seen = false;
}

// Targets below 1 become 1; a target outside the window is ignored by the
// screen's goto.
void move_cursor(int column, int row) {
  if (column < 1) column = 1;
  if (row < 1) row = 1;
  host_screen_goto(column, row);
  cursor_moved = true;
}

// What each SGR parameter does to an attribute laid out as the PC's (colour
// bits 0-2, bold 3, background 4-6, blink 7): the bits it keeps and the bits
// it sets. 0 resets to light grey on black, 1 bold, 5 blink, 30..37 and
// 40..47 the colours; the rest change nothing.
struct SgrEffect {
  std::uint8_t keep = 0xFF;
  std::uint8_t set = 0;
};

constexpr std::array<SgrEffect, 256> make_sgr_effects() {
  std::array<SgrEffect, 256> effects{};
  effects[0] = {0x00, 0x07};
  effects[1] = {0xFF, 0x08};
  effects[5] = {0xFF, 0x80};
  for (int k = 0; k < 8; ++k) {
    effects[static_cast<std::size_t>(30 + k)] = {0xF8, pc_colour_of_ansi[k]};
    effects[static_cast<std::size_t>(40 + k)] = {0x8F, static_cast<std::uint8_t>(pc_colour_of_ansi[k] << 4)};
  }
  return effects;
}

constexpr std::array<SgrEffect, 256> sgr_effects = make_sgr_effects();

// The effects of parameters one after the other, as one effect: what the
// first keeps and the second keeps, what the first sets and the second keeps
// plus what the second sets.
constexpr SgrEffect then(SgrEffect first, SgrEffect second) {
  return {static_cast<std::uint8_t>(first.keep & second.keep),
          static_cast<std::uint8_t>((first.set & second.keep) | second.set)};
}

// Blink and bold start from the screen's attribute, the colours from the
// interpreter's own; the parameters' effect (each parameter in order) acts on
// that.
void apply_sgr(SgrEffect effect) {
  const std::uint8_t current = host_screen_attribute();
  std::uint8_t state = static_cast<std::uint8_t>(ansi.foreground | (ansi.background << 4) | (current & 0x88));
  state = static_cast<std::uint8_t>((state & effect.keep) | effect.set);
  ansi.foreground = state & 0x07;
  ansi.background = (state >> 4) & 0x07;
  std::uint8_t attr = state;
  // A monochrome adapter has no colours: any background shows as inverse.
  if (ansi.background != 0 && host_video_mode() == monochrome_mode) attr &= 0xF8;
  host_screen_set_attribute(attr);
}

// The stored parameters of a sequence taken byte by byte.
void set_attributes() {
  SgrEffect effect;
  for (int i = 0; i < ansi.stored; ++i) effect = then(effect, sgr_effects[ansi.params[i]]);
  apply_sgr(effect);
}

// Every command but m, with its first two parameters (1 where none was given).
void run_cursor_command(char letter, std::uint8_t p1, std::uint8_t p2) {
  auto x = [] { return host_screen_where_x(); };
  auto y = [] { return host_screen_where_y(); };
  switch (letter) {
    case 'A': move_cursor(x(), y() - p1); break;
    case 'B': move_cursor(x(), y() + p1); break;
    case 'C': move_cursor(x() + p1, y()); break;
    case 'D': move_cursor(x() - p1, y()); break;
    case 'H':
    case 'f': move_cursor(p2, p1); break;
    case 'J': host_screen_clear_window(); break;
    case 'K': host_screen_clear_eol(); break;
    case 's':
      ansi.saved_column = x();
      ansi.saved_row = y();
      break;
    case 'u': move_cursor(ansi.saved_column, ansi.saved_row); break;
    default: break;
  }
}

void run_command(char letter) {
  // Colours come far more often than anything else.
  if (letter == 'm') set_attributes();
  else run_cursor_command(letter, ansi.params[0], ansi.params[1]);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What a whole sequence asks for: its letter, its first two parameters (1
// where none was given) and the effect of its parameters on the colours.
struct Command {
  char letter = 0;
  std::uint8_t p1 = 1;
  std::uint8_t p2 = 1;
  SgrEffect effect;
};

void run(const Command& c) {
  if (c.letter == 'm') apply_sgr(c.effect);
  else run_cursor_command(c.letter, c.p1, c.p2);
}

// A sequence that stands whole in the text, parsed in one pass: p is the
// byte after ESC, count the bytes from there on. Returns how many it takes
// (the byte after ESC through the letter), or 0 when it meets a byte other
// than a digit, ";" or a letter, or the text's end, before the letter: then
// the byte-by-byte parse takes the sequence. The parameters act as the
// stored ones would: the first ten, one without digits counting as 1, a
// last one only with digits.
std::size_t parse_whole(const char* p, std::size_t count, Command& command) {
  std::uint8_t number = 0;
  bool digit_seen = false;
  int stored = 0;
  auto store = [&](std::uint8_t value) {
    if (stored == 0) command.p1 = value;
    else if (stored == 1) command.p2 = value;
    command.effect = then(command.effect, sgr_effects[value]);
    ++stored;
  };
  for (std::size_t i = 1; i < count; ++i) {
    const char c = p[i];
    if (c >= '0' && c <= '9') {
      number = static_cast<std::uint8_t>(number * 10 + (c - '0'));
      digit_seen = true;
    } else if (c == ';') {
      if (stored < 10) {
        store(digit_seen ? number : 1);
        number = 0;
        digit_seen = false;
      }
    } else if (is_letter(c)) {
      if (stored < 10 && digit_seen) store(number);
      command.letter = c;
      return i + 1;
    } else {
      return 0;
    }
  }
  return 0;
}

// Display files repeat a handful of short sequences (their colour codes)
// thousands of times, and what a sequence asks for depends on its bytes
// alone: the commands of sequences of up to sixteen bytes after ESC are
// kept, found by those bytes.
struct KnownSequence {
  // The bytes through the letter, zeros after it; 0 and 0 for an empty
  // slot (a sequence ends with a letter).
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  Command command;
};

constexpr int known_slots_bits = 6;
KnownSequence known_sequences[1 << known_slots_bits];

// Up to eight bytes from p as one word, zeros past count.
std::uint64_t word_at(const unsigned char* p, std::size_t count) {
  if (count >= 8) return byte_scan::load_word(p);
  // Put together in a register: a word stored a byte at a time and read
  // back whole would wait for the stores.
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < count; ++i) w |= std::uint64_t{p[i]} << (8 * i);
  return w;
}

// The bytes of the word that are letters, flagged in their high bits.
constexpr std::uint64_t letter_bytes(std::uint64_t w) {
  constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t folded = (w | 0x2020202020202020ull) & lows;  // upper case as lower
  const std::uint64_t from_a = (folded + byte_scan::ones * (0x80 - 'a')) & byte_scan::highs;
  const std::uint64_t past_z = (folded + byte_scan::ones * (0x80 - 'z' - 1)) & byte_scan::highs;
  return from_a & ~past_z & ~w & byte_scan::highs;
}

// letter_bytes of the first eight of sixteen bytes, by the processor's
// vector compares: a byte folded to lower case, less 'a', is below 26 only
// for a letter (a byte from 0x80 on stays above).
std::uint64_t letter_bytes_of_block(const unsigned char* p) {
  const byte_scan::Block folded = byte_scan::load_block(p) | 0x20;
  const auto letters = static_cast<byte_scan::Block>(folded - 'a') < 26;
  std::uint64_t low;
  std::memcpy(&low, &letters, sizeof low);
  return low & byte_scan::highs;
}

// The word's bytes through the first flagged one, zeros after it.
constexpr std::uint64_t through_first(std::uint64_t w, std::uint64_t flags) {
  const int end_bits = std::countr_zero(flags) + 1;
  return end_bits == 64 ? w : w & ((std::uint64_t{1} << end_bits) - 1);
}

// Carries out the sequence whose byte after ESC is p[0] when it stands
// whole in the text; returns how many bytes it took, 0 when it does not.
std::size_t whole_sequence(const char* p, std::size_t count) {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  KnownSequence* slot = nullptr;
  if constexpr (std::endian::native == std::endian::little) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    // The first letter after the skipped byte ends the sequence.
    const std::uint64_t w = word_at(bytes, count);
    std::uint64_t letters = (count >= 16 ? letter_bytes_of_block(bytes) : letter_bytes(w)) & ~std::uint64_t{0xFF};
    std::size_t length = 0;
    if (letters != 0) {
      first = through_first(w, letters);
      length = static_cast<std::size_t>(std::countr_zero(letters)) / 8 + 1;
    } else if (count > 8) {
      first = w;
      const std::uint64_t w2 = word_at(bytes + 8, count - 8);
      letters = letter_bytes(w2);
      if (letters != 0) {
        second = through_first(w2, letters);
        length = 8 + static_cast<std::size_t>(std::countr_zero(letters)) / 8 + 1;
      }
    }
    if (length != 0) {
      slot = &known_sequences[((first ^ (second * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull) >>
                              (64 - known_slots_bits)];
      if (slot->first == first && slot->second == second) {
        run(slot->command);
        return length;
      }
    }
  }
  Command command;
  const std::size_t used = parse_whole(p, count, command);
  if (used == 0) return 0;
  // The parse ends at the first letter after the skipped byte too: with a
  // slot, the sequence is the key's bytes.
  if (slot != nullptr) {
    slot->first = first;
    slot->second = second;
    slot->command = command;
  }
  run(command);
  return used;
}

// Takes sequence bytes from the front of text; returns how many it used. The
// parse works on copies of the state, stored back when it stops: the stores
// into the parameter bytes would otherwise make every step reload the rest.
std::size_t continue_sequence(std::string_view text) {
  std::size_t i = 0;
  if (ansi.skip_next && i < text.size()) {
    ansi.skip_next = false;
    ++i;
  }
  std::uint8_t number = ansi.number;
  std::uint8_t stored = ansi.stored;
  bool digit_seen = ansi.digit_seen;
  auto store_state = [&] {
    ansi.number = number;
    ansi.stored = stored;
    ansi.digit_seen = digit_seen;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number = static_cast<std::uint8_t>(number * 10 + (c - '0'));
      digit_seen = true;
    } else if (c == ';') {
      if (stored < 10) {
        if (digit_seen) ansi.params[stored] = number;
        ++stored;
        number = 0;
        digit_seen = false;
      }
    } else if (is_letter(c)) {
      if (stored < 10 && digit_seen) ansi.params[stored++] = number;
      store_state();
      ansi.in_sequence = false;
      run_command(c);
      return i + 1;
    }
  }
  store_state();
  return i;
}

}  // namespace

void ansi_reset(std::uint8_t attribute) {
  ansi = AnsiState{};
  ansi.foreground = attribute & 7;
  ansi.background = (attribute >> 4) & 7;
  cursor_moved = false;
}

namespace {

// Kept out of line: a text of one byte, the commonest, then costs no more
// than the call that hands it on.
[[gnu::noinline]] void write_text(std::string_view text) {
  // A sequence that the last block cut short goes on first.
  if (ansi.in_sequence) text.remove_prefix(continue_sequence(text));
  while (!text.empty()) {
    // Most texts of a display start with a colour.
    if (text.front() != '\x1b') {
      text.remove_prefix(host_screen_write_to_escape(text));
      if (text.empty()) return;
    }
    text.remove_prefix(1);
    std::size_t used = whole_sequence(text.data(), text.size());
    if (used == 0) {
      start_sequence();
      used = continue_sequence(text);
    }
    text.remove_prefix(used);
  }
}

}  // namespace

void ansi_write(std::string_view text) {
  // The line ends of a display come as texts of their own.
  if (text.size() == 1 && !ansi.in_sequence && text.front() != '\x1b') {
    host_screen_write_byte(static_cast<std::uint8_t>(text.front()));
    return;
  }
  write_text(text);
}
