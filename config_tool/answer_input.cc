/*
 * Takes characters straight from the stream's buffer for both readers. A reader that stops at a CR
 * sets after_cr, and the next call of next_char drops the LF that may follow.
 */
#include "config_tool/answer_input.h"

namespace {

// The next character, with the LF of a CR LF pair already consumed; -1 at end.
int next_char(AnswerInput& input) {
  std::streambuf* buf = input.in->rdbuf();
  int c = buf ? buf->sbumpc() : std::char_traits<char>::eof();
  if (input.after_cr) {
    input.after_cr = false;
    // Only a real buffer can have delivered an LF, so buf is not null here.
    if (c == '\n') c = buf->sbumpc();
  }
  if (c == std::char_traits<char>::eof()) return -1;
  return static_cast<unsigned char>(c);
}

}  // namespace

std::string read_answer(AnswerInput& input, std::size_t accepted) {
  std::string answer;
  for (;;) {
    int c = next_char(input);
    if (c < 0 || c == '\n') break;
    if (c == '\r') {
      input.after_cr = true;
      break;
    }
    if (answer.size() < accepted) answer.push_back(static_cast<char>(c));
  }
  return answer;
}

int read_key(AnswerInput& input) {
  int c = next_char(input);
  if (c == '\r') input.after_cr = true;
  return c;
}
