// The kit's small shared operations: case and blank handling of bounded texts,
// numbers to and from texts, PCBoard's Microsoft Binary Format numbers, today's
// date and the time of day, day arithmetic, paths, DOS wildcards and the
// environment. Nothing here keeps state or writes to the screen or the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text.h"

// --- Texts ---------------------------------------------------------------

// Letters a..z become A..Z; nothing else changes.
std::string upper_case(std::string_view text);
// A text from a caller's record or a host's file, safe to show, log and
// store: every control character (below space, and 127) becomes '?'.
std::string visible_text(std::string_view text);
// A control character: below space, or 127.
constexpr bool is_control_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 32 || b == 127;
}
// One character as visible_text shows it.
constexpr char visible_char(char c) { return is_control_char(c) ? '?' : c; }
template <std::size_t N>
void make_visible(Text<N>& text) {
  text = visible_text(text.view());
}
template <std::size_t N>
void upper_case(Text<N>& text) {
  text = upper_case(text.view());
}

// Removes trailing (leading) characters up to and including space, codes 0..32.
std::string_view trim_right(std::string_view text);
std::string_view trim_left(std::string_view text);
template <std::size_t N>
void trim_right(Text<N>& text) {
  text = trim_right(text.view());
}
template <std::size_t N>
void trim_left(Text<N>& text) {
  text = trim_left(text.view());
}

// The text followed by at least one space, cut to exactly width characters;
// a width above 80 counts as 80.
Text<80> pad_right(std::string_view text, int width);

// Position (from 1) of the first occurrence of c, 0 when absent.
int char_pos(char c, std::string_view text);

// Replaces the first occurrence of old_text by new_text, searching again from
// the start each time, at most 10 times.
void replace_text(Text<255>& text, std::string_view old_text, std::string_view new_text);
// The 0-based position of part in text, npos when absent (an empty part is at
// 0): std::string_view::find, but quick where the text holds the part's first
// character often (macro names in a text full of "$").
std::size_t find_text(std::string_view text, std::string_view part);

bool bits_any(std::uint8_t a, std::uint8_t b);

// True when the environment variable, cut to 20 characters and upper-cased,
// is "ON".
bool env_flag(std::string_view name);

// The environment variable's value, empty when unset.
std::string env_value(std::string_view name);

// --- Numbers and texts ---------------------------------------------------

// The digits 0..9 of the text (its first 128 characters) in order, others
// skipped, as a decimal long: 12a3 gives 123, -5 gives 5. 0 when there is no
// digit, and 0 when the digits make a number beyond the long range.
std::int32_t long_of_digits(std::string_view text);
// long_of_digits, its low 16 bits.
std::int16_t integer_of_text(std::string_view text);
std::uint16_t word_of_text(std::string_view text);

// Decimal, a minus sign for negatives; a long of more than 8 characters keeps
// its first 8.
Text<8> text_of_integer(std::int16_t value);
Text<8> text_of_long(std::int32_t value);
Text<8> text_of_word(std::uint16_t value);
// Right-aligned in width characters with that many decimals (none: rounded to
// a whole number, no point); halves round away from zero.
Text<20> text_of_real(double value, int width, int decimals);

// A comma before every group of three digits from the right; a final k stays
// outside the grouping: 65535 gives 65,535, 1234k gives 1,234k. Every character
// counts as a digit, a minus sign too: -123 gives -,123.
std::string group_thousands(std::string_view digits);
// Four upper-case hexadecimal digits, most significant first.
Text<4> hex_of_word(std::uint16_t value);
// Tens and units digits; of a larger value its last two.
Text<2> two_digits(int value);

// --- Microsoft Binary Format ---------------------------------------------

// Mantissa lowest byte first, the sign in the top bit of the byte before the
// exponent, the exponent last; exponent 0 is the value 0.
double real_of_mbf_single(const std::uint8_t bytes[4]);
// Truncated toward zero; 0 below -2147483646 or above 2147483647.
std::int32_t long_of_mbf_single(const std::uint8_t bytes[4]);
// The value rounded to a whole number, no padding; its first 10 characters.
Text<10> text_of_mbf_single(const std::uint8_t bytes[4]);
double real_of_mbf_double(const std::uint8_t bytes[8]);
// Truncated toward zero; a value beyond the long range gives the nearest end.
std::int32_t long_of_mbf_double(const std::uint8_t bytes[8]);

// --- Date and time (the host's local clock, platform/host_clock.h) -------

Text<2> day_text();
Text<2> month_text();
Text<2> year_text();  // the year minus 1900, as two_digits: 00 for 2000
Text<8> date_text();  // MM-DD-YY
Text<8> time_text();  // HH:MM
std::int32_t seconds_since_midnight();
std::int32_t ms_since_midnight();
std::int16_t minutes_since_midnight();
// Waits n milliseconds, or until the clock passes midnight, yielding at least
// once.
void delay_ms(std::int32_t n);

// The day count of the kit's two-digit years: 1 on 1 March of year 0, exact
// within one century (every fourth year a leap year); 31 December 99 plus one
// day is 1 January 100. January and February of year 0 lie before the count's
// start, where its truncating division goes wrong (28 February 0 plus one day
// gives 1 March 0).
struct DayMonthYear {
  int day;
  int month;
  int year;
};
std::int32_t day_number(int day, int month, int year);
DayMonthYear date_of_day_number(std::int32_t n);
DayMonthYear add_days(int day, int month, int year, int days);

// --- Paths (results of capacity 50) ---------------------------------------

// The drive and directories, without a trailing backslash; empty when the path
// has none (or names the root). A slash separates like a backslash.
Text<50> directory_of(std::string_view path);
// The name and extension, but only of a path that starts at a drive or the
// root, or is at most 2 characters, and whose first character is at least A;
// any other path comes back as given: DOCS\X.TXT stays DOCS\X.TXT.
Text<50> file_name_of(std::string_view path);
// The directory, a backslash unless it ends in one (or in a slash), the name;
// upper-cased. An empty directory gives \NAME.
Text<50> path_join(std::string_view directory, std::string_view name);
// path_join without the cut: for host paths, which may be longer.
std::string long_path_join(std::string_view directory, std::string_view name);
// The three joined, upper-cased.
Text<50> path_concat(std::string_view a, std::string_view b, std::string_view c);
// DOS wildcards: "*.*" matches every name, "*." a name without a dot in its
// first 9 characters; otherwise ? and * against the name's first 12 characters,
// upper-cased. The pattern keeps its letter case, so *.zip matches nothing.
bool wildcard_match(std::string_view pattern, std::string_view name);
