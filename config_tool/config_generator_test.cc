/*
 * Drives the whole dialogue through string streams and checks three results: the exit code, the
 * text on the screen and the bytes in the file. The helpers build the typed input, run() feeds it
 * to the generator and keeps the screen in screen_, and saved() reads the file back. The fixture
 * gives each test its own current directory, so files from one test cannot show up in another.
 */
#include "config_tool/config_generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config_tool/temp_dir_fixture.h"

namespace {

constexpr const char* default_file =
    "INTERRUPT\r\nYour prize goes here!\r\n0\r\n9\r\n3\r\nWINROLLS\r\nY\r\nY\r\n120\r\n3\r\n";

// Eleven answers and the confirmation, each ended by Enter.
std::string typed(std::vector<std::string> answers, const std::string& confirm = "") {
  // A shorter list is filled up with empty answers, so typed({}) means Enter at each question.
  answers.resize(11);
  std::string s;
  for (const std::string& a : answers) s += a + "\n";
  return s + confirm + "\n";
}

// Enter everywhere except the one question (0 = the file name).
std::string typed_one(std::size_t question, const std::string& answer) {
  // The question must be 0 to 10, as the index is not checked.
  std::vector<std::string> answers(11);
  answers[question] = answer;
  return typed(answers);
}

// Holds the screen of the latest run, which the assertions inspect after run() has returned.
class GeneratorTest : public TempDirTest {
 protected:
  int run(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    // The lookup maps no drive, so the environment of the machine running the tests has no
    // influence. A test that needs a drive calls the generator itself.
    int code = run_config_generator(in, out, [](char) { return std::nullopt; });
    screen_ = out.str();
    return code;
  }
  std::string saved(const std::string& name = "TUMBRX.CNF") { return read_file(dir_ / name); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }
  bool screen_ends_with(const std::string& tail) {
    // The size check comes first, because a tail longer than the screen would make the start
    // position wrap around.
    return screen_.size() >= tail.size() && screen_.compare(screen_.size() - tail.size(), tail.size(), tail) == 0;
  }

  std::string screen_;
};

TEST_F(GeneratorTest, EnterAtEveryQuestion_WritesTheTenDefaultLines) {
  EXPECT_EQ(run(typed({})), 0);
  EXPECT_EQ(saved(), default_file);
}

TEST_F(GeneratorTest, EndOfInputAtOnce_CountsAsEmptyAnswersAndSaves) {
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(saved(), default_file);
}

TEST_F(GeneratorTest, CrLfAndLoneCrAnswers_ReadLikeLf) {
  EXPECT_EQ(run("\r\n\r\n\r\n7\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"), 0);
  EXPECT_EQ(saved(), "INTERRUPT\r\nYour prize goes here!\r\n7\r\n9\r\n3\r\nWINROLLS\r\nY\r\nY\r\n120\r\n3\r\n");
  EXPECT_EQ(run("\r\r\r\r12\r\r\r\r\r\r\r\r"), 0);
  EXPECT_EQ(saved(), "INTERRUPT\r\nYour prize goes here!\r\n0\r\n12\r\n3\r\nWINROLLS\r\nY\r\nY\r\n120\r\n3\r\n");
}

// The generator does not echo what is typed, so the text after a prompt follows it directly. The
// ruler after "Your prize? " stands on the prompt's own line because question 3 has no lines
// before it.
TEST_F(GeneratorTest, EnterAtEveryQuestion_ShowsTheWholeScreenByteForByte) {
  run(typed({}));
  const std::string expected =
      "\x1b[0;1;33;44m\x1b[2J\x1b[H"
      "Configuration file generator for Tumbrix v3.3\n"
      "\n"
      "                                      (-----------)\n"
      "Name of .CNF file: (Enter)=TUMBRX.CNF? "
      "\n"
      "Please enter the communications driver you wish to use\n"
      "Use INTERRUPT unless your system needs something else.\n"
      "\n"
      "                                         (---------)\n"
      "Communications driver: (Enter)=INTERRUPT? "
      "\n"
      "           (--------------------------------------------------------------)\n"
      "Your prize? "
      "                                         (--)\n"
      "Extra time to randomly award: (Enter)=0)? "
      "\n"
      "                                     (--)\n"
      "Maximun number to use in combination? "
      "\n"
      "                                                    (-)\n"
      "Maximum number of trys per session (3-6): (Enter)=3? "
      "\n"
      "                                                   (-----------)\n"
      "File to write winner's name to: (Enter)=\"WINROLLS\"? "
      "\n"
      "                                               (-)\n"
      "Lock door after user breaks vault: (Enter)=\"Y\"? "
      "\n"
      "                                             (-)\n"
      "Give users \"higher or lower\" hint: (Enter)=Y? "
      "\n"
      "                                                            (---)\n"
      "Maximum security level allowed to use the door: (Enter)=120? "
      "\n"
      "                                           (--)\n"
      "Maximum number of games per day: (Enter)=3? "
      "\n"
      "Here's what your TUMBRX.CNF file looks like:\n"
      "\n"
      "Line  1 : INTERRUPT\n"
      "Line  2 : Your prize goes here!\n"
      "Line  3 : 0\n"
      "Line  4 : 9\n"
      "Line  5 : 3\n"
      "Line  6 : WINROLLS\n"
      "Line  7 : Y\n"
      "Line  8 : Y\n"
      "Line  9 : 120\n"
      "Line 10 : 3\n"
      "\n"
      "Save file: (Enter)=yes? "
      "\n"
      "Configuration file TUMBRX.CNF successfully written.\n"
      "\x1b[0m";
  EXPECT_EQ(screen_, expected);
}

// One answer to one question, with the file line it lands on and the text expected there. Question
// k fills line k, so the two numbers agree in each case.
struct AnswerCase {
  const char* what;
  std::size_t question;
  std::string answer;
  std::size_t file_line;  // 1..10
  std::string written;
};

class AnswerCases : public GeneratorTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerCases, Answer_IsWrittenCutToItsAcceptedLength) {
  const AnswerCase& c = GetParam();
  ASSERT_EQ(run(typed_one(c.question, c.answer)), 0);
  std::string file = saved();
  std::istringstream lines(file);
  std::string line;
  // Reads as many lines as the line number says, which leaves the wanted one in line.
  for (std::size_t k = 0; k < c.file_line; ++k) std::getline(lines, line);
  // getline removes only the LF, so the CR of the line end is still there.
  EXPECT_EQ(line, c.written + "\r");
  // The preview must show the cut answer too, under a label with two blanks before a one-digit
  // number.
  EXPECT_NE(screen_.find("Line " + std::string(c.file_line < 10 ? " " : "") + std::to_string(c.file_line) + " : " +
                         c.written + "\n"),
            std::string::npos);
}

