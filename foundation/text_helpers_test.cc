/*
 * Runs the free helpers for texts, environment values, numbers, dates, paths, wildcards and the
 * clock against fixed expectations. Table tests loop over cases and stream the input into the
 * message, so a failure names its case. The environment and the host clock are shared by the whole
 * process, so the fixtures that change them undo it in TearDown. The delay tests run on a standing
 * clock that moves only when a yield hook pushes it, which lets them count yields instead of
 * waiting; the last test lets the clock run and measures a real wait.
 */
#include "foundation/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "platform/host_clock.h"
#include "platform/host_wait.h"

namespace {

// --- Texts -----------------------------------------------------------------

TEST(Texts, UpperCase_ChangesOnlyAsciiLetters) {
  // The backquote stands just below a and the brace just above z, so a range test that is off by
  // one would change one of them.
  EXPECT_EQ(upper_case("abz AZ{}@`09"), "ABZ AZ{}@`09");
  EXPECT_EQ(upper_case("\x84\x81\xE1"), "\x84\x81\xE1");  // code page 437 letters stay
  Text<10> t = "pcb";
  // Given a Text variable, upper_case works in place; the calls above use the returned text.
  upper_case(t);
  EXPECT_EQ(t, "PCB");
}

TEST(Texts, Trim_RemovesControlsAndSpacesButNotHighBytes) {
  Text<20> t;
  // The length is given because the literal holds a NUL as its eleventh character; a view made
  // from the bare literal would end before it and leave that control untested.
  t.assign(std::string_view("\x01 \tab c \r\n\0", 11));
  trim_right(t);
  EXPECT_EQ(t, "\x01 \tab c");
  trim_left(t);
  EXPECT_EQ(t, "ab c");
  // 255 and other bytes above 127 are characters, not blanks.
  EXPECT_EQ(trim_right("ab\xFF"), "ab\xFF");
  // Where char is signed, 0xA0 is negative, so a plain comparison with the space would take it for
  // a blank. The bytes have to be compared as unsigned.
  EXPECT_EQ(trim_left("\xA0x"), "\xA0x");
  EXPECT_EQ(trim_right("   "), "");
}

TEST(Texts, PadRight_PadsAndCutsToWidth) {
  struct Case {
    std::string text;
    // A width of zero or less gives an empty text. The result holds at most 80 characters, so a
    // width of 200 gives the three letters and 77 spaces.
    int width;
    std::string want;
  } cases[] = {
      {"ABC", 5, "ABC  "}, {"ABC", 3, "ABC"}, {std::string(40, 'x'), 35, std::string(35, 'x')}, {"", 2, "  "},
      {"ABC", 0, ""},      {"ABC", -4, ""},   {"ABC", 200, "ABC" + std::string(77, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(pad_right(c.text, c.width).str(), c.want) << c.text << "/" << c.width;
}

TEST(Texts, CharPos_CountsFromOne) {
  EXPECT_EQ(char_pos('b', "abcb"), 2);
  EXPECT_EQ(char_pos('a', "abc"), 1);
  // Since positions start at 1, 0 is free to mean that the character is absent.
  EXPECT_EQ(char_pos('x', "abc"), 0);
  EXPECT_EQ(char_pos('x', ""), 0);
}

TEST(Texts, FindText_AgreesWithTheLibrarysSearch) {
  // The fixed seed makes every run search the same texts, so a failure can be repeated.
  std::mt19937 random(2024);
  // With six characters to draw from, matches and near matches are frequent, and \x80 brings in a
  // byte above 127. The word builder takes sizeof less one to leave out the closing NUL.
  const char alphabet[] = "$@XYa\x80";
  auto word = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[random() % (sizeof alphabet - 1)];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    // Texts have 0 to 39 characters and parts 0 to 4, so empty parts and parts longer than the
    // text both come up.
    const std::string text = word(random() % 40);
    const std::string part = word(random() % 5);
    EXPECT_EQ(find_text(text, part), std::string_view(text).find(part)) << text << " / " << part;
  }
  EXPECT_EQ(find_text("abc", "abcd"), std::string_view::npos);
  EXPECT_EQ(find_text("", ""), 0u);
}

TEST(Texts, ReplaceText_ReplacesEveryOccurrence) {
  Text<255> t = "aXbXc";
  replace_text(t, "X", "Y");
  EXPECT_EQ(t, "aYbYc");
}

TEST(Texts, ReplaceText_NewContainingOld_StopsAfterTenReplacements) {
  Text<255> t = "X";
  // The search finds an X again after each replacement, and only the limit ends it. Each of the
  // ten rounds adds one character: 1 + 10 = 11.
  replace_text(t, "X", "XX");
  EXPECT_EQ(t.str(), std::string(11, 'X'));
}

TEST(Texts, ReplaceText_OccurrenceMadeByAReplacement_IsFoundAgain) {
  Text<255> t = "aaab";
  replace_text(t, "ab", "b");  // each search from the start: aab, ab, b
  EXPECT_EQ(t.str(), "b");
  t = "xXyXXy";
  // The first XXy, at the fourth character, becomes y. The opening xXy differs from it only in
  // letter case and stays, so the search respects case.
  replace_text(t, "XXy", "y");
  EXPECT_EQ(t.str(), "xXyy");
}

TEST(Texts, ReplaceText_MoreThanTenOccurrences_LeavesTheRest) {
  Text<255> t = std::string(12, 'X');
  // Replacement runs from the left, so the two left over when the limit is reached are the last
  // two.
  replace_text(t, "X", "y");
  EXPECT_EQ(t, "yyyyyyyyyyXX");
}

TEST(Texts, ReplaceText_EmptyOldOrAbsent_LeavesText) {
  Text<255> t = "abc";
  // find_text reports an empty part at offset 0, so without a case of its own an empty old text
  // would put zz in front again and again.
  replace_text(t, "", "zz");
  EXPECT_EQ(t, "abc");
  replace_text(t, "q", "zz");
  EXPECT_EQ(t, "abc");
  replace_text(t, "b", "");
  EXPECT_EQ(t, "ac");
}

TEST(Texts, ReplaceText_GrowingPastCapacity_KeepsFirst255) {
  Text<255> t = std::string(250, 'a');
  t += 'X';
  // The text has 251 characters before the call and would need 260 after it. The capacity cuts the
  // new text in the middle, so five of its ten digits remain.
  replace_text(t, "X", "0123456789");
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t.str().substr(250), "01234");
}

// Unsets the variable after each test, because a value left behind would reach later tests in the
// process; EnvValue_UnsetIsEmpty counts on finding none.
class EnvFlag : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("HVKTESTFLAG"); }
};

