// The daily play register TUMBRX.DAT (one 36-byte record per caller who ever
// played, holding the date of the latest play), and the winner's upgrade from
// TUMBRX.ADJ.
#pragma once

#include <string_view>

bool played_today(std::string_view name);
void record_play(std::string_view name);
void upgrade_winner();
