// The screen layer's state as at program start: the caller's window of 23
// rows, direct video, no saved attributes, the ANSI interpreter fresh in light
// grey on black with no cursor move seen. The host screen itself is the
// platform's (host_screen_reset); console_init opens it again.
#pragma once

void screen_reset();
