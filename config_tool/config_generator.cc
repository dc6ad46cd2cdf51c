/*
 * Runs the dialogue from top to bottom: it collects the eleven answers, shows the resulting lines,
 * asks for confirmation and only then resolves the file name and writes. Nothing touches the disk
 * before the confirmation, so declining leaves an existing file as it was. Each way out sends the
 * colour reset.
 */
#include "config_tool/config_generator.h"

#include <array>
#include <string>

#include "config_tool/answer_input.h"
#include "config_tool/config_file_writer.h"
#include "config_tool/config_questions.h"

namespace {

// Yellow on blue over a cleared screen, as the generator has always looked;
// the reset hands the sysop's shell its own colours back.
constexpr const char* screen_start = "\x1b[0;1;33;44m\x1b[2J\x1b[H";
constexpr const char* screen_reset = "\x1b[0m";

std::string line_label(std::size_t line) {
  return line < 10 ? "Line  " + std::to_string(line) + " : " : "Line " + std::to_string(line) + " : ";
}

}  // namespace

int run_config_generator(std::istream& in, std::ostream& out, const DriveLookup& drives) {
  AnswerInput input{&in};
  out << screen_start << "Configuration file generator for Tumbrix v3.3\n\n";

  std::array<std::string, config_question_count> answers;
  for (std::size_t i = 0; i < config_question_count; ++i) {
    const ConfigQuestion& q = config_questions[i];
    out << q.lines_before << ruler_of(q) << '\n' << q.prompt << std::flush;
    std::string answer = read_answer(input, q.accepted);
    // Only a truly empty answer takes the default; an answer of blanks is kept as typed.
    if (answer.empty()) answer = q.default_answer;
    // This sees the answer already cut to nine characters, so "interrupts" also becomes INTERRUPT,
    // while "Interrupt" stays as it is.
    if (i == 1 && answer == "interrupt") answer = "INTERRUPT";
    answers[i] = answer;
  }
  const std::string& file_name = answers[0];
  std::array<std::string, config_file_lines> lines;
  // Answer 0 is the file name, so the lines start one further on: answers[10] becomes lines[9].
  for (std::size_t k = 0; k < config_file_lines; ++k) lines[k] = answers[k + 1];

  out << "\nHere's what your " << file_name << " file looks like:\n\n";
  for (std::size_t k = 0; k < config_file_lines; ++k) out << line_label(k + 1) << lines[k] << '\n';
  out << "\nSave file: (Enter)=yes? " << std::flush;

  int key = read_key(input);
  if (key == 'n' || key == 'N') {
    out << "\nAborted!\n" << screen_reset << std::flush;
    return 0;
  }

  HostPath target = host_path_of(file_name, drives);
  // An unmapped drive already carries its code, and the write is then skipped.
  int code = target.error ? target.error : write_config_file(target.path, lines);
  if (code != 0) {
    out << "Runtime error " << code << " at 0000:0000.\n" << screen_reset << std::flush;
    return code;
  }
  out << "\nConfiguration file " << file_name << " successfully written.\n" << screen_reset << std::flush;
  return 0;
}