// The cut follows the accepted length and not the ruler: WINNERS.TXT keeps 8 characters under a
// ruler of 11 dashes, and 1000 keeps 3 under a ruler of 2. The last case shows the order of steps:
// "interrupts" is cut to nine letters first and then matches.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerCases,
    ::testing::Values(AnswerCase{"PrizeOf70", 2, std::string(60, 'p') + "0123456789", 2, std::string(60, 'p') + "01"},
                      AnswerCase{"MaxNumber150", 4, "150", 4, "15"},
                      AnswerCase{"SecurityFourDigits", 9, "1234", 9, "123"},
                      AnswerCase{"AwardFourDigits", 3, "1000", 3, "100"},
                      AnswerCase{"TriesTwoOfThree", 5, "456", 5, "45"},
                      AnswerCase{"WinnersFileOfTen", 6, "WINNERS.TXT", 6, "WINNERS."},
                      AnswerCase{"LockOneChar", 7, "no", 7, "n"}, AnswerCase{"HintsOneChar", 8, "Yes", 8, "Y"},
                      AnswerCase{"GamesThree", 10, "12345", 10, "123"}, AnswerCase{"BlanksKept", 3, "   ", 3, "   "},
                      AnswerCase{"LowerInterruptUpperCased", 1, "interrupt", 1, "INTERRUPT"},
                      AnswerCase{"MixedCaseInterruptKept", 1, "Interrupt", 1, "Interrupt"},
                      AnswerCase{"OtherDriverKept", 1, "bios", 1, "bios"},
                      AnswerCase{"InterruptCutThenUpperCased", 1, "interrupts", 1, "INTERRUPT"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.what; });

TEST_F(GeneratorTest, PrizeOf70_PreviewShowsOnly62) {
  run(typed_one(2, std::string(70, 'x')));
  EXPECT_NE(screen_.find("Line  2 : " + std::string(62, 'x') + "\n"), std::string::npos);
  // A run of 63 must appear nowhere on the screen, so the uncut answer is not shown elsewhere
  // either.
  EXPECT_EQ(screen_.find(std::string(63, 'x')), std::string::npos);
}

// What is typed at the save question, and whether the file is then expected to be written.
struct ConfirmCase {
  const char* what;
  std::string confirm;
  bool saves;
};

class ConfirmCases : public GeneratorTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmCases, Confirmation_OnlyNoAborts) {
  const ConfirmCase& c = GetParam();
  // An older file is put in place first, so an abort can be told from a save: it must keep its old
  // contents.
  write_file(dir_ / "TUMBRX.CNF", "old settings\r\n");
  EXPECT_EQ(run(typed({}, c.confirm)), 0);
  if (c.saves) {
    EXPECT_EQ(saved(), default_file);
    EXPECT_TRUE(screen_ends_with("\nConfiguration file TUMBRX.CNF successfully written.\n\x1b[0m"));
  } else {
    EXPECT_EQ(saved(), "old settings\r\n");
    // The abort message starts with a line end of its own, which is why it stands below the prompt
    // although no Enter is echoed.
    EXPECT_TRUE(screen_ends_with("Save file: (Enter)=yes? \nAborted!\n\x1b[0m"));
  }
}

