// The tests' terminal model itself: if it misplaced a character, every screen
// check of the sessions would mislead.
#include "e2e/caller_screen.h"

#include <gtest/gtest.h>

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts characters.
// The five characters of "╔═╗σ│" take 14 bytes, and 5 is the count screen_text needs.
int characters_in(const std::string& utf8) {
  int n = 0;
  for (unsigned char ch : utf8) n += (ch & 0xC0) != 0x80;
  return n;
}

struct FeedCase {
  const char* name;
  CallerCharset charset;
  std::string bytes;
  int column, row;
  std::string expected;  // UTF-8, from (column, row)
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of dumping
// the struct, whose bytes hold raw escapes.
void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.name; }

class CallerScreenTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(CallerScreenTest, Feed_PutsTheCharactersWhereATerminalWould) {
  const FeedCase& c = GetParam();
  CallerScreen s;
  s.charset = c.charset;
  screen_feed(s, c.bytes);
  EXPECT_EQ(screen_text(s, c.column, c.row, characters_in(c.expected)), c.expected) << screen_dump(s);
  EXPECT_EQ(s.bad_utf8, 0);
}

// ANSI positions give the row first, while FeedCase gives the column first: ESC [7;48f is column
// 48, row 7. Trailing blanks in an expected text are compared too, so "ab    " proves that the
// four cells after "ab" were erased.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallerScreenTest,
    ::testing::Values(FeedCase{"CursorPositionF", CallerCharset::cp437, "\x1B[7;48fX", 48, 7, "X"},
                      FeedCase{"CursorPositionH", CallerCharset::cp437, "\x1B[3;5HAB", 5, 3, "AB"},
                      FeedCase{"HomeWithoutParameters", CallerCharset::cp437, "zz\x1B[HA", 1, 1, "Az"},
                      FeedCase{"Cp437UpperHalf", CallerCharset::cp437, "\xC9\xCD\xBB\xE5\xB3", 1, 1, "╔═╗σ│"},
                      FeedCase{"Utf8Box", CallerCharset::utf8, "\xE2\x95\x94\xE2\x95\x90\xCF\x83", 1, 1, "╔═σ"},
                      FeedCase{"CrLf", CallerCharset::cp437, "ab\r\ncd", 1, 2, "cd"},
                      FeedCase{"SgrReadPast", CallerCharset::cp437, "\x1B[0;1;33;41mA\x1B[0mB", 1, 1, "AB"},
                      FeedCase{"ClearToEndOfLine", CallerCharset::cp437, "abcdef\x1B[1;3f\x1B[K", 1, 1, "ab    "},
                      FeedCase{"ClearScreen", CallerCharset::cp437, "abc\r\ndef\x1B[2JX", 1, 1, "X  "},
                      FeedCase{"WrapAtColumn80", CallerCharset::cp437, "\x1B[1;80fAB", 1, 2, "B"},
                      FeedCase{"Backspace", CallerCharset::cp437, "ab\bc", 1, 1, "ac"},
                      FeedCase{"ScrollAtTheBottom", CallerCharset::cp437, "top\x1B[25;1fbottom\r\nnext", 1, 24,
                               "bottom"},
                      FeedCase{"Utf8AfterPosition", CallerCharset::utf8, "\x1B[2;2f\xE2\x95\x9D", 2, 2, "╝"}),
    [](const ::testing::TestParamInfo<FeedCase>& info) { return std::string(info.param.name); });

// 0xC9 opens a two-byte sequence that 0xCD cannot continue, and 0xCD opens another that 'A' cannot
// continue, hence 2. Each takes a cell, so 'A' stands in column 3. The literal is split because
// \xCDA would read as one hex escape.
TEST(CallerScreenUtf8, MalformedSequence_IsCounted) {
  CallerScreen s;
  s.charset = CallerCharset::utf8;
  screen_feed(s,
              "\xC9\xCD"
              "A");  // code page 437 bytes on a UTF-8 line
  EXPECT_EQ(s.bad_utf8, 2);
  EXPECT_EQ(screen_at(s, 3, 1), U'A');
}

// The first feed ends inside a three-byte sequence, which must stay open rather than count as
// malformed.
TEST(CallerScreenUtf8, CharacterSplitBetweenFeeds_IsJoined) {
  CallerScreen s;
  s.charset = CallerCharset::utf8;
  screen_feed(s, "\xE2\x95");
  screen_feed(s, "\x94");
  EXPECT_EQ(screen_at(s, 1, 1), U'╔');
  EXPECT_EQ(s.bad_utf8, 0);
}

}  // namespace
