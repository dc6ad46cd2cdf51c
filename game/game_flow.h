// The game's sequence after the kit's start-up: the gates, the command menu
// and the common exit.
#pragma once

void game_main();
void check_security_limit();
void check_ansi();
[[noreturn]] void refuse_no_ansi();
void refuse_played_today();
void refuse_locked();
void game_menu();
void show_adoption();
[[noreturn]] void leave_game();