TEST_F(EnvFlag, OnInAnyCase_IsTrue_OtherValuesAndUnsetAreFalse) {
  struct Case {
    const char* value;  // nullptr: unset
    bool want;
  } cases[] = {
      {"on", true},   {"On", true},   {"ON", true}, {"oN", true},     {"ON1", false},
      {" ON", false}, {"OFF", false}, {"", false},  {nullptr, false},
  };
  for (const Case& c : cases) {
    // The last argument lets setenv overwrite the value left by the case before; with 0 the first
    // value would stay for the cases after it.
    if (c.value) setenv("HVKTESTFLAG", c.value, 1);
    else unsetenv("HVKTESTFLAG");
    // Streaming a null char pointer is not allowed, so the unset case prints a word in its place.
    EXPECT_EQ(env_flag("HVKTESTFLAG"), c.want) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(EnvFlag, EnvValue_UnsetIsEmpty) {
  EXPECT_EQ(env_value("HVKTESTFLAG"), "");
  setenv("HVKTESTFLAG", "C:\\PCB", 1);
  EXPECT_EQ(env_value("HVKTESTFLAG"), "C:\\PCB");
}

// --- Numbers and texts -------------------------------------------------------

TEST(Numbers, DigitsOfText_SkipEveryOtherCharacter) {
  struct Case {
    const char* text;
    std::int32_t want_long;
    // The 16-bit readings keep the low 16 bits of the long. 40000 becomes 40000 - 65536 = -25536
    // here and stays 40000 as a word; 70000 leaves 4464 in both.
    std::int16_t want_integer;
    std::uint16_t want_word;
  } cases[] = {
      {"", 0, 0, 0},
      {"abc", 0, 0, 0},
      {"07", 7, 7, 7},
      {"1-2", 12, 12, 12},
      {"12a3", 123, 123, 123},
      {"-5", 5, 5, 5},
      {"40000", 40000, -25536, 40000},
      {"65536", 65536, 0, 0},
      {"70000", 70000, 4464, 4464},
      {"2147483647", 2147483647, -1, 65535},
      {"000000000000000000002147483647", 2147483647, -1, 65535},
      // Too large for a long: not a number the kit can read.
      {"2147483648", 0, 0, 0},
      {"99999999999", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(long_of_digits(c.text), c.want_long) << c.text;
    EXPECT_EQ(integer_of_text(c.text), c.want_integer) << c.text;
    EXPECT_EQ(word_of_text(c.text), c.want_word) << c.text;
  }
}

TEST(Numbers, LongOfDigits_ReadsOnlyTheFirst128Characters) {
  // Skipped characters count towards the limit. Here the 5 is character 129 and goes unread; in
  // the next line the 5 is character 128 and is read, while the 6 after it is not.
  EXPECT_EQ(long_of_digits(std::string(128, 'x') + "5"), 0);
  EXPECT_EQ(long_of_digits(std::string(127, 'x') + "56"), 5);
}

TEST(Numbers, TextOfNumbers_KeepFirstEightCharacters) {
  EXPECT_EQ(text_of_integer(-32768), "-32768");
  EXPECT_EQ(text_of_integer(32767), "32767");
  EXPECT_EQ(text_of_integer(0), "0");
  EXPECT_EQ(text_of_word(65535), "65535");
  EXPECT_EQ(text_of_long(12345678), "12345678");
  EXPECT_EQ(text_of_long(123456789), "12345678");
  EXPECT_EQ(text_of_long(-1234567), "-1234567");
  // The sign takes one of the eight places, so a negative number of eight digits loses its last
  // one.
  EXPECT_EQ(text_of_long(-12345678), "-1234567");
  // The lowest long is written as a subtraction because 2147483648 does not fit an int, so
  // negating it would give a value of a wider type.
  EXPECT_EQ(text_of_long(-2147483647 - 1), "-2147483");
}

TEST(Numbers, TextOfReal_RightAlignsAndRoundsHalvesAway) {
  struct Case {
    double value;
    int width;
    int decimals;
    // Halves move away from zero, so 2.5 gives 3, and a value rounded to zero loses its minus
    // sign. The text is cut after 20 characters from the left: 1e25 keeps its first 20 digits, and
    // 1 in width 30 leaves only padding, its digit being the thirtieth character.
    std::string want;
  } cases[] = {
      {3.14159, 8, 2, "    3.14"},
      {3.14159, 0, 2, "3.14"},
      {5, 3, 0, "  5"},
      {2.5, 0, 0, "3"},
      {-2.5, 0, 0, "-3"},
      {0.125, 0, 2, "0.13"},
      {-0.4, 0, 0, "0"},
      {1234567.0, 0, 0, "1234567"},
      {2.0, 0, 3, "2.000"},
      {1e25, 0, 0, "10000000000000000905"},
      {1, 30, 0, std::string(20, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of_real(c.value, c.width, c.decimals).str(), c.want) << c.value;
}

TEST(Numbers, GroupThousands_CommaEveryThreeFromTheRight) {
  struct Case {
    // A closing k stays outside the count, so 1234k is grouped as 1234 and the k put back behind
    // it.
    const char* digits;
    const char* want;
  } cases[] = {
      {"", ""},
      {"5", "5"},
      {"512", "512"},
      {"1234", "1,234"},
      {"65535", "65,535"},
      {"1234567", "1,234,567"},
      {"k", "k"},
      {"512k", "512k"},
      {"1234k", "1,234k"},
      {"12345k", "12,345k"},
      // The minus sign is grouped like a digit.
      {"-12", "-12"},
      {"-123", "-,123"},
      {"-1234", "-1,234"},
      {"-123456", "-,123,456"},
  };
  for (const Case& c : cases) EXPECT_EQ(group_thousands(c.digits), c.want) << c.digits;
}

TEST(Numbers, HexAndTwoDigits) {
  EXPECT_EQ(hex_of_word(0), "0000");
  EXPECT_EQ(hex_of_word(0x00A1), "00A1");
  EXPECT_EQ(hex_of_word(0xBEEF), "BEEF");
  EXPECT_EQ(two_digits(0), "00");
  EXPECT_EQ(two_digits(5), "05");
  EXPECT_EQ(two_digits(99), "99");
  // Only the last two digits are kept, so 100 shows as 00 and 123 as 23.
  EXPECT_EQ(two_digits(100), "00");
  EXPECT_EQ(two_digits(123), "23");
}

// --- Microsoft Binary Format ---------------------------------------------------

TEST(Mbf, SingleValues) {
  struct Case {
    // The lowest mantissa byte comes first and the exponent last. The top bit of the third byte is
    // the sign and stands where the mantissa's leading 1 is implied. For 00 50 1A 8B the mantissa
    // is 0x9A5000, a fraction of 2^24, and the exponent is 0x8B - 0x80 = 11, which gives 1234.5.
    std::uint8_t bytes[4];
    double value;
    // The long drops the fraction while the text rounds it, so -2.5 is -2 as a long and -3 as
    // text.
    std::int32_t as_long;
    // The text is cut to ten characters with the sign counted, so -1073741824 loses its final 4.
    const char* text;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1.0, 1, "1"},
      {{0x12, 0x34, 0x56, 0x00}, 0.0, 0, "0"},  // exponent 0 is zero whatever the mantissa
      {{0x00, 0x00, 0x80, 0x81}, -1.0, -1, "-1"},
      {{0x00, 0x00, 0x00, 0x80}, 0.5, 0, "1"},
      {{0x00, 0x00, 0x40, 0x80}, 0.75, 0, "1"},
      {{0x00, 0x00, 0x40, 0x82}, 3.0, 3, "3"},
      {{0x00, 0x00, 0x20, 0x84}, 10.0, 10, "10"},
      {{0x00, 0x00, 0xA0, 0x82}, -2.5, -2, "-3"},
      {{0x00, 0x50, 0x1A, 0x8B}, 1234.5, 1234, "1235"},
      {{0x00, 0x00, 0x80, 0x9F}, -1073741824.0, -1073741824, "-107374182"},
      // Beyond the long range: 0.
      {{0x00, 0x00, 0x00, 0xA0}, 2147483648.0, 0, "2147483648"},
      {{0x00, 0x00, 0x80, 0xA0}, -2147483648.0, 0, "-214748364"},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(real_of_mbf_single(c.bytes), c.value) << c.value;
    EXPECT_EQ(long_of_mbf_single(c.bytes), c.as_long) << c.value;
    EXPECT_EQ(text_of_mbf_single(c.bytes).str(), c.text) << c.value;
  }
}

TEST(Mbf, DoubleValues) {
  struct Case {
    std::uint8_t bytes[8];
    double value;
    // Too large a value gives the largest long here, whereas long_of_mbf_single gives 0 for one.
    std::int32_t as_long;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0x00, 0x81}, 1.0, 1},
      {{1, 2, 3, 4, 5, 6, 0x07, 0x00}, 0.0, 0},
      {{0, 0, 0, 0, 0, 0, 0x80, 0x81}, -1.0, -1},
      {{0, 0, 0, 0, 0, 0, 0x00, 0x80}, 0.5, 0},
      {{0, 0, 0, 0, 0, 0x50, 0x43, 0x91}, 100000.0, 100000},
      {{0, 0, 0, 0, 0x38, 0xB4, 0x16, 0x95}, 1234567.0, 1234567},
      // The lowest mantissa byte counts: 1 + 2^-52.
      {{0x08, 0, 0, 0, 0, 0, 0x00, 0x81}, 1.0 + 0x1p-52, 1},
      // A byte count beyond a long shows as the largest long.
      {{0, 0, 0, 0, 0x5E, 0xD0, 0x32, 0xA0}, 3000000000.0, 2147483647},
  };
  for (const Case& c : cases) {
    // The comparison is exact, unlike the one for singles: EXPECT_DOUBLE_EQ allows a few units in
    // the last place and would accept 1.0 for 1 + 2^-52.
    EXPECT_EQ(real_of_mbf_double(c.bytes), c.value) << c.value;
    EXPECT_EQ(long_of_mbf_double(c.bytes), c.as_long) << c.value;
  }
}

// --- Day arithmetic ------------------------------------------------------------

TEST(Days, DayNumber_IsOneOnFirstMarchOfYearZero) { EXPECT_EQ(day_number(1, 3, 0), 1); }

TEST(Days, AddDays_AcrossMonthsLeapYearsAndTheCentury) {
  struct Case {
    // Dates are written day, month, year. The year runs on past 99, so the day after 31 December
    // 99 falls in year 100, not in year 0.
    DayMonthYear from;
    int days;
    DayMonthYear want;
  } cases[] = {
      {{28, 2, 92}, 1, {29, 2, 92}},   {{28, 2, 91}, 1, {1, 3, 91}},   {{29, 2, 92}, 1, {1, 3, 92}},
      {{15, 12, 91}, 30, {14, 1, 92}}, {{31, 12, 99}, 1, {1, 1, 100}}, {{1, 3, 92}, -1, {29, 2, 92}},
      {{1, 3, 93}, -1, {28, 2, 93}},   {{1, 1, 92}, -1, {31, 12, 91}}, {{29, 2, 92}, 365, {28, 2, 93}},
      {{5, 1, 92}, 0, {5, 1, 92}},     {{31, 1, 95}, 30, {2, 3, 95}},
  };
  for (const Case& c : cases) {
    DayMonthYear got = add_days(c.from.day, c.from.month, c.from.year, c.days);
    EXPECT_EQ(got.day, c.want.day) << c.from.day << "/" << c.from.month << "/" << c.from.year << " + " << c.days;
    EXPECT_EQ(got.month, c.want.month) << c.from.day << "/" << c.from.month << "/" << c.from.year << " + " << c.days;
    EXPECT_EQ(got.year, c.want.year) << c.from.day << "/" << c.from.month << "/" << c.from.year << " + " << c.days;
  }
}

// Every day from 1 March 00 to 31 December 99, walked with a calendar of its
// own: each day is one more than the one before and converts back to itself.
TEST(Days, EveryDayOfTheCentury_CountsUpByOneAndRoundTrips) {
  static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int day = 1, month = 3, year = 0;
  // The start value comes from day_number itself, so this walk proves the steps between days; the
  // test of 1 March of year 0 fixes the absolute value.
  std::int32_t expected = day_number(day, month, year);
  while (year < 100) {
    // ASSERT ends the walk at the first wrong day; otherwise one slip could be reported again for
    // every day after it.
    ASSERT_EQ(day_number(day, month, year), expected) << day << "/" << month << "/" << year;
    DayMonthYear back = date_of_day_number(expected);
    ASSERT_TRUE(back.day == day && back.month == month && back.year == year)
        << day << "/" << month << "/" << year << " came back as " << back.day << "/" << back.month << "/" << back.year;
    // Every fourth year is taken as a leap year. The walk starts in March, so the February of year
    // 0 never comes into question.
    int length = month_days[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
    if (++day > length) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    ++expected;
  }
}

// --- Paths -------------------------------------------------------------------

TEST(Paths, PathJoin_AddsOneBackslashAndUpperCases) {
  EXPECT_EQ(path_join("C:\\PCB", "pcboard.sys"), "C:\\PCB\\PCBOARD.SYS");
  EXPECT_EQ(path_join("C:\\PCB\\", "pcboard.sys"), "C:\\PCB\\PCBOARD.SYS");
  // An empty directory still gets its backslash, so the result is a path from the root.
  EXPECT_EQ(path_join("", "$door.res"), "\\$DOOR.RES");
  // A closing forward slash also counts as a separator, so no backslash is added after it.
  EXPECT_EQ(path_join("/srv/bbs/", "users"), "/SRV/BBS/USERS");
  // 45 letters, the backslash and the 8 characters of the name make 54, cut to the 50 that a path
  // holds.
  EXPECT_EQ(path_join(std::string(45, 'd'), "name.ext").size(), 50u);
}

TEST(Paths, PathConcat_JoinsThreeAndUpperCases) {
  // Unlike path_join, this puts no separator between the parts; the caller has to supply it.
  EXPECT_EQ(path_concat("", "t", ".zip"), "T.ZIP");
  EXPECT_EQ(path_concat("c:\\", "pcb", "\\x"), "C:\\PCB\\X");
}

TEST(Paths, DirectoryOf_DropsTheNameAndTrailingBackslash) {
  struct Case {
    const char* path;
    // A root loses its backslash too: C:\PCBOARD.DAT and C:PCBOARD.DAT both give C:, and a file in
    // the root of no named drive gives the same empty text as a bare name.
    const char* want;
  } cases[] = {
      {"C:\\PCB\\PCBOARD.DAT", "C:\\PCB"},
      {"C:\\PCB\\", "C:\\PCB"},
      {"C:\\PCBOARD.DAT", "C:"},
      {"C:PCBOARD.DAT", "C:"},
      {"\\PCBOARD.DAT", ""},
      {"PCBOARD.DAT", ""},
      {"", ""},
      {"/srv/bbs/users", "/srv/bbs"},
  };
  for (const Case& c : cases) EXPECT_EQ(directory_of(c.path), c.want) << c.path;
}

TEST(Paths, FileNameOf_SplitsOnlyAnchoredPathsStartingAtALetterOrBelow) {
  struct Case {
    const char* path;
    // A path is split after its last slash or colon if it begins with a slash of either kind or
    // has a colon after a drive letter. Letter case is kept, unlike in path_join.
    const char* want;
  } cases[] = {
      {"C:\\DOCS\\SECRET.TXT", "SECRET.TXT"},
      {"c:/docs/secret.txt", "secret.txt"},
      {"C:SECRET.TXT", "SECRET.TXT"},
      {"\\DOCS\\SECRET.TXT", "SECRET.TXT"},
      {"/docs/secret.txt", "secret.txt"},
      {"AB", "AB"},
      {"C:", ""},
      {"", ""},
      // Relative paths come back whole, their slashes unchanged.
      {"DOCS\\SECRET.TXT", "DOCS\\SECRET.TXT"},
      {"docs/secret.txt", "docs/secret.txt"},
      {"SECRET.TXT", "SECRET.TXT"},
      // A first character below A is not split even at a colon.
      {"1:\\X.TXT", "1:\\X.TXT"},
      {"..\\X.TXT", "..\\X.TXT"},
      {"1", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_name_of(c.path), c.want) << c.path;
}

// --- Wildcards ---------------------------------------------------------------

TEST(Wildcards, MatchTable) {
  struct Case {
    const char* pattern;
    const char* name;
    // The name is raised to upper case before the comparison and the pattern is not, so a pattern
    // with small letters cannot match them. A star may stand anywhere and take nothing, and *.*
    // also accepts names without a dot.
    bool want;
  } cases[] = {
      {"*.ZIP", "game.zip", true},
      {"*.ZIP", "GAME.ZIP", true},
      {"*.zip", "GAME.ZIP", false},  // the pattern keeps its letter case
      {"G?ME.*", "GAME.ZIP", true},
      {"G?ME.*", "GME.ZIP", false},
      {"GAME", "GAMES", false},
      {"GAMES", "GAME", false},
      {"GAME", "GAME", true},
      {"GAME", "game", true},
      {"GAME?", "GAME", false},  // ? never takes the closing space
      {"GAME.ZIP", "GAME.ZIP", true},
      {"*", "ANYTHING.TXT", true},
      {"*", "", true},
      {"G*", "GAME.ZIP", true},
      {"G*", "PAME.ZIP", false},
      {"*E.ZIP", "GAME.ZIP", true},
      {"*E.ZIP", "GAMY.ZIP", false},
      {"G*E*P", "GAME.ZIP", true},
      {"G*E*P", "GAME.ZIX", false},
      {"*.*", "", true},
      {"*.*", "NODOT", true},
      {"*.", "NODOT", true},
      {"*.", "GAME.ZIP", false},
      {"", "", true},
      {"", "GAME", false},
      // The name counts with its first 12 characters, the pattern with 13.
      {"ABCDEFGH.TXT", "ABCDEFGH.TXTX", true},
      {"ABCDEFGH.TX?", "ABCDEFGH.TXT", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.want) << c.pattern << " against " << c.name;
}

// For this pattern a first dot at position 10 or later counts as no dot. A base name of eight
// letters puts the dot at 9, which still counts, as does the leading dot of .PROFILE.
TEST(Wildcards, StarDot_MatchesNamesWithTheirFirstDotBeyondNine) {
  EXPECT_TRUE(wildcard_match("*.", "ABCDEFGHIJ.X"));  // first dot at 11
  EXPECT_TRUE(wildcard_match("*.", "ABCDEFGHI.X"));   // first dot at 10
  EXPECT_FALSE(wildcard_match("*.", "ABCDEFGH.X"));   // first dot at 9
  EXPECT_FALSE(wildcard_match("*.", ".PROFILE"));
}

// --- Date and time from the host clock --------------------------------------

class ClockAt : public ::testing::Test {
 protected:
  // host_clock_set changes the clock for the whole process, so it is cleared before another test
  // can read it.
  void TearDown() override { host_clock_clear(); }
  static void put(int year, int month, int day, int hour, int minute, int second, int hundredths) {
    HostDateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.hundredths = hundredths;
    // With false the clock stands still, so several readings in a test agree until
    // host_clock_advance_ms moves it.
    host_clock_set(t, false);
  }
};

TEST_F(ClockAt, FifthJanuary1992_NineOFiveInTheMorning) {
  put(1992, 1, 5, 9, 5, 7, 42);
  EXPECT_EQ(day_text(), "05");
  EXPECT_EQ(month_text(), "01");
  EXPECT_EQ(year_text(), "92");
  // The date is month, day, year, so 5 January comes out as 01-05.
  EXPECT_EQ(date_text(), "01-05-92");
  EXPECT_EQ(time_text(), "09:05");
  EXPECT_EQ(seconds_since_midnight(), 9 * 3600 + 5 * 60 + 7);
  // The clock counts hundredths, so 42 of them add 420 ms.
  EXPECT_EQ(ms_since_midnight(), (9 * 3600 + 5 * 60 + 7) * 1000 + 420);
  EXPECT_EQ(minutes_since_midnight(), 9 * 60 + 5);
}

TEST_F(ClockAt, YearTwoThousandAndAfter_ShowTheLastTwoDigits) {
  put(2000, 12, 31, 23, 59, 0, 0);
  EXPECT_EQ(date_text(), "12-31-00");
  EXPECT_EQ(time_text(), "23:59");
  put(2025, 6, 9, 0, 0, 0, 0);
  EXPECT_EQ(year_text(), "25");
  EXPECT_EQ(time_text(), "00:00");
  EXPECT_EQ(minutes_since_midnight(), 0);
}

TEST_F(ClockAt, LastHundredthOfTheDay) {
  put(1991, 12, 31, 23, 59, 59, 99);
  EXPECT_EQ(ms_since_midnight(), 86399990);
  EXPECT_EQ(seconds_since_midnight(), 86399);
  EXPECT_EQ(minutes_since_midnight(), 1439);
  // The missing 10 ms bring the clock to midnight, which carries through day, month and year at
  // once.
  host_clock_advance_ms(10);
  EXPECT_EQ(date_text(), "01-01-92");
  EXPECT_EQ(ms_since_midnight(), 0);
}

// A yield hook stands in for time passing while delay_ms waits: each yield moves
// the standing clock on by a fixed step.
int yields_seen = 0;
// Each delay test sets its own step before calling delay_ms; SetUp resets only the yield count.
int step_per_yield_ms = 0;
// The hook takes no arguments, so the step and the count pass through variables outside it.
void step_clock() {
  ++yields_seen;
  host_clock_advance_ms(step_per_yield_ms);
}

class DelayAt : public ClockAt {
 protected:
  void SetUp() override {
    yields_seen = 0;
    host_add_yield_hook(step_clock);
  }
  // The hook is removed before the clock is cleared, so no later yield can move the clock. The
  // base TearDown has to be called by name because this one overrides it.
  void TearDown() override {
    host_remove_yield_hook(step_clock);
    ClockAt::TearDown();
  }
};

TEST_F(DelayAt, WaitsUntilTheTimeHasPassed) {
  put(1992, 1, 5, 12, 0, 0, 0);
  step_per_yield_ms = 100;
  delay_ms(1000);
  // Ends at the first reading beyond start + 1000: the eleventh step.
  EXPECT_EQ(yields_seen, 11);
}

TEST_F(DelayAt, EndsEarlyWhenTheClockPassesMidnight) {
  put(1992, 1, 5, 23, 59, 58, 0);
  step_per_yield_ms = 500;
  delay_ms(10000);
  // Four steps of 500 ms reach midnight, where the milliseconds of the day fall back to 0, below
  // the start. Without the early end the wait would take 21 yields.
  EXPECT_EQ(yields_seen, 4);
  EXPECT_EQ(date_text(), "01-06-92");
}

TEST_F(DelayAt, ZeroOrNegative_YieldsAtLeastOnce) {
  put(1992, 1, 5, 12, 0, 0, 0);
  step_per_yield_ms = 10;
  // The start already lies beyond start - 5, so the one yield shows that delay_ms yields before it
  // first compares the time.
  delay_ms(-5);
  EXPECT_EQ(yields_seen, 1);
  // SetUp runs once for the whole test, so the second wait needs its own reset.
  yields_seen = 0;
  delay_ms(0);
  EXPECT_EQ(yields_seen, 1);
}

TEST_F(ClockAt, DelayMs_OnTheRunningClock_TakesAboutTheTimeAsked) {
  HostDateTime noon;
  noon.year = 1992;
  // Noon keeps midnight far off; crossing it would end the wait early and fail the lower bound.
  noon.hour = 12;
  host_clock_set(noon, true);
  // The time is taken from host_monotonic_ms rather than from the clock just set, so the wait is
  // not measured by the clock it depends on.
  const std::int64_t before = host_monotonic_ms();
  delay_ms(40);
  const std::int64_t took = host_monotonic_ms() - before;
  EXPECT_GE(took, 40);
  EXPECT_LT(took, 1000);
}

}  // namespace