// Only the first key counts: "no" aborts by its n, while a blank before the n saves, as does a
// letter other than n.
INSTANTIATE_TEST_SUITE_P(Keys, ConfirmCases,
                         ::testing::Values(ConfirmCase{"LowerN", "n", false}, ConfirmCase{"UpperN", "N", false},
                                           ConfirmCase{"No", "no", false}, ConfirmCase{"LowerY", "y", true},
                                           ConfirmCase{"Yes", "yes", true}, ConfirmCase{"Enter", "", true},
                                           ConfirmCase{"OtherLetter", "x", true},
                                           ConfirmCase{"BlankThenN", " n", true}),
                         [](const ::testing::TestParamInfo<ConfirmCase>& info) { return info.param.what; });

// The counterpart to the cases above: with no older file in place, declining must not leave an
// empty one behind.
TEST_F(GeneratorTest, NoAtConfirmation_CreatesNoFile) {
  run(typed({}, "N"));
  EXPECT_FALSE(exists("TUMBRX.CNF"));
}

TEST_F(GeneratorTest, EndOfInputAtConfirmation_Saves) {
  std::string input = typed({});
  // What remains is exactly the eleven answers, so the confirmation meets the end of input and
  // counts as yes.
  input.resize(input.size() - 1);  // no Enter for the confirmation
  EXPECT_EQ(run(input), 0);
  EXPECT_EQ(saved(), default_file);
}

TEST_F(GeneratorTest, ExistingLongerFile_IsReplacedWhole) {
  // 2000 bytes are far more than the new contents, so a file that was overwritten without being
  // emptied would still end in z's.
  write_file(dir_ / "TUMBRX.CNF", std::string(2000, 'z'));
  run(typed({}));
  EXPECT_EQ(saved(), default_file);
}

TEST_F(GeneratorTest, OtherFileName_IsUsedInPreviewFileAndSuccessLine) {
  EXPECT_EQ(run(typed_one(0, "VAULT.CNF")), 0);
  EXPECT_EQ(saved("VAULT.CNF"), default_file);
  // The default name must stay unused once another has been given.
  EXPECT_FALSE(exists("TUMBRX.CNF"));
  EXPECT_NE(screen_.find("\nHere's what your VAULT.CNF file looks like:\n\n"), std::string::npos);
  EXPECT_TRUE(screen_ends_with("\nConfiguration file VAULT.CNF successfully written.\n\x1b[0m"));
}

TEST_F(GeneratorTest, FileNameWithPath_WritesIntoThatDirectory) {
  std::filesystem::create_directory(dir_ / "games");
  // This name is exactly 11 characters long, the most that question 0 accepts, so it arrives
  // uncut.
  EXPECT_EQ(run(typed_one(0, "games\\T.CNF")), 0);
  EXPECT_EQ(saved("games/T.CNF"), default_file);
}

TEST_F(GeneratorTest, FileNameLongerThan11_IsCut) {
  // Of 13 characters 11 are kept, which removes the final "FX".
  EXPECT_EQ(run(typed_one(0, "ABCDEFGH.CNFX")), 0);
  EXPECT_EQ(saved("ABCDEFGH.CN"), default_file);
}

TEST_F(GeneratorTest, NameInMissingDirectory_EndsWithRuntimeError3) {
  EXPECT_EQ(run(typed_one(0, "nodir\\X.CNF")), 3);
  // The error text has no line end before it, so it follows the prompt directly. The question is
  // still asked, because the name is resolved only after the confirmation.
  EXPECT_TRUE(screen_ends_with("Save file: (Enter)=yes? Runtime error 3 at 0000:0000.\n\x1b[0m"));
  EXPECT_EQ(screen_.find("successfully"), std::string::npos);
  EXPECT_FALSE(exists("nodir"));
}

TEST_F(GeneratorTest, UnmappedDrive_EndsWithRuntimeError3) {
  // Here the 3 comes from resolving the name, before an open is tried; in the missing-directory
  // test it comes from the failed open.
  EXPECT_EQ(run(typed_one(0, "Q:\\X.CNF")), 3);
  EXPECT_TRUE(screen_ends_with("Runtime error 3 at 0000:0000.\n\x1b[0m"));
}

TEST_F(GeneratorTest, MappedDrive_WritesIntoItsDirectory) {
  std::filesystem::create_directory(dir_ / "drive_c");
  std::string drive = (dir_ / "drive_c").string();
  std::istringstream in(typed_one(0, "c:\\X.CNF"));
  std::ostringstream out;
  // The generator is called directly because run() maps no drives.
  EXPECT_EQ(run_config_generator(in, out,
                                 [&](char letter) -> std::optional<std::string> {
                                   // The name is typed with a small c, yet the lookup compares
                                   // with a capital: the letter is converted before the call.
                                   if (letter == 'C') return drive;
                                   return std::nullopt;
                                 }),
            0);
  EXPECT_EQ(saved("drive_c/X.CNF"), default_file);
}

}  // namespace
