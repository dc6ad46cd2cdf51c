#include "door/session_state.h"

#include "foundation/foundation_state.h"
#include "screen/local_screen.h"

SessionState session;

namespace {

// The DOS layer's diagnostics go to the local screen wherever the session
// layer is linked in (foundation/foundation_state.h).
const bool diag_writer_installed = (set_diag_writer(local_write), true);

}  // namespace
