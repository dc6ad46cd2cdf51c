// More prompts and display files: paging by the caller's page length, the
// variant of a display file that suits the caller (graphics, language,
// security level), macros and @X codes as it is read, help files with topics.
#pragma once

#include <cstdint>
#include <string_view>

// True when output must stop now.
bool more_check();
// Makes the next More check prompt (the @MORE@ macro).
void force_more();
// Mode 1 plain file, 2 log-off screen, 4 help file.
void display_file(std::string_view name, std::uint8_t mode);
void show_file(std::string_view name);
void show_help_file(std::string_view name);
// A file asked for by the command translation: shown when it exists and the
// security list allows it, else "Rejected DISP request: " + name is logged.
void display_requested_file(std::string_view name);
