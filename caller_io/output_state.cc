#include "caller_io/output_state.h"

#include "door/session_state.h"
#include "serial/com_port.h"

OutputState output_state;

namespace {

// The caller's or the sysop's ^K (serial/com_port.h): the output is cancelled
// and what was typed ahead goes with it.
void cancel_output_state() {
  line_count = line_count_cancel_unshown;
  type_ahead.clear();
  session.command_line.clear();
}

// Installed wherever the output path is linked in.
const bool cancel_hook_installed = (set_output_cancel_hook(cancel_output_state), true);

}  // namespace
