// The game configuration file: eleven lines read at every start, all eleven
// written back after a win with the values held in memory.
#pragma once

void read_game_config();
void write_game_config();
