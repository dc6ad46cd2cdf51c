// The game's files on their own: the configuration file's reading rules and
// rewrite, the play register, the winner's upgrade, the fixed combination and
// the centred texts of the screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/session_state.h"
#include "foundation/file_test_fixture.h"
#include "foundation/runtime_error.h"
#include "game/attempt.h"
#include "game/game_config.h"
#include "game/game_state.h"
#include "game/play_register.h"
#include "game/screens.h"
#include "platform/host_clock.h"

namespace {

// Calls the game's own functions and compares the globals or the file bytes they leave. Those
// functions take their settings from session, game_config and game, so the fixture puts all three
// back to defaults and fixes the clock before each of its tests. A test then writes the input
// files it needs, makes the call and looks at the outcome.
HostDateTime at(int year, int month, int day, int hour = 12, int minute = 0) {
  HostDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  return t;
}

class GameFilesTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    // The globals outlive a test within one process; without fresh values, what one test left
    // could satisfy the next one's checks.
    session = SessionState{};
    game_config = GameConfig{};
    game = GameState{};
    session.config_file = "TUMBRX.CNF";
    host_clock_set(at(1991, 12, 15), false);
  }
  void TearDown() override {
    host_clock_clear();
    FileTest::TearDown();
  }

  // Gives 0 for a clean read, else the failure's code; an exception of another type passes through
  // and fails the test.
  int read_config_error() {
    try {
      read_game_config();
    } catch (const RuntimeFailure& f) {
      return f.code;
    }
    return 0;
  }
};

