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
template <std::size_t N>
void upper_case(Text<N>& text) { text = upper_case(text.view()); }

// Removes trailing (leading) characters up to and including space, codes 0..32.
std::string_view trim_right(std::string_view text);
std::string_view trim_left(std::string_view text);
template <std::size_t N>
void trim_right(Text<N>& text) { text = trim_right(text.view()); }
template <std::size_t N>
void trim_left(Text<N>& text) { text = trim_left(text.view()); }

// The text followed by at least one space, cut to exactly width characters;
// a width above 80 counts as 80.
Text<80> pad_right(std::string_view text, int width);

// Position (from 1) of the first occurrence of c, 0 when absent.
int char_pos(char c, std::string_view text);

// Replaces the first occurrence of old_text by new_text, searching again from
// the start each time, at most 10 times.
void replace_text(Text<255>& text, std::string_view old_text, std::string_view new_text);

bool bits_any(std::uint8_t a, std::uint8_t b);

// True when the environment variable, cut to 20 characters and upper-cased,
// is "ON".
bool env_flag(std::string_view name);

// The environment variable's value, empty when unset.
std::string env_value(std::string_view name);

// --- Numbers and texts ---------------------------------------------------

// The digits 0..9 of the text in order, others skipped, as a decimal long.
std::int32_t long_of_digits(std::string_view text);
std::int16_t integer_of_text(std::string_view text);
std::uint16_t word_of_text(std::string_view text);

Text<8> text_of_integer(std::int16_t value);
Text<8> text_of_long(std::int32_t value);
Text<8> text_of_word(std::uint16_t value);
// Right-aligned in width characters with that many decimals (none: rounded to
// a whole number, no point).
Text<20> text_of_real(double value, int width, int decimals);

// A comma before every group of three digits from the right; a final k stays
// outside the grouping.
std::string group_thousands(std::string_view digits);
Text<4> hex_of_word(std::uint16_t value);
Text<2> two_digits(int value);

// --- Microsoft Binary Format ---------------------------------------------

double real_of_mbf_single(const std::uint8_t bytes[4]);
std::int32_t long_of_mbf_single(const std::uint8_t bytes[4]);
Text<10> text_of_mbf_single(const std::uint8_t bytes[4]);
double real_of_mbf_double(const std::uint8_t bytes[8]);
std::int32_t long_of_mbf_double(const std::uint8_t bytes[8]);

// --- Date and time (the host's local clock) -------------------------------

Text<2> day_text();
Text<2> month_text();
Text<2> year_text();
Text<8> date_text();   // MM-DD-YY
Text<8> time_text();   // HH:MM
std::int32_t seconds_since_midnight();
std::int32_t ms_since_midnight();
std::int16_t minutes_since_midnight();
// Waits n milliseconds, or until the clock passes midnight, yielding.
void delay_ms(std::int32_t n);

struct DayMonthYear {
  int day;
  int month;
  int year;
};
std::int32_t day_number(int day, int month, int year);
DayMonthYear date_of_day_number(std::int32_t n);
DayMonthYear add_days(int day, int month, int year, int days);

// --- Paths (results of capacity 50) ---------------------------------------

Text<50> directory_of(std::string_view path);
Text<50> file_name_of(std::string_view path);
Text<50> path_join(std::string_view directory, std::string_view name);
Text<50> path_concat(std::string_view a, std::string_view b, std::string_view c);
bool wildcard_match(std::string_view pattern, std::string_view name);
