// Waiting for the sysop keys: least forms.
#include "console/sysop_keys.h"

#include "console/local_screen.h"

bool input_file_active = false;
TextFile input_file;

void sysop_key() { sysop_command(local_read_key()); }
void sysop_command(std::uint8_t) {}
void dos_shell() {}
void input_from_file() {}
void lock_out() {}
