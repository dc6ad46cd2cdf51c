/*
 * Checks the key decoder by feeding it terminal bytes and comparing the PC key bytes it appends
 * and the bytes it leaves pending. A table of whole sequences runs through one parameterized test,
 * while separate tests cover input that is split, unfinished or broken, and changes to the
 * sequence table. That table outlives a single call, so tests that depend on it reset it first.
 */
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Takes bytes by value, so the decoder consumes a copy and each call starts afresh; left receives
// whatever stayed pending. A test that continues a sequence across calls must keep its own pending
// string.
std::string decode(std::string bytes, bool timed_out, std::string* left = nullptr) {
  std::string keys;
  decode_terminal_keys(bytes, timed_out, keys);
  if (left) *left = bytes;
  return keys;
}

// Built from a counted NUL because a literal starting with \0 would convert to an empty string.
// ext(59) is the two bytes 0, 59.
std::string ext(std::uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

struct KeyCase {
  const char* name;
  std::string bytes;
  std::string keys;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// control bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class TerminalKeys : public ::testing::TestWithParam<KeyCase> {
 protected:
  void SetUp() override { reset_terminal_keys(); }
};

// With timed_out false, a whole sequence must decode without waiting, and an empty left shows that
// nothing was held back.
TEST_P(TerminalKeys, Decode_WholeSequence_GivesPcKeyAtOnce) {
  const KeyCase& c = GetParam();
  std::string left;
  EXPECT_EQ(decode(c.bytes, false, &left), c.keys) << c.name;
  EXPECT_EQ(left, "") << c.name;
}

// Function keys count up from their base: F5 is 59 + 4 = 63, Shift-F3 is 84 + 2 = 86. The Alt-B
// literal is split because a hex escape takes every hex digit that follows, so \x1bb would be one
// escape.
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalKeys,
    ::testing::Values(
        KeyCase{"F1 xterm", "\x1bOP", ext(59)}, KeyCase{"F1 vt220", "\x1b[11~", ext(59)},
        KeyCase{"F1 linux", "\x1b[[A", ext(59)}, KeyCase{"F5 linux", "\x1b[[E", ext(63)},
        KeyCase{"F10", "\x1b[21~", ext(68)}, KeyCase{"Shift-F3 xterm", "\x1b[1;2R", ext(86)},
        KeyCase{"Shift-F3 vt220", "\x1b[25~", ext(86)}, KeyCase{"Shift-F10 xterm", "\x1b[21;2~", ext(93)},
        KeyCase{"Ctrl-F1 xterm", "\x1b[1;5P", ext(94)}, KeyCase{"Up normal", "\x1b[A", ext(72)},
        KeyCase{"Up application", "\x1bOA", ext(72)}, KeyCase{"Down", "\x1b[B", ext(80)},
        KeyCase{"Left", "\x1bOD", ext(75)}, KeyCase{"Right", "\x1b[C", ext(77)}, KeyCase{"Home", "\x1b[1~", ext(71)},
        KeyCase{"End", "\x1bOF", ext(79)}, KeyCase{"PgUp", "\x1b[5~", ext(73)}, KeyCase{"PgDn", "\x1b[6~", ext(81)},
        KeyCase{"Ins", "\x1b[2~", ext(82)}, KeyCase{"Del", "\x1b[3~", ext(83)}, KeyCase{"Alt-X", "\x1bx", ext(45)},
        KeyCase{"Alt-X shifted", "\x1bX", ext(45)}, KeyCase{"Alt-N", "\x1bn", ext(49)},
        KeyCase{"Alt-B",
                "\x1b"
                "b",
                ext(48)},
        KeyCase{"Alt-1",
                "\x1b"
                "1",
                ext(120)},
        KeyCase{"keypad 1 application mode", "\x1bOq", "1"}, KeyCase{"keypad Enter", "\x1bOM", "\r"},
        KeyCase{"Enter", "\r", "\r"}, KeyCase{"Backspace as DEL", "\x7f", "\b"}, KeyCase{"Backspace as ^H", "\b", "\b"},
        KeyCase{"Tab", "\t", "\t"}, KeyCase{"Ctrl-K", "\x0b", "\x0b"},
        KeyCase{"NUL is no key", std::string(1, '\0'), ""}, KeyCase{"UTF-8 double line", "\xE2\x95\x90", "\xCD"},
        KeyCase{"UTF-8 e acute", "\xC3\xA9", "\x82"}, KeyCase{"UTF-8 without a code-page-437 form", "\xE2\x82\xAC", ""},
        KeyCase{"unknown control sequence swallowed", "\x1b[1;5A", ""},
        KeyCase{"several keys in one read", "a\x1bOPb\x1b[6~", "a" + ext(59) + "b" + ext(81)},
        KeyCase{"Esc then a sequence", std::string("\x1b\x1b[A"), "\x1b" + ext(72)}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
      std::string n;
      // Test names may hold only letters, digits and underscores, and must stay unique after this
      // mapping: "F1 xterm" becomes F1_xterm. The cast keeps isalnum defined for negative chars.
      for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST(TerminalKeysTiming, LoneEsc_WaitsForMore_ThenIsEscAfterTimeout) {
  reset_terminal_keys();
  std::string pending = "\x1b";
  std::string keys;
  decode_terminal_keys(pending, false, keys);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(pending, "\x1b");
  decode_terminal_keys(pending, true, keys);
  EXPECT_EQ(keys, "\x1b");
  EXPECT_EQ(pending, "");
}

TEST(TerminalKeysTiming, SequenceSplitAcrossReads_DecodesOnceWhole) {
  reset_terminal_keys();
  std::string pending = "\x1b[1;2";
  std::string keys;
  decode_terminal_keys(pending, false, keys);
  EXPECT_EQ(keys, "");
  pending += "R";
  decode_terminal_keys(pending, false, keys);
  EXPECT_EQ(keys, ext(86));
}

// Esc O also begins sequences such as F1's Esc O P, so only the timeout settles it as Alt-O.
TEST(TerminalKeysTiming, EscAndOAfterTimeout_IsAltO) {
  reset_terminal_keys();
  EXPECT_EQ(decode("\x1bO", false), "");
  EXPECT_EQ(decode("\x1bO", true), ext(24));
}

// E2 95 are the first two bytes of a three-byte character.
TEST(TerminalKeysTiming, UnfinishedUtf8_WaitsThenIsDropped) {
  reset_terminal_keys();
  std::string left;
  EXPECT_EQ(decode("\xE2\x95", false, &left), "");
  EXPECT_EQ(left, "\xE2\x95");
  EXPECT_EQ(decode("\xE2\x95", true, &left), "");
  EXPECT_EQ(left, "");
}

// Neither a lead byte followed by a non-continuation byte nor a stray continuation byte may wait
// or swallow the q.
TEST(TerminalKeysTiming, BrokenUtf8_DropsTheLeadAndKeepsTheNextKey) {
  reset_terminal_keys();
  EXPECT_EQ(decode("\xE2q", false), "q");
  EXPECT_EQ(decode("\x95q", false), "q");
}

TEST(TerminalKeysTable, TerminfoEntry_OverridesBuiltinMeaning) {
  reset_terminal_keys();
  EXPECT_EQ(decode("\x1b[23~", false), ext(scan_f11));
  add_terminal_key("\x1b[23~", scan_shift_f1);  // a VT220-numbered terminal
  EXPECT_EQ(decode("\x1b[23~", false), ext(scan_shift_f1));
  reset_terminal_keys();
  EXPECT_EQ(decode("\x1b[23~", false), ext(scan_f11));
}

TEST(TerminalKeysTable, AltScanCodes_FollowThePcKeyboard) {
  const struct {
    char c;
    std::uint8_t scan;
  } cases[] = {{'b', 48}, {'f', 33}, {'i', 23}, {'m', 50},  {'n', 49},  {'p', 25}, {'x', 45},
               {'q', 16}, {'a', 30}, {'z', 44}, {'0', 129}, {'9', 128}, {'-', 0}};
  for (const auto& c : cases) EXPECT_EQ(alt_scan_code(c.c), c.scan) << c.c;
}

}  // namespace
