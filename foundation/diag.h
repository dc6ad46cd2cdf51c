// Diagnostic lines: the DOS layer's error reports, the dos_exists trace and the
// out-of-heap line go to foundation_settings.diag_out, the capture file, while
// it is open, else to the diagnostic writer (the local screen).
#pragma once

#include <string_view>

// Writes the text and a line end to diag_out, else through the writer.
void diag_line(std::string_view text);
// Writes the text as it is through the writer alone, never to diag_out.
void diag_write(std::string_view text);
