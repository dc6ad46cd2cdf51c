// The game's sequence on the kit: the gates a caller passes, the command menu,
// and the one exit every path ends in. Every step tests `aborting` first, so a
// caller the kit drops (carrier, time, sysop) leaves through leave_game.
#include "game/game_flow.h"

#include <string>

#include "caller_io/display_file.h"
#include "caller_io/input.h"
#include "caller_io/output.h"
#include "door/caller_log.h"
#include "door/door_run.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/text_helpers.h"
#include "game/attempt.h"
#include "game/game_config.h"
#include "game/game_state.h"
#include "game/play_register.h"
#include "game/random_source.h"
#include "game/screens.h"

// Runs one caller's visit: game_main reads the configuration, takes the caller through the gates
// in order and then loops in the menu. A gate that lets the caller on returns; one that refuses
// ends the run by leave_game, or by door_exit for a caller without ANSI. The functions share
// game_config, game and session instead of passing values, so the configuration is read before the
// gates that depend on it.
GameConfig game_config;
GameState game;

void game_reset() {
  game_config = GameConfig{};
  game = GameState{};
  seed_random(0);
}

namespace {

// Where the latest version of the game is to be had: the closing notice.
constexpr std::string_view closing_line_1 =
    "@X0ATumbrix v3.3 @X0Eis available from @X0CThe Vault Keeper BBS@X0E, (555) 010-1991";
constexpr std::string_view closing_line_2 = "@X0F300-14400 bps, V.32bis and HST, 24 hours @X06- download TUMBRX33.ZIP";

std::string number(int value) { return std::string(text_of_integer(static_cast<std::int16_t>(value)).view()); }

// leave_game does not return, so what follows a guard runs only for a caller not yet dropped.
void guard() {
  if (session.aborting) leave_game();
}

// The board the caller returns to with Q: the board name PCBoard gives.
void choose_board_name() {
  std::string_view name = session.pcb_dat.host_board_name.view();
  game.board_name = name.empty() ? std::string_view("PCBoard") : name;
}

}  // namespace

void game_main() {
  session.door_name = "Tumbrix v3.3";
  guard();
  read_game_config();
  // The play register needs a name as its key.
  if (session.full_name.empty()) session.full_name = "SYSOP";
  game.wording = "a different";
  if (dos_exists("TUMBRX.CMB")) game.wording = "the same";
  game.award_given = false;
  game.attempts_left = game_config.attempts_per_run;
  choose_board_name();
  // A limit of 0 or less switches this gate off, and level 120 is exempt: with a limit of 100,
  // levels 99 and 120 go on and 110 is refused.
  if (session.security_level != 120 && game_config.max_security > 0) check_security_limit();
  check_ansi();
  if (played_today(session.full_name)) refuse_played_today();
  game.attempts_used = 0;
  // These limits change the values in memory, which write_game_config stores: 9 tries become 6
  // here, and 6 in the file after a rewrite.
  if (game_config.max_number > 99) game_config.max_number = 99;
  if (game_config.tries < 3) game_config.tries = 3;
  if (game_config.tries > 6) game_config.tries = 6;
  // Set before the lock test, as refuse_locked shows this name.
  if (game_config.last_winner.empty()) game_config.last_winner = "No one yet!";
  if (dos_exists("TUMBRX.LCK")) refuse_locked();
  upper_case(game_config.give_hints);
  upper_case(game_config.lock_after_win);
  title_screen();
  game_menu();
  leave_game();
}

void check_security_limit() {
  guard();
  if (session.security_level < game_config.max_security) return;
  if (dos_exists("TUMBRX.MAX")) show_file("TUMBRX.MAX");
  log_line("$NAME$ ejected because of sec. level", false);
  game.attempts_used = 0;
  wait_for_enter();
  leave_game();
}

// Y or YES turns graphics on for the session and returns to game_main; another answer, Enter alone
// included, is refused.
void check_ansi() {
  guard();
  if (session.graphics_mode) return;
  display_line("This door uses ANSI graphics and you're not currently in the graphics mode.");
  new_line();
  prompt_line("Do you wish to continue: (Enter)=no? ", "");
  next_param();
  if (session.param == "Y" || session.param == "YES") {
    session.graphics_mode = true;
    return;
  }
  refuse_no_ansi();
}

