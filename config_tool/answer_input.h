// The generator's keyboard: answers read a line at a time from a stream, each
// ended by Enter (CR, LF or CR LF), cut to the question's accepted length, and
// the single key of the confirmation. End of input reads as an empty answer.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

struct AnswerInput {
  std::istream* in = nullptr;
  // The last answer ended with a CR; an LF that follows it belongs to the same
  // Enter. It is skipped when the next read begins, so a lone CR never waits
  // for another character.
  bool after_cr = false;
};

// The next typed line without its line end, keeping at most accepted
// characters; the rest of a longer line is dropped. Empty at end of input.
std::string read_answer(AnswerInput& input, std::size_t accepted);

// One character, as typed (CR or LF for Enter); -1 at end of input.
int read_key(AnswerInput& input);
