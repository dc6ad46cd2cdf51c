/*
 * Holds the dialogue's questions as a table and computes the ruler for each from its prompt.
 */
#include "config_tool/config_questions.h"

// The position in the table decides the line written, so reordering entries changes the file. The
// first number is the accepted length, the second the ruler's width; they are independent.
const std::array<ConfigQuestion, config_question_count> config_questions = {{
    {"", "Name of .CNF file: (Enter)=TUMBRX.CNF? ", 11, 11, "TUMBRX.CNF"},
    {"\n"
     "Please enter the communications driver you wish to use\n"
     "Use INTERRUPT unless your system needs something else.\n"
     "\n",
     "Communications driver: (Enter)=INTERRUPT? ", 9, 9, "INTERRUPT"},
    {"\n", "Your prize? ", 62, 62, "Your prize goes here!"},
    // "=0)" and "Maximun" are how the sysops have always seen these prompts.
    {"", "Extra time to randomly award: (Enter)=0)? ", 3, 2, "0"},
    {"\n", "Maximun number to use in combination? ", 2, 2, "9"},
    {"\n", "Maximum number of trys per session (3-6): (Enter)=3? ", 2, 1, "3"},
    {"\n", "File to write winner's name to: (Enter)=\"WINROLLS\"? ", 8, 11, "WINROLLS"},
    {"\n", "Lock door after user breaks vault: (Enter)=\"Y\"? ", 1, 1, "Y"},
    {"\n", "Give users \"higher or lower\" hint: (Enter)=Y? ", 1, 1, "Y"},
    {"\n", "Maximum security level allowed to use the door: (Enter)=120? ", 3, 3, "120"},
    {"\n", "Maximum number of games per day: (Enter)=3? ", 3, 2, "3"},
}};

std::string ruler_of(const ConfigQuestion& question) {
  // The bracket stands over the prompt's last character, so the dashes begin where the answer
  // does: "Your prize? " has 12 characters, giving 11 blanks. The prompt must not be empty, or the
  // subtraction wraps around.
  std::string ruler(question.prompt.size() - 1, ' ');
  ruler += '(';
  ruler.append(question.ruler_width, '-');
  ruler += ')';
  return ruler;
}