// Goes straight to door_exit, so neither the closing notice nor the attempt count is written.
void refuse_no_ansi() {
  guard();
  new_line();
  display_line("@X0AReturning to: PCBoard@X0A, please wait...");
  log_line("$NAME$ not an ANSI user!", false);
  game.attempts_used = 0;
  door_exit();
}

void refuse_played_today() {
  guard();
  // Level 120 returns from here and may play again the same day.
  if (session.security_level == 120) return;
  new_line();
  display_line(
      "@X0CYou've already played today, $FIRST$"
      ". Please try again tomorrow!");
  // leave_game logs this count, and game_main zeroes it only after this gate.
  game.attempts_used = 0;
  log_line("$NAME$ had already played today!", false);
  new_line();
  wait_for_enter();
  leave_game();
}

void refuse_locked() {
  guard();
  new_line();
  display_text("@X0B");
  display_raw(game_config.last_winner.view());
  display_line(" has already broke into the vault today!");
  display_line("Please try again tomorrow, $FIRST$.");
  log_line("$NAME$ ejected because door was locked", false);
  new_line();
  leave_game();
}

void game_menu() {
  guard();
  new_line();
  new_line();
  for (;;) {
    // Text still waiting in command_line skips the menu and the prompt, so commands typed together
    // run one after another.
    if (session.command_line.empty()) {
      guard();
      clear_screen();
      goto_xy(1, 2);
      display_line("@X0CTumbrix @X0Fv3.3 @X0CMenu:");
      new_line();
      display_line("@X0F(@X0AI@X0F) @X0BInstructions.");
      display_line("@X0F(@X0AA@X0F) @X0BAttempt to Break the Vault.");
      display_line("@X0F(@X0AD@X0F) @X0BDisplay information about the prize.");
      display_line("@X0F(@X0AQ@X0F) @X0BReturn to @X0D" + game.board_name + "@X0B.");
      display_line("@X0F(@X0AG@X0F) @X0BGoodbye, hang up.");
      new_line();
      display_line("@X0CYou have @X0A" + number(game.attempts_left) + "@X0C attempt(s) left during this session.");
      display_line("@X0CEach new attempt will have @X0F" + game.wording + "@X0C combination!");
      new_line();
      // Enter alone asks again; a dropped caller ends the loop too, and the guard below takes the
      // exit.
      while (!session.aborting && session.command_line.empty()) {
        show_time_status(true);
        display_text("@X0AYour Command, $FIRST$? ");
        read_line();
        new_line();
      }
    }
    guard();
    next_param();
    switch (session.param.at(0)) {
      case 'I': show_instructions(); break;
      case 'A':
        new_combination();
        // With a limit of 3, counts 0 to 2 go on and 3 is told of the limit.
        if (game.attempts_used < game_config.attempts_per_run) {
          draw_status_board();
          guess_attempt();
          // A fixed combination stays hidden, since the next attempt uses the same numbers.
          if (game.wording == "a different") reveal_combination();
        } else {
          display_line("@X0CYou can only try " + number(game_config.attempts_per_run) + " times per session!");
          new_line();
          wait_for_enter();
        }
        break;
      case 'D': show_prize_info(); break;
      case 'G':
        show_file(session.pcb_dat.logoff_file.view());
        // Both are set before leave_game, which does not come back; that is also why no break
        // follows.
        session.aborting = true;
        session.mode_letter = 'G';
        new_line();
        leave_game();
      // Works though the menu does not list it, and unlike Q it stays in the loop.
      case 'S': show_adoption(); break;
      case 'Q':
        show_adoption();
        new_line();
        display_line("@X0EReturning to:@X0B " + game.board_name + "@X0E, please wait...");
        leave_game();
      default:
        new_line();
        wait_for_enter();
        break;
    }
    // game_main calls leave_game after this return, so a caller dropped during a command is still
    // logged.
    if (session.aborting) return;
  }
}

void show_adoption() {
  new_line();
  show_file("adopt.dat");
}

// Must not call guard, which would call it again without end while aborting is set.
void leave_game() {
  new_line();
  display_line(closing_line_1);
  display_line(closing_line_2);
  default_colour();
  log_line("$NAME$ used " + number(game.attempts_used) + " attempt(s)", false);
  door_exit();
}
