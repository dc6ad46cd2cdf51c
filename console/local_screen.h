// The local screen and keyboard as the kit sees them: a PC text screen with a
// caller window and two status rows, written through the ANSI interpreter.
// (The first form of this header: the console's own work fills it out.)
#pragma once

#include <cstdint>
#include <string_view>

void console_init();
// Writes a text to the local screen only, through the ANSI interpreter.
void local_write(std::string_view text);
// A key is waiting on the local keyboard.
bool local_key_ready();
// Reads a key: an ordinary key as its byte, an extended key as 0 and then, on
// the next read, its scan code.
std::uint8_t local_read_key();
