// Waiting for the status lines: least forms.
#include "console/status_line.h"

void status_init() {}
void show_status(int) {}
void status_close() {}
