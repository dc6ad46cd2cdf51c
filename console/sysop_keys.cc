// Waiting for the sysop keys: the scan code is read and ignored.
#include "console/sysop_keys.h"

#include "console/local_screen.h"

void sysop_key() { local_read_key(); }
