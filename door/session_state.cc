#include "door/session_state.h"

SessionState session;
