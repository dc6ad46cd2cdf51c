// The generator's eleven questions in the order it asks them: the lines shown
// before each, its prompt, how many characters it accepts, the width of the
// ruler above the answer and the default for an empty answer.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

struct ConfigQuestion {
  std::string_view lines_before;  // whole lines, each ended by '\n'
  std::string_view prompt;        // shown without a line end
  std::size_t accepted;
  std::size_t ruler_width;
  std::string_view default_answer;
};

// Question 0 asks for the file's name; question k (1..10) for line k of the
// game configuration file.
constexpr std::size_t config_question_count = 11;
extern const std::array<ConfigQuestion, config_question_count> config_questions;

// The ruler line, without its line end: its dashes stand above the first
// columns of the answer, so the sysop sees how much will be kept.
std::string ruler_of(const ConfigQuestion& question);
