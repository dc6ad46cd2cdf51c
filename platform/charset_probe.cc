#include "platform/charset_probe.h"

#include <cstring>

namespace {

// A report's numbers: at most this many digits each (rows and columns of any
// real screen), so a run of digits typed after ESC [ is not held as one.
constexpr std::size_t max_digits = 4;

// The digits at p (1..max_digits of them) as a number; the count read, 0 when
// there are none or too many.
std::size_t read_number(const std::uint8_t* p, const std::uint8_t* end, int& value) {
  std::size_t n = 0;
  value = 0;
  while (p + n < end && p[n] >= '0' && p[n] <= '9') {
    if (++n > max_digits) return 0;
    value = value * 10 + (p[n - 1] - '0');
  }
  return n;
}

// The length of the report that starts at p, 0 when none does.
std::size_t report_at(const std::uint8_t* p, const std::uint8_t* end, int& column) {
  if (end - p < 6 || p[0] != 0x1B || p[1] != '[') return 0;
  const std::uint8_t* q = p + 2;
  int row = 0;
  std::size_t digits = read_number(q, end, row);
  if (digits == 0) return 0;
  q += digits;
  if (q == end || *q++ != ';') return 0;
  int col = 0;
  digits = read_number(q, end, col);
  if (digits == 0) return 0;
  q += digits;
  if (q == end || *q++ != 'R' || col == 0) return 0;
  column = col;
  return static_cast<std::size_t>(q - p);
}

}  // namespace

std::size_t take_cursor_report(std::uint8_t* bytes, std::size_t n, int& column) {
  column = 0;
  const std::uint8_t* end = bytes + n;
  for (std::uint8_t* p = bytes; p < end; ++p) {
    if (*p != 0x1B) continue;
    int col = 0;
    std::size_t length = report_at(p, end, col);
    if (length == 0) continue;
    std::memmove(p, p + length, static_cast<std::size_t>(end - (p + length)));
    column = col;
    return n - length;
  }
  return n;
}
