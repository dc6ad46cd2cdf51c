// tumbcfg: asks the sysop for the game's settings on this terminal and writes
// the game configuration file. It takes no arguments; --help and --version,
// each as the only argument, answer on standard output instead.
#include <iostream>

#include "config_tool/config_generator.h"
#include "door/program_flags.h"

namespace {

constexpr const char* help_text =
    "Usage: tumbcfg\n"
    "       tumbcfg --help | --version\n"
    "\n"
    "Asks eleven questions on this terminal and writes the configuration file of\n"
    "the Tumbrix door (TUMBRX.CNF unless the first answer names another), after\n"
    "showing it and asking for confirmation. Enter alone takes the default shown.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the game's, the door kit's and the build's versions and exit\n"
    "\n"
    "See tumbcfg(1) and tumbrx(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (const char* flag = program_flag(argc, argv)) return answer_program_flag("tumbcfg", flag, help_text);
  return run_config_generator(std::cin, std::cout);
}
