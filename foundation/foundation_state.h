// The foundation layer's state, in one struct with its defaults: the settings
// it is handed from above (the DOS file layer's retries, trace, diagnostic
// file and pauses), the registers and names of the last DOS calls, and the
// flags its callers read. foundation_reset() puts it back as at program start.
// The names the layer's headers give the parts (dos_regs, current_name, ...)
// are references into foundation_state.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/text.h"

struct TextFile;

struct FoundationSettings {
  std::int16_t retry_count = 5;             // attempts of a refused open or create; below 1: one
  bool debug_trace = false;                 // dos_exists reports every name it looks for
  TextFile* diag_out = nullptr;             // diagnostic lines go here; nullptr: the diagnostic writer
  std::uint16_t dos_error_pause_ms = 3000;  // the pause after every reported failure; tests set 0
  // How long a node waits for another's guard; the holders keep it for
  // milliseconds, so a guard not had by then is held by a node that stalls (a
  // stopped process) or by another program's lock on the whole file. What was
  // to be written under it is then not written: the step fails, or waits on
  // while the caller is still there. Tests shorten it.
  std::uint16_t dos_guard_wait_ms = 3000;
};

// The registers of the last DOS call, and the error code of the last one that
// failed (kept until another call fails).
struct DosRegisters {
  std::uint16_t ax = 0;
  std::uint16_t dx = 0;
  bool carry = false;
  std::uint16_t last_error = 0;
};

struct FoundationState {
  FoundationSettings settings;
  DosRegisters dos_regs;
  // The file of the last open, create, delete, existence test or text-file
  // assignment, trailing blanks removed; error messages name it.
  Text<64> current_name;
  // The names handles 2..10 were opened or created under; other entries unused.
  Text<64> handle_names[11];
  bool dos_write_short = false;       // the last dos_write wrote fewer bytes than asked
  bool recfile_error = false;         // the last record file operation failed
  std::uint8_t multitasker_kind = 3;  // multitasker_unknown (foundation/multitasker.h): not yet looked for
};

extern FoundationState foundation_state;

inline constexpr FoundationSettings& foundation_settings = foundation_state.settings;

// Where diagnostic lines go while diag_out is not open, and the lines that go
// to the sysop's screen alone: the session layer installs the local screen's
// writer. Without one they are dropped. The writer is not state: a reset keeps it.
using DiagWriter = void (*)(std::string_view text);
void set_diag_writer(DiagWriter writer);

// foundation_state = FoundationState{}, and the heap's test limit lifted.
void foundation_reset();
