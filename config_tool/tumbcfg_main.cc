// tumbcfg: asks the sysop for the game's settings on this terminal and writes
// the game configuration file. It takes no arguments.
#include <iostream>

#include "config_tool/config_generator.h"

int main() { return run_config_generator(std::cin, std::cout); }
