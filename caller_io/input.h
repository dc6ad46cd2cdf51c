// Caller input: keys from four sources, the line editor, commands and their
// words, the carrier check and the modem hang-up. (The first form: the input
// work fills it out.)
#pragma once

void check_carrier();
void wait_for_enter();
