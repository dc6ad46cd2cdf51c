/*
 * Feeds typed text from string streams to the line and key readers. Each case keeps one
 * AnswerInput for all its reads, because the CR flag carried from one read to the next is what
 * decides whether an LF counts as a new Enter.
 */
#include "config_tool/answer_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct LineCase {
  const char* typed;
  std::size_t accepted;
  std::vector<std::string> answers;  // read one after another
};

class AnswerLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(AnswerLines, ReadAnswer_SplitsOnEveryEnterAndCutsToAccepted) {
  const LineCase& c = GetParam();
  std::istringstream in(c.typed);
  AnswerInput input{&in};
  for (const std::string& expected : c.answers) EXPECT_EQ(read_answer(input, c.accepted), expected);
}

// In "\n\r\r\n" the LF ends the first answer and each CR one more; the last LF belongs to the
// second CR, so there are three empty answers.
INSTANTIATE_TEST_SUITE_P(LineEnds, AnswerLines,
                         ::testing::Values(LineCase{"abc\ndef\n", 10, {"abc", "def", ""}},
                                           LineCase{"abc\r\ndef\r\n", 10, {"abc", "def", ""}},
                                           LineCase{"abc\rdef\r", 10, {"abc", "def", ""}},
                                           LineCase{"\r\n\r\nx\r\n", 10, {"", "", "x"}},
                                           LineCase{"\n\r\r\n", 10, {"", "", ""}},
                                           LineCase{"abcdefgh\nxy\n", 3, {"abc", "xy"}}, LineCase{"   \n", 10, {"   "}},
                                           LineCase{"last", 10, {"last", "", ""}}));

TEST(AnswerKey, ReadKey_AfterCrLfAnswer_SkipsTheLf) {
  std::istringstream in("name\r\nyes\r\n");
  AnswerInput input{&in};
  EXPECT_EQ(read_answer(input, 11), "name");
  EXPECT_EQ(read_key(input), 'y');
}

// The CR is returned at once; the second read drops its LF and meets the end.
TEST(AnswerKey, ReadKey_EnterAndEndOfInput) {
  std::istringstream in("\r\n");
  AnswerInput input{&in};
  EXPECT_EQ(read_key(input), '\r');
  EXPECT_EQ(read_key(input), -1);
}

}  // namespace
