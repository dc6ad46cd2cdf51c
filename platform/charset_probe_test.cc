/*
 * Runs the cursor report reader over whole, broken and mixed input, checking both the column it
 * gives and the bytes it leaves for the caller's keys.
 */
#include "platform/charset_probe.h"

#include <gtest/gtest.h>

#include <string>

TEST(CursorReport, TheFirstWholeReportIsTakenOutAndTheRestStays) {
  struct Case {
    const char* name;
    std::string in;
    int column;
    std::string left;
  };
  const Case cases[] = {
      {"alone", "\x1B[24;2R", 2, ""},
      {"among keys", "ab\x1B[1;3Rcd", 3, "abcd"},
      {"wide numbers", "\x1B[9999;132R", 132, ""},
      {"only the first of two", "\x1B[1;2R\x1B[1;3R", 2, "\x1B[1;3R"},
      {"after an ESC that starts none", "\x1B\x1B[3;2Rx", 2, "\x1Bx"},
      {"unfinished", "\x1B[12;", 0, "\x1B[12;"},
      {"no row", "\x1B[;2R", 0, "\x1B[;2R"},
      {"one number", "\x1B[2R", 0, "\x1B[2R"},
      {"column 0", "\x1B[1;0R", 0, "\x1B[1;0R"},
      {"too many digits", "\x1B[123456;2R", 0, "\x1B[123456;2R"},
      {"an arrow key", "\x1B[A", 0, "\x1B[A"},
      {"nothing", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.in;
    // Starting from -1 shows that the call itself sets 0 when it finds no report.
    int column = -1;
    std::size_t n = take_cursor_report(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), column);
    EXPECT_EQ(column, c.column);
    // Only the first n bytes count; what follows is left over from closing the gap in place.
    EXPECT_EQ(bytes.substr(0, n), c.left);
  }
}
