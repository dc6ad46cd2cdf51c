#include "foundation/diag.h"

#include "foundation/foundation_state.h"
#include "foundation/text_file.h"

namespace {

DiagWriter writer = nullptr;

}  // namespace

void set_diag_writer(DiagWriter w) { writer = w; }

void diag_write(std::string_view text) {
  if (writer) writer(text);
}

void diag_line(std::string_view text) {
  // A failing write of the capture file reports itself here; that report goes
  // to the screen rather than back into the file being written.
  static bool writing = false;
  TextFile* out = foundation_settings.diag_out;
  if (out && !writing && !out->in_dos_call && out->mode == TextMode::output) {
    writing = true;
    text_write_line(*out, text);
    writing = false;
    return;
  }
  diag_write(text);
  diag_write("\r\n");
}
