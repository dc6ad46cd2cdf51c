// The game configuration file. Text lines take up to their capacity and skip
// the rest; number lines skip blanks and line ends first, so an empty number
// line takes the next line's number and moves every later field up a line.
// Any input/output error, a malformed number included, is the run-time error.
#include "game/game_config.h"

#include "door/session_state.h"
#include "foundation/dos_files.h"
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
  // A name the door wrote there from a caller's record: data, like the record.
  make_visible(c.last_winner);
  text_close_checked(file);
}

// The rewrite after a win: a whole new file that takes the old one's place
// only once written (a kill leaves one of them whole, and nodes starting now
// read one of them whole), with the nodes that win at once taking turns.
void write_game_config() {
  const std::int16_t turn = dos_open_guard(session.config_file);
  TextFile file;
  assign_text_file(file, session.config_file);
  const int opened = text_open_replace(file);
  if (opened != 0) {
    dos_release_guard(turn);
    io_check(opened);
  }
  // A failed write is raised once the scratch file is gone again.
  int result = 0;
  const auto line = [&](std::string_view text) {
    const int r = text_write_line(file, text);
    if (result == 0) result = r;
  };
  const GameConfig& c = game_config;
  line(c.comm_driver);
  line(c.prize);
  line(number(c.award_minutes));
  line(number(c.max_number));
  line(number(c.tries));
  line(c.winners_file);
  line(c.lock_after_win);
  line(c.give_hints);
  line(number(c.max_security));
  line(number(c.attempts_per_run));
  line(c.last_winner);
  const int closed = text_close(file);
  dos_release_guard(turn);
  io_check(result != 0 ? result : closed);
}
