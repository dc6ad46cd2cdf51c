// One attempt at the vault: the combination, the guesses with their hints and
// history, the win path with its files, and the reveal with the consolation
// award of a lost attempt.
#include "game/attempt.h"

#include <string>

#include "caller_io/display_file.h"
#include "caller_io/input.h"
#include "caller_io/output.h"
#include "door/caller_log.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "game/game_config.h"
#include "game/game_flow.h"
#include "game/game_state.h"
#include "game/play_register.h"
#include "game/random_source.h"
#include "game/screens.h"
#include "serial/com_port.h"

namespace {

constexpr std::string_view fixed_combination_file = "TUMBRX.CMB";
constexpr std::string_view lock_file = "TUMBRX.LCK";
constexpr std::string_view win_file = "TUMBRX.BRK";
// A winner waiting for the winners file looks at his line this often.
constexpr int winners_wait_turn_ms = 500;

std::string number(int value) { return std::string(text_of_integer(static_cast<std::int16_t>(value)).view()); }

void guard() {
  if (session.aborting) leave_game();
}

// A number cell of the history: two columns, right-aligned.
std::uint8_t history_column(std::uint8_t column, int value) {
  return static_cast<std::uint8_t>(value < 10 ? column + 1 : column);
}

}  // namespace

void new_combination() {
  guard();
  game.guesses_used = 0;
  if (!dos_exists(fixed_combination_file)) {
    seed_random_from_clock();
    // A max_number below 1 would leave nothing to draw from: draw 1 then.
    int highest = game_config.max_number < 1 ? 1 : game_config.max_number;
    for (auto& n : game.combination) n = static_cast<std::int16_t>(random_below(highest) + 1);
  } else {
    TextFile file;
    assign_text_file(file, fixed_combination_file);
    text_open_input_checked(file);
    std::int16_t highest = 0;
    for (int i = 0; i < 3; ++i) {
      std::int16_t n = static_cast<std::int16_t>(text_read_number_checked(file));
      text_skip_line_checked(file);
      if (n > 99) n = 99;
      game.combination[i] = n;
      if (i == 0 || n > highest) highest = n;
    }
    text_close_checked(file);
    game_config.max_number = highest;
    seed_random_from_clock();
  }
  game.award_draw = static_cast<std::int16_t>(random_below(9));
}

void count_attempt() {
  ++game.attempts_used;
  game.attempts_left = static_cast<std::int16_t>(game_config.attempts_per_run - game.attempts_used);
}

void guess_attempt() {
  static constexpr std::string_view entry_prompts[3] = {
      "@X0AEnter digit number one   : ",
      "@X0CEnter digit number two   : ",
      "@X0DEnter digit number three : ",
  };
  for (;;) {
    guard();
    ++game.guesses_used;
    if (game.attempts_used == 1) record_play(session.full_name);
    goto_xy(1, 20);
    clear_eol();
    goto_xy(1, 19);
    clear_eol();
    goto_xy(28, 18);
    clear_eol();
    goto_xy(1, 22);
    clear_eol();
    for (int i = 0; i < 3; ++i) {
      goto_xy(1, static_cast<std::uint8_t>(18 + i));
      display_text(entry_prompts[i]);
      edit_line(session.command_line, 2);
      game.guesses[i] = integer_of_text(session.command_line);
    }
    show_guess_status();
    if (game_config.give_hints == "Y") show_hints();
    if (game.guesses[0] == game.combination[0] && game.guesses[1] == game.combination[1] &&
        game.guesses[2] == game.combination[2]) {
      new_line();
      static constexpr std::string_view dial[7] = {"@X1C/", "@X1C\\", "@X1C|", "@X1C/", "@X1C\\", "@X1C|", "@X1C*"};
      for (std::string_view step : dial) {
        goto_xy(48, 7);
        display_text(step);
      }
      announce_win();
      if (game_config.lock_after_win == "Y") lock_vault();
      log_line("$NAME$ broke the vault!", false);
      write_winner_line();
      record_winner();
    }
    if (game.guesses_used >= game_config.tries) return;
    goto_xy(1, 22);
    show_time_status(true);
    prompt_line("@X0ESorry, but that's wrong. Want to try again: (Enter)=yes?", "");
    next_param();
    if (session.param == "N" || session.param == "NO") return;
  }
}

