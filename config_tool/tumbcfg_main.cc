// tumbcfg: asks the sysop for the game's settings on this terminal and writes
// the game configuration file. It takes no arguments; --help and --version,
// each as the only argument, answer on standard output instead.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "config_tool/config_generator.h"
#include "door/door_run.h"
#include "tumbrix_build.h"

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

int answer(const char* flag) {
  if (std::strcmp(flag, "--help") == 0) {
    std::fputs(help_text, stdout);
  } else {
    // The door kit's version is the door's: tumbcfg writes the file that door reads.
    std::printf("tumbcfg (%.*s)\n", static_cast<int>(tumbrix_game_version.size()), tumbrix_game_version.data());
    std::printf("door kit: Halvek %.*s\n", static_cast<int>(kit_version_text.size()), kit_version_text.data());
    std::printf("build: %.*s\n", static_cast<int>(tumbrix_build_version.size()), tumbrix_build_version.data());
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0))
    return answer(argv[1]);
  return run_config_generator(std::cin, std::cout);
}
