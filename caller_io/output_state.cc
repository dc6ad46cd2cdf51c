#include "caller_io/output_state.h"

#include "door/session_state.h"
#include "serial/com_port.h"

std::int16_t line_count = line_count_at_start;
Text<255> current_line;
Text<30> last_colour;
Text<128> type_ahead;
std::uint16_t saved_attribute = 0x07;
Text<12> colour_params[9] = {"0", "0;1;31", "0;1;32", "0;1;33", "0;1;34",
                             "0;1;35", "0;1;36", "0;1;37", "0"};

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
