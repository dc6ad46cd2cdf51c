// The output path's state (one per door run, reset with output_state =
// OutputState{}): the paging counter with its bands, what stands on the current
// line, keys typed locally during output, the last colour asked for, the
// colours' SGR parameters and the printer copy.
#pragma once

#include <cstdint>

#include "foundation/text.h"

struct OutputState {
  // Bands: below 1 non-stop; 1..999 counting; 1000..1999 skipping after No;
  // 2000 and above cancelled or prompt to redisplay; above 8000 a ^K flush is
  // pending (the next emit_text shows "^K").
  std::int16_t line_count = 0;
  Text<255> current_line;
  Text<30> last_colour;
  Text<128> type_ahead;
  std::uint16_t saved_attribute = 0x07;
  Text<12> colour_params[9] = {"0", "0;1;31", "0;1;32", "0;1;33", "0;1;34", "0;1;35", "0;1;36", "0;1;37", "0"};
  // The printer copy of all output (the sysop's Alt-P).
  bool print_output = false;
};
extern OutputState output_state;

// The names the output path and its callers use.
inline std::int16_t& line_count = output_state.line_count;
inline Text<255>& current_line = output_state.current_line;
inline Text<30>& last_colour = output_state.last_colour;
inline Text<128>& type_ahead = output_state.type_ahead;
inline std::uint16_t& saved_attribute = output_state.saved_attribute;
inline Text<12> (&colour_params)[9] = output_state.colour_params;
inline bool& print_output = output_state.print_output;

constexpr std::uint8_t lost_key = 227;
