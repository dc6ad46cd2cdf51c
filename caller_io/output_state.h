// The output path's state (one per door run, reset with output_state =
// OutputState{}): the paging counter with its bands, what stands on the current
// line, keys typed locally during output, the last colour asked for, the
// colours' SGR parameters and the printer copy.
#pragma once

#include <cstdint>

#include "foundation/text.h"
#include "serial/com_port.h"  // lost_key

// line_count: the lines shown since the last prompt, and by its bands the
// paging state (signed comparisons throughout):
//   below 1        no More prompt falls due: non-stop (the caller's NS or
//                  $NONSTOP$), the door's closing output; 0 at start, before
//                  the first line is counted.
//   1 .. 999       counting; new_line adds one, the More check compares the
//                  count with the caller's page length.
//   1000 .. 1999   the caller answered No (or typed a command) at a More
//                  prompt: output is skipped until the next command is read.
//   2000 and above output cancelled (^K), or a prompt to be shown again;
//                  get_key returns ^K at once. Lines shown count on from 2000.
//   above 8000     a cancel not shown yet (cancel_output sets 9000): the next
//                  emit_text shows "^K" and lowers the count to 2000.
constexpr std::int16_t line_count_at_start = 0;
constexpr std::int16_t line_count_first_line = 1;  // counting again: the cursor's line is the first
constexpr std::int16_t line_count_non_stop = -30000;
// The closing output of a run (log-off screen and lines): no More prompt, and
// ten thousand lines below the counting band.
constexpr std::int16_t line_count_closing = -10000;
constexpr std::int16_t line_count_last_counted = 999;
constexpr std::int16_t line_count_answered_no = 1000;
constexpr std::int16_t line_count_cancelled = 2000;
constexpr std::int16_t line_count_cancel_unshown = 9000;
constexpr std::int16_t line_count_cancel_unshown_above = 8000;
// Not a band: the line editor, at its start, takes a count above 3000 for a
// cancel that no output has shown yet (in practice the 9000 of cancel_output,
// as every output first lowers that to 2000). The cancel then came during
// the prompt's own output, by the local keyboard or from the caller while the
// prompt waited in the transmit queue that the cancel empties, so the editor
// shows the mark and the prompt again. From 2000 up to 3000 the cancel was
// shown and the prompt drawn whole after it, the thousand above 2000 leaving
// room for the lines counted since. (A count between 3000 and 8000 takes a
// thousand lines after a cancel without a prompt, and would only show the
// prompt twice.)
constexpr std::int16_t line_count_cancel_shown_limit = 3000;

// Lines are being counted for the More prompt (1 .. 999).
constexpr bool counting_lines(int count) { return count >= line_count_first_line && count <= line_count_last_counted; }
// Counting, and at least one line shown since the prompt.
constexpr bool lines_shown(int count) { return count > line_count_first_line && count <= line_count_last_counted; }
// Output stops: the caller answered No, or it was cancelled.
constexpr bool output_stopped(int count) { return count >= line_count_answered_no; }
constexpr bool answered_no(int count) { return count >= line_count_answered_no && count < line_count_cancelled; }
// Cancelled, or a prompt to be shown again.
constexpr bool output_cancelled(int count) { return count >= line_count_cancelled; }
constexpr bool cancel_unshown(int count) { return count > line_count_cancel_unshown_above; }
constexpr bool cancel_unshown_at_prompt(int count) { return count > line_count_cancel_shown_limit; }

struct OutputState {
  // The paging state in its bands, above.
  std::int16_t line_count = line_count_at_start;
  Text<255> current_line;
  Text<30> last_colour;
  Text<128> type_ahead;
  std::uint16_t saved_attribute = 0x07;
  Text<12> colour_params[9] = {"0", "0;1;31", "0;1;32", "0;1;33", "0;1;34", "0;1;35", "0;1;36", "0;1;37", "0"};
  // The printer copy of all output (the sysop's Alt-P).
  bool print_output = false;
  // emit_line joins a text and its line end where nothing can come between;
  // tests turn it off to hold that to the steps taken one by one.
  bool lines_joined = true;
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
