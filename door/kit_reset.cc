// kit_reset: the resets of each layer, called bottom up. Where the state
// lives: the host lines, UARTs, interrupt controller, screen model, keyboard,
// printers, drive letters and directory listings in platform/
// (platform_reset); the DOS file layer's in FoundationState
// (foundation_reset); the COM port's in ComPort (serial_reset); the local
// screen's and the ANSI interpreter's in screen/ (screen_reset); the
// session's in SessionState, OutputState, InputState, MacroState,
// CallerLogState, TimeState, ReadbasState, WorkNames, DoorRunState and
// DropFileRun; the console's in ChatState (console_reset); the game's in
// GameConfig and GameState (game_reset).
#include "door/kit_reset.h"

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output_state.h"
#include "door/caller_log.h"
#include "door/door_run.h"
#include "door/drop_file_run.h"
#include "door/pcboard_files.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/foundation_state.h"
#include "foundation/heap_text.h"
#include "foundation/record_file.h"
#include "foundation/text_file.h"
#include "platform/platform_reset.h"
#include "screen/screen_reset.h"
#include "serial/com_port.h"

namespace {

constexpr int max_reset_hooks = 8;
KitResetHook reset_hooks[max_reset_hooks] = {};
int reset_hook_count = 0;

void free_heap_texts(PcbDatConfig& d) {
  for (HeapText* h : {&d.sysop_name, &d.users_file, &d.caller_log, &d.disp_security_file, &d.node_status_file,
                      &d.logoff_file, &d.offhook_command, &d.node_id, &d.host_board_name})
    free_str(*h);
  for (HeapText& h : d.fkey_texts) free_str(h);
}

// The layers below the session, bottom up. The pauses of the DOS file layer
// are the embedding program's settings, not a run's state: a test or a
// benchmark that shortened them keeps them across the runs it makes.
void reset_lower_layers() {
  platform_reset();

  const FoundationSettings kept = foundation_settings;
  foundation_reset();
  foundation_settings.dos_error_pause_ms = kept.dos_error_pause_ms;
  foundation_settings.dos_guard_wait_ms = kept.dos_guard_wait_ms;

  serial_reset();
  screen_reset();
}

}  // namespace

void kit_add_reset_hook(KitResetHook hook) {
  for (int i = 0; i < reset_hook_count; ++i)
    if (reset_hooks[i] == hook) return;
  if (hook && reset_hook_count < max_reset_hooks) reset_hooks[reset_hook_count++] = hook;
}

void session_reset() {
  if (capture_file.mode != TextMode::closed) text_close(capture_file);
  free_heap_texts(session.pcb_dat);
  session = SessionState{};
  session.pcb_sys = blank_pcb_sys();

  output_state = OutputState{};
  reset_macro_args();
  reset_time_accounting();
  reset_readbas();
  reset_caller_log();
  work_names = WorkNames{};
  door_run_state = DoorRunState{};
  reset_input_state();
  reset_drop_file_run();
}

void kit_reset() {
  reset_lower_layers();
  session_reset();
  for (int i = 0; i < reset_hook_count; ++i) reset_hooks[i]();
}
