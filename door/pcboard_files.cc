// Waiting for the PCBoard files: the values the macros need, in their least form.
#include "door/pcboard_files.h"

#include "door/session_state.h"

Text<50> scratch_name;
Text<50> mail_name;
Text<50> door_res_name;

std::int32_t number_of_calls() { return -1; }
std::uint16_t bytes_left_k() { return 0; }
bool expert_mode() { return session.user_record.expert[0] == 'Y'; }

Text<8> date_of_yymmdd(std::string_view d) {
  std::string s(d);
  s.resize(6, ' ');
  return s.substr(2, 2) + "-" + s.substr(4, 2) + "-" + s.substr(0, 2);
}

Text<8> today_yymmdd() { return ""; }
