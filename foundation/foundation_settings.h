// What the foundation layer is handed from above: the settings of the DOS file
// layer, with their defaults in this one place, and the writer its diagnostic
// lines go to. foundation_reset() puts the whole layer back as at program start.
#pragma once

#include <cstdint>
#include <string_view>

struct TextFile;

struct FoundationSettings {
  std::int16_t retry_count = 5;              // attempts of a refused open or create; below 1: one
  bool debug_trace = false;                  // dos_exists reports every name it looks for
  TextFile* diag_out = nullptr;              // diagnostic lines go here; nullptr: the diagnostic writer
  std::uint16_t dos_error_pause_ms = 3000;   // the pause after every reported failure; tests set 0
  // How long a node waits for another's guard; the holders keep it for
  // milliseconds, so a guard not had by then is held by a node that stalls (a
  // stopped process) or by another program's lock on the whole file. What was
  // to be written under it is then not written: the step fails, or waits on
  // while the caller is still there. Tests shorten it.
  std::uint16_t dos_guard_wait_ms = 3000;
};

extern FoundationSettings foundation_settings;

// Where diagnostic lines go while diag_out is not open, and the lines that go
// to the sysop's screen alone: the session layer installs the local screen's
// writer. Without one they are dropped. The writer is not state: a reset keeps it.
using DiagWriter = void (*)(std::string_view text);
void set_diag_writer(DiagWriter writer);

// The foundation layer's state as at program start: the settings' defaults,
// the DOS registers and file names, the short-write and record-error flags, the
// heap's limit and the multitasker found.
void foundation_reset();
