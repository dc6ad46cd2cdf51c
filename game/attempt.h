// One attempt at the vault: combination, guesses, hints, the win path, the
// reveal and the consolation award.
#pragma once

void new_combination();
// The first step of the status board: counts the attempt.
void count_attempt();
void guess_attempt();
void show_guess_status();
void show_hints();
void announce_win();
void lock_vault();
// Appends the winner's line to the winners file, creating it with an empty
// first line when it is missing.
void write_winner_line();
[[noreturn]] void record_winner();
void reveal_combination();
void award_extra_time();
