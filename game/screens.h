// The game's screens: title, status board, prize information, instructions.
#pragma once

#include <string_view>

#include "foundation/text.h"

void title_screen();
void draw_status_board();
void show_prize_info();
void show_instructions();
// The text made exactly width characters long, centred; an odd surplus goes right.
Text<128> centre_text(std::string_view text, int width);