void show_guess_status() {
  guard();
  goto_xy(15, 9);
  display_text(number(game.guesses_used));
  goto_xy(15, 10);
  display_text(number(game_config.tries - game.guesses_used));
  goto_xy(15, 11);
  display_text(number(game.attempts_left));
  if (game.guesses_used == game_config.tries) return;
  std::uint8_t row = static_cast<std::uint8_t>(game.guesses_used + 2);
  static constexpr std::uint8_t columns[3] = {71, 74, 77};
  static constexpr std::string_view colours[3] = {"@X09", "@X0B", "@X0C"};
  for (int i = 0; i < 3; ++i) {
    goto_xy(history_column(columns[i], game.guesses[i]), row);
    display_text(std::string(colours[i]) + number(game.guesses[i]));
  }
}

void show_hints() {
  guard();
  for (int i = 0; i < 3; ++i) {
    goto_xy(31, static_cast<std::uint8_t>(18 + i));
    if (game.guesses[i] == game.combination[i]) display_text("@X0Cright");
    else if (game.guesses[i] > game.combination[i]) display_text("@X0Flower");
    else display_text("@X0Ahigher");
  }
}

void announce_win() {
  guard();
  upgrade_winner();
  goto_xy(1, 22);
  if (dos_exists(win_file)) {
    show_file(win_file);
    return;
  }
  display_line("@X0BThat's right!, You've broke into the vault!");
  send_to_caller("\a");
  display_line("@X0FYou win " + game_config.prize + "@X0F !!!");
}

// TUMBRX.LCK replaces any earlier one whole: a kill mid-write never leaves a
// half-written lock.
void lock_vault() {
  guard();
  TextFile file;
  assign_text_file(file, lock_file);
  text_open_replace_checked(file);
  const int written = text_write_line(file, "Vault Locked at " + time_text());
  const int closed = text_close(file);
  io_check(written != 0 ? written : closed);
}

// Winners of several nodes append in turn under the file's guard. The file
// begins with an empty line before the first winner's: it is written by the
// node that finds the file empty under the guard, which need not be the node
// that made it (two winners may find it missing, and the other may get the
// guard first). A node that keeps the guard past the usual wait (a stopped
// process, another program's lock) holds the winner back, never out: he waits
// on in short turns while he is on the line, and his line goes in when the
// guard is had. Without it, nothing is written.
void write_winner_line() {
  TextFile file;
  assign_text_file(file, game_config.winners_file);
  if (!dos_exists(game_config.winners_file)) guard();
  bool at_start = false;
  int opened = text_open_append_guarded(file, &at_start);
  for (bool told = false; opened == dos_error_lock_violation; told = true) {
    if (!told) display_line("@X0EThe winners file is busy; please wait...");
    check_time_limit();
    check_carrier();
    if (session.aborting) {
      log_line(session.full_name + " not in the winners file: busy", false);
      leave_game();
    }
    opened = text_open_append_guarded(file, &at_start, winners_wait_turn_ms);
  }
  io_check(opened);
  int result = 0;
  if (at_start) result = text_write_line(file, "");
  const int written = text_write_line(file, "@X0E" + session.full_name + " @X0Cbroke the vault at@X0E " + time_text() +
                                                " @X0Con @X0E" + date_text() + "@X0C.");
  if (result == 0) result = written;
  const int closed = text_close(file);
  io_check(result != 0 ? result : closed);
}

void record_winner() {
  game_config.last_winner = session.full_name;
  guard();
  write_game_config();
  leave_game();
}

void reveal_combination() {
  guard();
  new_line();
  goto_xy(1, 22);
  display_line("@X0CThe correct combination was:@X0A " + number(game.combination[0]) + " " +
               number(game.combination[1]) + " " + number(game.combination[2]));
  new_line();
  if (game.award_draw == 5 && game_config.award_minutes != 0 && !game.award_given) award_extra_time();
  wait_for_enter();
}

void award_extra_time() {
  game.award_given = true;
  guard();
  display_line("@X0DYou've won an additional @X0A" + number(game_config.award_minutes) +
               "@X0D minutes of online time!");
  display_line("@X0AAt least you got something for playing!");
  log_line("$NAME$ won " + number(game_config.award_minutes) + " minutes", false);
  // The seconds are taken in 32 bits, so awards above 546 minutes are credited whole.
  adjust_time(static_cast<std::int32_t>(game_config.award_minutes) * 60);
  new_line();
}
