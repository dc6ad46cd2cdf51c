// The sysop's function keys on the local keyboard. (The first form: the sysop
// console's work fills it out.)
#pragma once

// Reads the scan code that follows a 0 from the local keyboard and acts on it.
void sysop_key();
