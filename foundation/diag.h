// Diagnostic lines: the DOS layer's error reports, the dos_exists trace and the
// out-of-heap line go to diag_out, the local screen or the capture file while
// it is open.
#pragma once

#include <string_view>

// Writes the text and a line end to diag_out.
void diag_line(std::string_view text);