std::string crlf_lines(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace

// The eleventh read meets the end of the file and gives an empty text, not an error, so ten lines
// are enough.
TEST_F(GameFilesTest, Config_TenLinesFromTheGenerator_LeavesLastWinnerEmpty) {
  write_file("TUMBRX.CNF",
             crlf_lines({"INTERRUPT", "Your prize goes here!", "0", "9", "3", "WINROLLS", "Y", "Y", "120", "3"}));
  ASSERT_EQ(read_config_error(), 0);
  EXPECT_EQ(game_config.comm_driver, "INTERRUPT");
  EXPECT_EQ(game_config.prize, "Your prize goes here!");
  EXPECT_EQ(game_config.award_minutes, 0);
  EXPECT_EQ(game_config.max_number, 9);
  EXPECT_EQ(game_config.tries, 3);
  EXPECT_EQ(game_config.winners_file, "WINROLLS");
  EXPECT_EQ(game_config.lock_after_win, "Y");
  EXPECT_EQ(game_config.give_hints, "Y");
  EXPECT_EQ(game_config.max_security, 120);
  EXPECT_EQ(game_config.attempts_per_run, 3);
  EXPECT_TRUE(game_config.last_winner.empty());
}

// Reading checks no range and changes no case: -7 and y are kept as they stand, and game_main
// upper-cases the Y/N answers later.
TEST_F(GameFilesTest, Config_NumberRules) {
  // A blank, 5, a blank and a word reads as 5; LF-only lines read the same.
  write_file("TUMBRX.CNF", "INTERRUPT\nA prize\n 5 minutes\n-7\n4\nWIN\ny\nn\n-1\n2\nSomeone\n");
  ASSERT_EQ(read_config_error(), 0);
  EXPECT_EQ(game_config.award_minutes, 5);
  EXPECT_EQ(game_config.max_number, -7);
  EXPECT_EQ(game_config.lock_after_win, "y");
  EXPECT_EQ(game_config.max_security, -1);
  EXPECT_EQ(game_config.last_winner, "Someone");
}

TEST_F(GameFilesTest, Config_EmptyNumberLine_TakesTheNextLineAndShiftsTheRest) {
  // award_minutes skips the empty line and takes 12, max_number takes 4 and so on; the lines run
  // out one field early, which leaves last_winner empty.
  write_file("TUMBRX.CNF", crlf_lines({"I", "Prize", "", "12", "4", "5", "WIN", "Y", "Y", "100", "2"}));
  ASSERT_EQ(read_config_error(), 0);
  EXPECT_EQ(game_config.award_minutes, 12);
  EXPECT_EQ(game_config.max_number, 4);
  EXPECT_EQ(game_config.tries, 5);
  EXPECT_EQ(game_config.winners_file, "WIN");
  EXPECT_EQ(game_config.max_security, 100);
  EXPECT_EQ(game_config.attempts_per_run, 2);
  EXPECT_TRUE(game_config.last_winner.empty());
}

// The first has no digits and the second a letter straight after them; a blank may end a number,
// as in "5 minutes" above.
TEST_F(GameFilesTest, Config_MalformedNumbers_AreError106) {
  for (const char* bad : {"five", "5x"}) {
    write_file("TUMBRX.CNF", crlf_lines({"I", "Prize", bad, "9", "3", "W", "Y", "Y", "1", "1"}));
    EXPECT_EQ(read_config_error(), 106) << bad;
  }
}

TEST_F(GameFilesTest, Config_Missing_IsError2) { EXPECT_EQ(read_config_error(), 2); }

// The prize loses 8 of its 70 characters. Left unread, they would be taken for the number that
// follows and fail with 106, so the clean read also proves the skipping.
TEST_F(GameFilesTest, Config_LongTexts_AreCutToTheirCapacity) {
  std::string prize(70, 'p');
  write_file("TUMBRX.CNF",
             crlf_lines({"I", prize, "0", "9", "3", std::string(40, 'w'), "Y", "Y", "1", "1", std::string(50, 'x')}));
  ASSERT_EQ(read_config_error(), 0);
  EXPECT_EQ(game_config.prize.size(), 62u);
  EXPECT_EQ(game_config.winners_file.size(), 35u);
  EXPECT_EQ(game_config.last_winner.size(), 35u);
}

TEST_F(GameFilesTest, Config_Rewrite_WritesElevenLinesAsHeld) {
  game_config.comm_driver = "INTERRUPT";
  game_config.prize = "A prize";
  game_config.award_minutes = -3;
  game_config.max_number = 99;
  game_config.tries = 6;
  game_config.winners_file = "WINROLLS";
  game_config.lock_after_win = "Y";
  game_config.give_hints = "N";
  game_config.max_security = 120;
  game_config.attempts_per_run = 3;
  game_config.last_winner = "JOHN DOE";
  write_game_config();
  EXPECT_EQ(read_file("TUMBRX.CNF"),
            crlf_lines({"INTERRUPT", "A prize", "-3", "99", "6", "WINROLLS", "Y", "N", "120", "3", "JOHN DOE"}));
}

// A missing register returns before it is opened; an empty one ends the scan at its first read.
TEST_F(GameFilesTest, Register_EmptyOrMissing_NotPlayed) {
  EXPECT_FALSE(played_today("JOHN DOE"));
  write_file("TUMBRX.DAT", "");
  EXPECT_FALSE(played_today("JOHN DOE"));
}

TEST_F(GameFilesTest, Register_FirstPlay_WritesOneRecordOf36Bytes) {
  record_play("John Doe");
  // 0x23 is 35, the length of the padded text: 17 characters and 18 spaces. It stands apart
  // because in one literal the hex escape would also take in the digits 12.
  std::string expected = std::string(1, '\x23') + "12-15-91,JOHN DOE";
  expected.resize(36, ' ');
  EXPECT_EQ(read_file("TUMBRX.DAT"), expected);
  EXPECT_TRUE(played_today("JOHN DOE"));
  EXPECT_TRUE(played_today("john doe"));
  EXPECT_FALSE(played_today("JANE DOE"));
}

// record_play matches on the name whatever the date, so ANNE's old record is overwritten in place,
// while played_today also wants today's date.
TEST_F(GameFilesTest, Register_CallerRecordedYesterday_PlaysTodayAndKeepsOneRecord) {
  host_clock_set(at(1991, 12, 14), false);
  record_play("ANNE");
  record_play("BOB");
  host_clock_set(at(1991, 12, 15), false);
  EXPECT_FALSE(played_today("ANNE"));
  record_play("anne");
  std::string dat = read_file("TUMBRX.DAT");
  ASSERT_EQ(dat.size(), 72u);
  // Offset 1 skips the length byte; the second record starts at 36, so its text starts at 37.
  EXPECT_EQ(dat.substr(1, 13), "12-15-91,ANNE");
  EXPECT_EQ(dat.substr(37, 12), "12-14-91,BOB");
  EXPECT_TRUE(played_today("ANNE"));
  EXPECT_FALSE(played_today("BOB"));
}

// The 25 letters A to Y are the whole key; the rest is dropped both on writing and on looking up.
TEST_F(GameFilesTest, Register_NamesDifferingAfterThe25thCharacter_ShareOneRecord) {
  record_play("ABCDEFGHIJKLMNOPQRSTUVWXYfirst");
  record_play("abcdefghijklmnopqrstuvwxySECOND");
  EXPECT_EQ(read_file("TUMBRX.DAT").size(), 36u);
  EXPECT_TRUE(played_today("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
}

// With five records to a buffer, twelve reach into a third. CALLER 7, the eighth record, must be
// rewritten inside the second, and CALLER 1 must not match CALLER 10.
TEST_F(GameFilesTest, Register_ManyCallers_EachFoundAcrossBuffers) {
  for (int i = 0; i < 12; ++i) record_play("CALLER " + std::to_string(i));
  EXPECT_EQ(read_file("TUMBRX.DAT").size(), 12u * 36u);
  record_play("CALLER 7");
  EXPECT_EQ(read_file("TUMBRX.DAT").size(), 12u * 36u);
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(played_today("CALLER " + std::to_string(i))) << i;
}

// Only the calendar date counts, not the hours between, so twenty minutes are enough across
// midnight.
TEST_F(GameFilesTest, Register_PlayedAt2350_MayPlayAt0010) {
  host_clock_set(at(1991, 12, 15, 23, 50), false);
  record_play("NIGHT OWL");
  EXPECT_TRUE(played_today("NIGHT OWL"));
  host_clock_set(at(1991, 12, 16, 0, 10), false);
  EXPECT_FALSE(played_today("NIGHT OWL"));
}

TEST_F(GameFilesTest, Upgrade_AppliesDaysAndLowEightBitsOfTheLevel) {
  struct Case {
    HostDateTime today;
    const char* adj;
    std::uint8_t level;
    const char* expiry;
  };
  // Thirty days from 15 December reach 14 January; 365 days from 1 March 1991 stop at 29 February,
  // as 1992 is a leap year; -15 goes back to 30 November. Level 300 keeps its low byte, 300 - 256
  // = 44.
  const Case cases[] = {
      {at(1991, 12, 15), "30\r\n60\r\n", 60, "920114"},
      {at(1991, 3, 1), "365\r\n10\r\n", 10, "920229"},
      {at(1991, 12, 15), "-15\r\n300\r\n", 44, "911130"},
  };
  for (const Case& c : cases) {
    host_clock_set(c.today, false);
    write_file("TUMBRX.ADJ", c.adj);
    // Put back for each case, so a date left by the one before cannot pass for a new result.
    session.user_record.expiry_date.put("000000");
    upgrade_winner();
    EXPECT_EQ(session.user_record.security, c.level) << c.adj;
    EXPECT_EQ(session.user_record.expiry_date.view(), c.expiry) << c.adj;
  }
}

TEST_F(GameFilesTest, Upgrade_WithoutTheFile_ChangesNothing) {
  session.user_record.security = 20;
  session.user_record.expiry_date.put("991231");
  upgrade_winner();
  EXPECT_EQ(session.user_record.security, 20);
  EXPECT_EQ(session.user_record.expiry_date.view(), "991231");
}

// 150 is cut to 99 before the largest is taken, so the maximum becomes 99 and not 150. award_draw
// still keeps to 0..8.
TEST_F(GameFilesTest, FixedCombination_ClampsAbove99AndSetsTheLargestAsMaximum) {
  write_file("TUMBRX.CMB", "12\r\n150\r\n7\r\n");
  game_config.max_number = 9;
  new_combination();
  EXPECT_EQ(game.combination[0], 12);
  EXPECT_EQ(game.combination[1], 99);
  EXPECT_EQ(game.combination[2], 7);
  EXPECT_EQ(game_config.max_number, 99);
  EXPECT_GE(game.award_draw, 0);
  EXPECT_LE(game.award_draw, 8);
}

// A maximum of 1 allows no number but 1, so a range off by one at either end soon shows in fifty
// rounds.
TEST_F(GameFilesTest, RandomCombination_StaysWithinOneToMaximum) {
  for (int max : {1, 2, 9, 99}) {
    game_config.max_number = static_cast<std::int16_t>(max);
    for (int round = 0; round < 50; ++round) {
      new_combination();
      for (auto n : game.combination) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, max);
      }
    }
  }
}

TEST_F(GameFilesTest, Config_WrittenByTheGenerator_IsReadByTheDoor) {
  // Enter at all eleven questions and at the confirmation.
  std::string command =
      "printf '\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n' | " + std::string(TUMBCFG_PROGRAM) + " > tumbcfg.out";
  // The generator runs in the current directory, where its TUMBRX.CNF is then read. The status is
  // its own, as a shell gives that of a pipe's last command.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file("TUMBRX.CNF"),
            crlf_lines({"INTERRUPT", "Your prize goes here!", "0", "9", "3", "WINROLLS", "Y", "Y", "120", "3"}));
  ASSERT_EQ(read_config_error(), 0);
  EXPECT_EQ(game_config.comm_driver, "INTERRUPT");
  EXPECT_EQ(game_config.prize, "Your prize goes here!");
  EXPECT_EQ(game_config.max_number, 9);
  EXPECT_EQ(game_config.winners_file, "WINROLLS");
  EXPECT_EQ(game_config.max_security, 120);
  EXPECT_EQ(game_config.attempts_per_run, 3);
  EXPECT_TRUE(game_config.last_winner.empty());
}

// 78 - 35 leaves 43 spaces, 21 on the left and 22 on the right. A text over the width gets no
// padding, an empty one is all spaces.
TEST(CentreText, PadsAnOddSurplusToTheRightAndCutsLongTexts) {
  Text<128> t = centre_text(std::string(35, 'x'), 78);
  EXPECT_EQ(t.view(), std::string(21, ' ') + std::string(35, 'x') + std::string(22, ' '));
  EXPECT_EQ(centre_text(std::string(90, 'y'), 78).view(), std::string(78, 'y'));
  EXPECT_EQ(centre_text("", 4).view(), "    ");
}
