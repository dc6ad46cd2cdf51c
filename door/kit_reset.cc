// kit_reset: the resets of each layer, called bottom up. Where the state
// lives: the host line, UARTs, interrupt controller, screen model, keyboard
// and printers in platform/; the DOS layer's in foundation/dos_files.cc and
// record_file.cc; the COM port's in serial/com_port.cc; the session's in
// SessionState, OutputState, InputState, MacroState, CallerLogState,
// TimeState, ReadbasState, WorkNames, DoorRunState and DropFileRun; the
// console's in SysopKeysState and ChatState (console_reset); the game's in
// GameConfig and GameState (game_reset).
#include "door/kit_reset.h"

#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output_state.h"
#include "console/ansi_interpreter.h"
#include "console/local_screen.h"
#include "door/caller_log.h"
#include "door/door_run.h"
#include "door/drop_file_run.h"
#include "door/pcboard_files.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "door/time_accounting.h"
#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/record_file.h"
#include "foundation/text_file.h"
#include "platform/host_keyboard.h"
#include "platform/host_printer.h"
#include "platform/host_screen.h"
#include "platform/pc_hardware.h"
#include "serial/com_port.h"

namespace {

constexpr int max_reset_hooks = 8;
KitResetHook reset_hooks[max_reset_hooks] = {};
int reset_hook_count = 0;

void free_heap_texts(PcbDatConfig& d) {
  for (HeapText* h : {&d.sysop_name, &d.users_file, &d.caller_log, &d.disp_security_file,
                      &d.node_status_file, &d.logoff_file, &d.offhook_command, &d.node_id,
                      &d.host_board_name})
    free_str(*h);
  for (HeapText& h : d.fkey_texts) free_str(h);
}

// The layers below the session, each through the reset code it has today.
// These calls become platform's, the screen's, foundation's and serial's own
// resets (host_line_reset inside pc_hardware_reset, screen_reset,
// foundation_reset, serial_reset) as those layers gather their state.
void reset_lower_layers() {
  pc_hardware_reset();
  host_screen_reset(ScreenShape{});
  host_keyboard_clear();
  host_printer_reset();

  ansi_reset(0x07);
  caller_rows = 23;
  direct_video = true;

  dos_subst_clear();
  dos_write_short = false;
  recfile_error = false;

  com_reset();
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
