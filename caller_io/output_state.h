// The output path's state (one per door run): the paging counter with its
// bands, what stands on the current line, keys typed locally during output, and
// the last colour asked for.
#pragma once

#include <cstdint>

#include "foundation/text.h"
#include "serial/com_port.h"  // lost_key

// Bands: below 1 non-stop; 1..999 counting; 1000..1999 skipping after No;
// 2000 and above cancelled or prompt to redisplay; above 8000 a ^K flush is
// pending (the next emit_text shows "^K").
extern std::int16_t line_count;
extern Text<255> current_line;
extern Text<30> last_colour;
extern Text<128> type_ahead;
extern std::uint16_t saved_attribute;
extern Text<12> colour_params[9];

