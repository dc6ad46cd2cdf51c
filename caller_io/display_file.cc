// Waiting for More prompts and display files.
#include "caller_io/display_file.h"

#include "caller_io/output_state.h"
#include "door/session_state.h"

void force_more() { line_count = static_cast<std::int16_t>(session.user_record.page_length + 1); }
