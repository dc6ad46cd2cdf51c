// Waiting for More prompts and display files: least forms.
#include "caller_io/display_file.h"

#include "caller_io/output_state.h"
#include "door/session_state.h"

bool more_check() { return session.aborting; }
void force_more() { line_count = static_cast<std::int16_t>(session.user_record.page_length + 1); }
void display_file(std::string_view, std::uint8_t) {}
void show_file(std::string_view name) { display_file(name, 1); }
void show_help_file(std::string_view name) { display_file(name, 4); }
void display_requested_file(std::string_view) {}
