// A door run on a host's drop file (DOOR32.SYS or DOOR.SYS) instead of
// PCBoard's files: the file is found from SYSTEM_DIR and read once at start,
// the kit's PCBOARD.SYS image and user record are filled from it in memory,
// the board's settings come from a PCBOARD.DAT in the door's directory or from
// defaults, and at the end what the host cannot take back is written to
// TUMBRX.UPG (and, for DOOR.SYS, into that file's lines that hosts read back).
#pragma once

#include <string>
#include <string_view>

#include "door/drop_file.h"
#include "door/pcboard_records.h"

struct DropFileRun {
  bool active = false;     // this run is on a drop file
  std::string path;        // the drop file as the DOS layer names it
  std::string shown_path;  // and as SYSTEM_DIR named it
  std::string bytes;       // as read at start
  DropFileCaller caller;
  UserRecord start_record{};  // the record as built, to compare at the end
};
extern DropFileRun drop_run;

// The defaults of a board without PCBOARD.DAT.
constexpr const char* drop_default_caller_log = "CALLER";
constexpr const char* drop_default_sysop = "Sysop";
constexpr std::int16_t drop_default_keyboard_timeout = 10;
// The door's record of what the sysop is to apply on the host.
constexpr const char* host_changes_file = "TUMBRX.UPG";

// Where a run's host files are, as the kit's DOS names (64 characters) can
// reach them: a SYSTEM_DIR longer than the names built on it allow gets a
// drive letter of its own (SUBST) instead of being cut.
struct HostFiles {
  std::string system_dir;  // for PCBoard's files
  bool drop = false;       // the run is on a drop file
  DropFileKind kind = DropFileKind::door32;
  std::string drop_path;   // the drop file, as the DOS layer reaches it
  std::string shown_path;  // the drop file as SYSTEM_DIR named it, for messages
};
// Finds the drop file that SYSTEM_DIR names: the path of one (DOOR32.SYS or
// DOOR.SYS in any case), or a directory without PCBOARD.SYS that holds
// DOOR32.SYS, else DOOR.SYS. In a LOCAL run, which needs no PCBOARD.SYS, a
// directory holding PCBOARD.DAT is PCBoard's. Otherwise a PCBoard run.
HostFiles locate_host_files(std::string_view system_dir, bool local);
// Before the console opens: a drop-file run tells the host line which
// descriptor its file names, so that a caller on stdio is never taken for the
// sysop's screen. Silent; the run itself reads the file again.
void announce_drop_file_line(std::string_view system_dir);
// The set-up of a drop-file run, in place of reading PCBOARD.SYS, PCBOARD.DAT
// and the USERS record, in the same order. take reads and checks the file (a
// file that cannot be read or used ends the run through the fatal path, naming
// the file and the line) and, in a remote run, fills the PCBOARD.SYS image and
// the caller's names; board reads the board's settings; user builds the
// caller's record and security level.
void drop_file_take_caller(bool local);
void drop_file_read_board();
void drop_file_make_user();
// At the end of an ordinary run, in place of writing the USERS record and
// PCBOARD.SYS back.
void drop_file_write_back();
void reset_drop_file_run();

// Tests: the 8-byte Microsoft Binary Format real of a whole number of bytes.
void mbf_double_of_long(std::int32_t value, std::uint8_t bytes[8]);
