#include "foundation/diag.h"

#include "console/local_screen.h"
#include "door/session_state.h"

// Waiting for the text files: the capture file is not yet written here.
void diag_line(std::string_view text) {
  local_write(text);
  local_write("\r\n");
}
