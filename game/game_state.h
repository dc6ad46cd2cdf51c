// The game's own state of one door run and its settings from the game
// configuration file. Both live in memory only.
#pragma once

#include <cstdint>

#include "foundation/text.h"

struct GameConfig {
  Text<35> comm_driver;               // line 1: only its first letter matters to the kit
  Text<62> prize;                     // line 2
  std::int16_t award_minutes = 0;     // line 3: consolation award, 0 for none
  std::int16_t max_number = 0;        // line 4: highest number of a combination
  std::int16_t tries = 0;             // line 5: guesses per attempt, 3..6
  Text<35> winners_file;              // line 6
  Text<35> lock_after_win;            // line 7: exactly Y locks the door after a win
  Text<35> give_hints;                // line 8: exactly Y shows the hints
  std::int16_t max_security = 0;      // line 9: this level or more may not play
  std::int16_t attempts_per_run = 0;  // line 10
  Text<35> last_winner;               // line 11
};

struct GameState {
  std::int16_t combination[3] = {0, 0, 0};
  std::int16_t guesses[3] = {0, 0, 0};
  std::int16_t guesses_used = 0;
  std::int16_t attempts_used = 0;
  std::int16_t attempts_left = 0;
  std::int16_t award_draw = 0;
  bool award_given = false;
  Text<255> wording;     // "a different" or "the same"
  Text<255> board_name;  // where Q returns the caller
};

extern GameConfig game_config;
extern GameState game;

// The game's state as at program start: its configuration, its run and the
// random source's seed. The door program installs it in kit_reset
// (kit_add_reset_hook), so every run starts from it.
void game_reset();
