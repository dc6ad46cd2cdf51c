// Text macros: $...$ and @...@ words replaced in place by the caller's and the
// system's values, colour words and @X codes turned into colour sequences, and
// action words performed and deleted. Messages pass their variable parts
// through the parameter macros $2$ .. $8S$, set just before showing or logging.
#pragma once

#include <cstdint>

#include "foundation/text.h"

extern Text<128> macro_arg2;        // $2$
extern Text<128> macro_arg3;        // $3$
extern Text<128> macro_arg4;        // $4$
extern std::uint16_t macro_arg5;    // $5W$
extern std::uint16_t macro_arg6;    // $6W$
extern std::int32_t macro_arg7;     // $7L$
extern std::uint8_t macro_arg8[4];  // $8S$: Microsoft Basic single
// $LASTMSGNO$ and $MSGCOUNT$: nothing in the door sets them.
extern std::int32_t last_message_number;
extern std::uint8_t message_count[4];

void expand_macros(Text<255>& text);

// Clears the parameter macros (door start-up).
void reset_macro_args();
