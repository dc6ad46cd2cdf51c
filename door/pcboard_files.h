// PCBoard's interface files: PCBOARD.SYS, the caller's USERS record and
// PCBOARD.DAT, with the values derived from them that the macros and the
// status line show. (The first form: the door's own work fills it out.)
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/text.h"

// The work-file names that $SCRATCH$, $MAIL$ and $R$ show (make_work_names).
extern Text<50> scratch_name;
extern Text<50> mail_name;
extern Text<50> door_res_name;

std::int32_t number_of_calls();
std::uint16_t bytes_left_k();
bool expert_mode();
// YYMMDD to MM-DD-YY.
Text<8> date_of_yymmdd(std::string_view yymmdd);
Text<8> today_yymmdd();
