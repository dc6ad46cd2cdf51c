// PCBoard's caller log, the printer copy and the one fatal path. (The first
// form: the door's own work fills it out.)
#pragma once

#include <string_view>

// Prints on PCBOARD.DAT's printer port; a printer time-out switches printing off.
void print_text(std::string_view text);
