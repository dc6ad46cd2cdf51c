// More prompts and display files. (The first form: the display work fills it out.)
#pragma once

// Makes the next More check prompt (the @MORE@ macro).
void force_more();
