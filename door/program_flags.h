// --help and --version of the two programs: each only as the sole argument,
// answered on standard output before anything of the kit starts (no console,
// no file written). Header only: tumbcfg links nothing of the kit.
#pragma once

#include <cstdio>
#include <cstring>

#include "door/door_run.h"
#include "tumbrix_build.h"

// The flag that a command line is, or nullptr for any other command line.
inline const char* program_flag(int argc, char** argv) {
  if (argc != 2) return nullptr;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0) return argv[1];
  return nullptr;
}

// The help text, or the game's, the kit's and the build's versions; 0, or 1
// when standard output cannot be written (closed, a full disk).
inline int answer_program_flag(const char* program, const char* flag, const char* help_text) {
  if (std::strcmp(flag, "--help") == 0) {
    std::fputs(help_text, stdout);
  } else {
    std::printf("%s (%.*s)\n", program, static_cast<int>(tumbrix_game_version.size()), tumbrix_game_version.data());
    std::printf("door kit: Halvek %.*s\n", static_cast<int>(kit_version_text.size()), kit_version_text.data());
    std::printf("build: %.*s\n", static_cast<int>(tumbrix_build_version.size()), tumbrix_build_version.data());
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
