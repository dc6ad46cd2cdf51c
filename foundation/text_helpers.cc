#include "foundation/text_helpers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/multitasker.h"
#include "platform/byte_scan.h"
#include "platform/host_clock.h"
#include "platform/host_wait.h"

namespace {

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The kit's longs are 32-bit and wrap as the DOS arithmetic did; doing it in
// unsigned arithmetic keeps a wild day count from being undefined behaviour.
std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

}  // namespace

// --- Texts ---------------------------------------------------------------

std::string upper_case(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string visible_text(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = visible_char(c);
  return s;
}

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_left(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

Text<80> pad_right(std::string_view text, int width) {
  if (width > 80) width = 80;
  if (width <= 0) return Text<80>();
  std::string s(text.substr(0, static_cast<std::size_t>(width)));
  s.resize(static_cast<std::size_t>(width), ' ');
  return Text<80>(s);
}

int char_pos(char c, std::string_view text) {
  std::size_t at = text.find(c);
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

std::size_t find_text(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  if (part.size() > text.size()) return std::string_view::npos;
  const std::size_t last = text.size() - part.size();
  if (part.size() == 1) {
    const std::size_t at = byte_scan::find_byte(text.data(), text.size(), static_cast<unsigned char>(part[0]));
    return at == text.size() ? std::string_view::npos : at;
  }
  // Starts are sought by the first two characters at once, in the text's own
  // words (texts are short: a library call per false start would cost more
  // than the look); the rest is compared where both match.
  const auto first = static_cast<unsigned char>(part[0]);
  const auto second = static_cast<unsigned char>(part[1]);
  for (std::size_t at = 0; at <= last; ++at) {
    at += byte_scan::find_pair(text.data() + at, last - at + 2, first, second);
    if (at > last) break;
    std::size_t i = 2;
    while (i < part.size() && text[at + i] == part[i]) ++i;
    if (i == part.size()) return at;
  }
  return std::string_view::npos;
}

void replace_text(Text<255>& text, std::string_view old_text, std::string_view new_text) {
  old_text = old_text.substr(0, 128);
  new_text = new_text.substr(0, 128);
  // An empty old text is never found, as DOS's Pos saw it.
  if (old_text.empty()) return;
  // Each search is from the start, as the rule says; but no occurrence can
  // start before the last one found, less the old text's length: the text
  // before that is as it was when it held none. So the search starts there.
  std::size_t from = 0;
  for (int round = 0; round < 10; ++round) {
    const std::size_t found = find_text(text.view().substr(from), old_text);
    if (found == std::string_view::npos) return;
    const std::size_t at = from + found;
    from = at >= old_text.size() - 1 ? at - (old_text.size() - 1) : 0;
    // The text before, the new text and the text after: at most 254 + 128
    // bytes, then kept to 255 by the assignment.
    char joined[255 + 128];
    const std::size_t after = text.size() - at - old_text.size();
    std::memcpy(joined, text.data, at);
    if (!new_text.empty()) std::memcpy(joined + at, new_text.data(), new_text.size());
    std::memcpy(joined + at + new_text.size(), text.data + at + old_text.size(), after);
    text = std::string_view(joined, at + new_text.size() + after);
  }
}

bool bits_any(std::uint8_t a, std::uint8_t b) { return (a & b) != 0; }

std::string env_value(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

bool env_flag(std::string_view name) {
  std::string v = env_value(name.substr(0, 20));
  if (v.size() > 20) v.resize(20);
  return upper_case(v) == "ON";
}

// --- Numbers and texts ---------------------------------------------------

std::int32_t long_of_digits(std::string_view text) {
  // A number too large for a long is no number the kit can read: 0, as for a
  // text without digits, rather than some wrapped-around value.
  std::int64_t n = 0;
  for (char c : text.substr(0, 128)) {
    if (!is_digit(c)) continue;
    n = n * 10 + (c - '0');
    if (n > std::numeric_limits<std::int32_t>::max()) return 0;
  }
  return static_cast<std::int32_t>(n);
}

std::int16_t integer_of_text(std::string_view text) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(long_of_digits(text)));
}

std::uint16_t word_of_text(std::string_view text) { return static_cast<std::uint16_t>(long_of_digits(text)); }

namespace {

// The decimal digits, as std::to_string writes them, without a heap text.
template <class Integer>
Text<8> decimal_text(Integer value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return Text<8>(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

}  // namespace

Text<8> text_of_integer(std::int16_t value) { return decimal_text(value); }
Text<8> text_of_long(std::int32_t value) { return decimal_text(value); }
Text<8> text_of_word(std::uint16_t value) { return decimal_text(value); }

Text<20> text_of_real(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  // Halves round away from zero, as the DOS conversion rounded them; printf
  // alone would take 2.5 to 2.
  double shown = value;
  if (std::isfinite(value)) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (std::isfinite(scaled) && std::fabs(scaled) < 9.0e15) {
      double rounded = std::round(scaled);
      if (rounded == 0.0) rounded = 0.0;  // no "-0"
      shown = rounded / scale;
    }
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, shown);
  return Text<20>(buf);
}

std::string group_thousands(std::string_view digits) {
  digits = digits.substr(0, 128);
  std::string_view suffix;
  if (!digits.empty() && digits.back() == 'k') {
    suffix = digits.substr(digits.size() - 1);
    digits.remove_suffix(1);
  }
  // Every character counts as a digit here, a minus sign too: -123 gives -,123.
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out += suffix;
  return out;
}

Text<4> hex_of_word(std::uint16_t value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  char s[4];
  for (int i = 0; i < 4; ++i) s[i] = hex[(value >> (12 - 4 * i)) & 0xF];
  return Text<4>(std::string_view(s, 4));
}

Text<2> two_digits(int value) {
  int v = value % 100;
  if (v < 0) v = -v;
  const char s[2] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  return Text<2>(std::string_view(s, 2));
}

// --- Microsoft Binary Format ---------------------------------------------

double real_of_mbf_single(const std::uint8_t bytes[4]) {
  const int e = bytes[3];
  if (e == 0) return 0.0;
  const std::uint32_t m =
      (static_cast<std::uint32_t>(bytes[2] & 0x7F) << 16) | (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[0];
  const double v = std::ldexp(static_cast<double>(m | 0x800000u), e - 129 - 23);
  return (bytes[2] & 0x80) ? -v : v;
}

std::int32_t long_of_mbf_single(const std::uint8_t bytes[4]) {
  const double v = real_of_mbf_single(bytes);
  if (v < -2147483646.0 || v > 2147483647.0) return 0;
  return static_cast<std::int32_t>(std::trunc(v));
}

Text<10> text_of_mbf_single(const std::uint8_t bytes[4]) {
  return Text<10>(text_of_real(real_of_mbf_single(bytes), 0, 0));
}

double real_of_mbf_double(const std::uint8_t bytes[8]) {
  const int e = bytes[7];
  if (e == 0) return 0.0;
  std::uint64_t m = bytes[6] & 0x7F;
  for (int i = 5; i >= 0; --i) m = (m << 8) | bytes[i];
  const double v = std::ldexp(static_cast<double>(m | (std::uint64_t{1} << 55)), e - 129 - 55);
  return (bytes[6] & 0x80) ? -v : v;
}

std::int32_t long_of_mbf_double(const std::uint8_t bytes[8]) {
  // A byte count beyond a long shows as the largest long rather than a wrapped
  // or undefined figure.
  const double v = std::trunc(real_of_mbf_double(bytes));
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// --- Date and time ---------------------------------------------------------

// Only ms_since_midnight needs the hundredths; the rest read the clock to the
// second, which is cheaper (the output path reads the minute at every line).
Text<2> day_text() { return two_digits(host_local_second().day); }
Text<2> month_text() { return two_digits(host_local_second().month); }
Text<2> year_text() { return two_digits(host_local_second().year - 1900); }

Text<8> date_text() {
  // One reading of the clock, so a call at midnight cannot mix two days.
  const HostDateTime t = host_local_second();
  return Text<8>(two_digits(t.month) + "-" + two_digits(t.day) + "-" + two_digits(t.year - 1900));
}

Text<8> time_text() {
  const HostDateTime t = host_local_second();
  return Text<8>(two_digits(t.hour) + ":" + two_digits(t.minute));
}

std::int32_t seconds_since_midnight() {
  const HostDateTime t = host_local_second();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

std::int32_t ms_since_midnight() {
  const HostDateTime t = host_local_time();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

std::int16_t minutes_since_midnight() {
  const HostDateTime t = host_local_second();
  return static_cast<std::int16_t>(t.hour * 60 + t.minute);
}

// Each wait is told when the pause ends: a pause costs a wake-up or two, not
// one every 10 ms. What arrives meanwhile is still taken in by the waits' hooks.
void delay_ms(std::int32_t n) {
  const std::int64_t start = ms_since_midnight();
  const std::int64_t end = start + n;
  std::int64_t now = start;
  do {
    // The clock reads in hundredths: it shows a time past end 10 ms after.
    host_wait_until(host_monotonic_ms() + (end - now) + 10);
    give_up_time_slice();
    now = ms_since_midnight();
  } while (now >= start && now <= end);
}

std::int32_t day_number(int day, int month, int year) {
  std::int32_t m, y;
  if (month > 2) {
    m = wrap(static_cast<std::int64_t>(month) - 3);
    y = year;
  } else {
    m = wrap(static_cast<std::int64_t>(month) + 9);
    y = wrap(static_cast<std::int64_t>(year) - 1);
  }
  std::int32_t r = wrap(static_cast<std::int64_t>(day) + wrap(153 * static_cast<std::int64_t>(m) + 2) / 5);
  r = wrap(static_cast<std::int64_t>(r) + wrap(static_cast<std::int64_t>(y % 100) * 1461) / 4);
  r = wrap(static_cast<std::int64_t>(r) + wrap(static_cast<std::int64_t>(y / 100) * 146097) / 4);
  return r;
}

DayMonthYear date_of_day_number(std::int32_t n) {
  const std::int32_t j = wrap(4 * static_cast<std::int64_t>(n) - 1);
  const std::int32_t t = wrap(static_cast<std::int64_t>((j % 146097) / 4) * 4 + 3);
  std::int32_t year = wrap(static_cast<std::int64_t>(t / 1461) + static_cast<std::int64_t>(j / 146097) * 100);
  const std::int32_t d = ((t % 1461) + 4) / 4;
  const std::int32_t u = 5 * d - 3;
  std::int32_t month = u / 153;
  const std::int32_t day = ((u % 153) + 5) / 5;
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    year = wrap(static_cast<std::int64_t>(year) + 1);
  }
  return DayMonthYear{day, month, year};
}

DayMonthYear add_days(int day, int month, int year, int days) {
  return date_of_day_number(wrap(static_cast<std::int64_t>(day_number(day, month, year)) + days));
}

// --- Paths -----------------------------------------------------------------

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Where the name begins: after the last backslash, slash or drive colon.
std::size_t name_start(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (is_separator(path[i - 1]) || path[i - 1] == ':') return i;
  return 0;
}

}  // namespace

Text<50> directory_of(std::string_view path) {
  std::size_t start = name_start(path);
  std::string_view dir = path.substr(0, start);
  if (!dir.empty() && is_separator(dir.back())) dir.remove_suffix(1);
  return Text<50>(dir);
}

Text<50> file_name_of(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '/') c = '\\';
  // Only a name that plainly starts at a drive or the root, or is too short to
  // hold a directory, is split; any other is handed back as given.
  const bool anchored = p.size() <= 2 || p[1] == ':' || p[0] == '\\';
  const bool letter_first = p.empty() || static_cast<unsigned char>(p[0]) >= 'A';
  if (anchored && letter_first) return Text<50>(std::string_view(p).substr(name_start(p)));
  return Text<50>(path);
}

Text<50> path_join(std::string_view directory, std::string_view name) { return long_path_join(directory, name); }

std::string long_path_join(std::string_view directory, std::string_view name) {
  std::string s(directory);
  if (s.empty() || !is_separator(s.back())) s += '\\';
  s += name;
  return upper_case(s);
}

Text<50> path_concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string s(a);
  s += b;
  s += c;
  return Text<50>(upper_case(s));
}

namespace {

// The name ends in its closing space; the pattern is walked against it.
bool match_from(std::string_view p, std::size_t i, std::string_view n, std::size_t j) {
  const std::size_t closing = n.size() - 1;
  for (;;) {
    if (i == p.size()) return j == closing;
    const char pc = p[i];
    if (j < n.size() && (pc == n[j] || (pc == '?' && j != closing))) {
      ++i;
      ++j;
      continue;
    }
    if (pc != '*') return false;
    if (i + 1 == p.size()) return true;
    for (std::size_t k = j; k == j || k < closing; ++k)
      if (match_from(p, i + 1, n, k)) return true;
    return false;
  }
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (!pattern.empty() && pattern[0] == '*') {
    if (pattern == "*.*") return true;
    if (pattern == "*.") {
      const int dot = char_pos('.', name);
      return dot == 0 || dot > 9;
    }
  }
  pattern = pattern.substr(0, 13);
  std::string n = upper_case(name.substr(0, 12));
  if (n.empty() || n.back() != ' ') n += ' ';
  return match_from(pattern, 0, n, 0);
}
