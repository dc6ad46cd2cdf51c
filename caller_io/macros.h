// Text macros: $...$ and @...@ words replaced in place by the caller's and the
// system's values, colour words and @X codes turned into colour sequences, and
// action words performed and deleted. Messages pass their variable parts
// through the parameter macros $2$ .. $8S$, set just before showing or logging.
#pragma once

#include <cstdint>

#include "foundation/text.h"

// The macros' own values, reset with macro_state = MacroState{}.
struct MacroState {
  Text<128> arg2;                       // $2$
  Text<128> arg3;                       // $3$
  Text<128> arg4;                       // $4$
  std::uint16_t arg5 = 0;               // $5W$
  std::uint16_t arg6 = 0;               // $6W$
  std::int32_t arg7 = 0;                // $7L$
  std::uint8_t arg8[4] = {0, 0, 0, 0};  // $8S$: Microsoft Basic single
  // $LASTMSGNO$ and $MSGCOUNT$: nothing in the door sets them.
  std::int32_t last_message_number = 0;
  std::uint8_t message_count[4] = {0, 0, 0, 0};
};
extern MacroState macro_state;

inline Text<128>& macro_arg2 = macro_state.arg2;
inline Text<128>& macro_arg3 = macro_state.arg3;
inline Text<128>& macro_arg4 = macro_state.arg4;
inline std::uint16_t& macro_arg5 = macro_state.arg5;
inline std::uint16_t& macro_arg6 = macro_state.arg6;
inline std::int32_t& macro_arg7 = macro_state.arg7;
inline std::uint8_t (&macro_arg8)[4] = macro_state.arg8;
inline std::int32_t& last_message_number = macro_state.last_message_number;
inline std::uint8_t (&message_count)[4] = macro_state.message_count;

void expand_macros(Text<255>& text);
// expand_macros without its shortcut for lines whose names stand apart:
// every text goes through the passes. Tests hold the shortcut to it.
void expand_macros_in_turn(Text<255>& text);

// The parameter macros and the message counts as at program start.
void reset_macro_args();
