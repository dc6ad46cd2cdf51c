// The sysop's console's own state as at program start: the chat's request
// announcement and node poll. kit_reset calls it
// once the console installs it (kit_add_reset_hook(console_reset)), which
// the door run and the test worlds do before they reset the kit.
#pragma once

void console_reset();
