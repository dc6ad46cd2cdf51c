// Waiting for caller input: least forms.
#include "caller_io/input.h"

#include "door/session_state.h"

bool key_from_caller = false;
char activity_code = '0';

std::uint8_t get_key() { return 227; }
void check_carrier() {}
void edit_field(Text<255>& buffer, int, bool) { buffer.clear(); }
void edit_line(Text<255>& buffer, int) { buffer.clear(); }
void read_command_line(std::int16_t) { session.command_line.clear(); }
void read_line() { read_command_line(0); }
void prompt_line(std::string_view, std::string_view) { read_command_line(1); }
void show_prompt(std::string_view, std::string_view) {}
void prompt_and_read(std::string_view, std::string_view) { read_command_line(0); }
void prompt_for_choice(std::string_view) { read_command_line(0); }
void wait_for_enter() {}
void pause_if_needed() {}
Text<128> take_word(Text<255>&) { return Text<128>(); }
void next_param() { session.param.clear(); }
void unget_param() {}
void translate_command(std::string_view) {}
void request_redisplay() {}
void set_activity(char code) { activity_code = code; }
void keyboard_time_expired() {}
void hang_up() {}
void go_off_hook() {}
void reset_input_state() {}
