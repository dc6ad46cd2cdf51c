// The game configuration file. Text lines take up to their capacity and skip
// the rest; number lines skip blanks and line ends first, so an empty number
// line takes the next line's number and moves every later field up a line.
// Any input/output error, a malformed number included, is the run-time error.
#include "game/game_config.h"

#include "door/session_state.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "game/game_state.h"

namespace {

template <std::size_t N>
void read_text(TextFile& file, Text<N>& field) {
  text_read_line_checked(file, field);
}

void read_number(TextFile& file, std::int16_t& field) {
  field = static_cast<std::int16_t>(text_read_number_checked(file));
  text_skip_line_checked(file);
}

std::string number(std::int16_t value) { return std::string(text_of_integer(value).view()); }

}  // namespace

void read_game_config() {
  TextFile file;
  assign_text_file(file, session.config_file);
  text_open_input_checked(file);
  GameConfig& c = game_config;
  read_text(file, c.comm_driver);
  read_text(file, c.prize);
  read_number(file, c.award_minutes);
  read_number(file, c.max_number);
  read_number(file, c.tries);
  read_text(file, c.winners_file);
  read_text(file, c.lock_after_win);
  read_text(file, c.give_hints);
  read_number(file, c.max_security);
  read_number(file, c.attempts_per_run);
  read_text(file, c.last_winner);
  text_close_checked(file);
}

void write_game_config() {
  TextFile file;
  assign_text_file(file, session.config_file);
  text_open_output_checked(file);
  const GameConfig& c = game_config;
  text_write_line_checked(file, c.comm_driver);
  text_write_line_checked(file, c.prize);
  text_write_line_checked(file, number(c.award_minutes));
  text_write_line_checked(file, number(c.max_number));
  text_write_line_checked(file, number(c.tries));
  text_write_line_checked(file, c.winners_file);
  text_write_line_checked(file, c.lock_after_win);
  text_write_line_checked(file, c.give_hints);
  text_write_line_checked(file, number(c.max_security));
  text_write_line_checked(file, number(c.attempts_per_run));
  text_write_line_checked(file, c.last_winner);
  text_close_checked(file);
}
