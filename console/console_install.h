// Puts the console's status lines, sysop keys and chat behind the session
// layer's hooks (door/console_hooks.h). A program calls it once before the door
// runs; calling it again changes nothing.
#pragma once

void console_install();
