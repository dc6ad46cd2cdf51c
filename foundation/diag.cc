#include "foundation/diag.h"

#include "console/local_screen.h"
#include "door/session_state.h"
#include "foundation/text_file.h"

void diag_line(std::string_view text) {
  // A failing write of the capture file reports itself here; that report goes
  // to the screen rather than back into the file being written.
  static bool writing = false;
  TextFile* out = session.diag_out;
  if (out && !writing && !out->in_dos_call && out->mode == TextMode::output) {
    writing = true;
    text_write_line(*out, text);
    writing = false;
    return;
  }
  local_write(text);
  local_write("\r\n");
}
