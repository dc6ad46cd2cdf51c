// Waiting for the console: until the screen model lands, local output goes to
// standard error and no local key ever arrives.
#include "console/local_screen.h"

#include <cstdio>

void console_init() {}
void local_write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
bool local_key_ready() { return false; }
std::uint8_t local_read_key() { return 0; }
