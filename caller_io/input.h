// Caller input: get_key waits for one key from four sources in a fixed order
// (type-ahead, the sysop's input file, the local keyboard, the caller's line)
// while it keeps the time limit, the keyboard time-out and the carrier in view;
// the line editor, commands and their words, the command translation file, and
// the modem hang-up.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/text.h"
#include "foundation/text_file.h"

// The statistics record kept for each activity code: a count and two factors.
// set_activity switches the current record; nothing in the door updates them.
struct ActivityStats {
  std::int16_t count = 0;
  double factor1 = 1.0;
  double factor2 = 1.0;
};
// One record for each code '0' .. '['.
constexpr int activity_table_size = 44;

// Caller input's state, reset with input_state = InputState{}.
struct InputState {
  // The key came from the caller's line (not the local keyboard or the file).
  bool key_from_caller = false;
  // The activity shown on the status line ('0' at start, '7' in chat).
  char activity_code = '0';
  ActivityStats activity_table[activity_table_size];
  ActivityStats current_activity;
  // check_carrier is running (its hang-up path calls it again).
  bool carrier_guard = false;
  // Keys are being taken from a file instead of the keyboard (the sysop's
  // Alt-I); get_key reads them and closes the file at its end.
  bool input_file_active = false;
  TextFile input_file;
};
extern InputState input_state;

inline bool& key_from_caller = input_state.key_from_caller;
inline char& activity_code = input_state.activity_code;
inline ActivityStats (&activity_table)[activity_table_size] = input_state.activity_table;
inline ActivityStats& current_activity = input_state.current_activity;
inline bool& input_file_active = input_state.input_file_active;
inline TextFile& input_file = input_state.input_file;

// Key values of get_key besides the typed ones.
constexpr std::uint8_t no_key = 255;        // a sysop key was handled
constexpr std::uint8_t cancelled_key = 11;  // output was cancelled (^K)

std::uint8_t get_key();
void check_carrier();
// check_carrier would find the carrier there (or is running, or the run is
// LOCAL): it would do nothing.
bool carrier_held();
void edit_field(Text<255>& buffer, int max, bool echo);
void edit_line(Text<255>& buffer, int max);
void read_command_line(std::int16_t erase);
void read_line();
void prompt_line(std::string_view prompt, std::string_view hint);
void show_prompt(std::string_view prompt, std::string_view hint);
void prompt_and_read(std::string_view prompt, std::string_view hint);
void prompt_for_choice(std::string_view prompt);
void wait_for_enter();
void pause_if_needed();
Text<128> take_word(Text<255>& source);
void next_param();
void unget_param();
void translate_command(std::string_view file_name);
void request_redisplay();
void set_activity(char code);
void keyboard_time_expired();
void hang_up();
void go_off_hook();
// One reply line of the modem into command_line: printable characters up to
// an LF (a line of fewer than two characters is passed over), or "?" when
// five seconds pass without one.
void read_modem_reply();
// Back to the start values: activity '0' with its statistics, guards clear.
void reset_input_state();
