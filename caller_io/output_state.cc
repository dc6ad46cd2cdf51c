#include "caller_io/output_state.h"

OutputState output_state;
