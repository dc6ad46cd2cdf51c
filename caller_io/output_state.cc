#include "caller_io/output_state.h"

std::int16_t line_count = line_count_at_start;
Text<255> current_line;
Text<30> last_colour;
Text<128> type_ahead;
std::uint16_t saved_attribute = 0x07;
Text<12> colour_params[9] = {"0", "0;1;31", "0;1;32", "0;1;33", "0;1;34",
                             "0;1;35", "0;1;36", "0;1;37", "0"};
