// The kit's DOS file layer: file-handle calls that retry opens and reads on a
// shared system, remember the name of the file being worked on, report every
// failed call on diag_out with a three-second pause, and the DOS memory blocks
// for large buffers. Everything above reaches files through these calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/foundation_state.h"
#include "foundation/text.h"
#include "platform/host_files.h"

// Operation codes, as the error line names them.
enum : int {
  dos_op_open = 0,   // "OPEN"
  dos_op_creat = 1,  // "CREAT"
  dos_op_read = 4,   // "READ"
  dos_op_write = 5,  // "WRITE"
  dos_op_rseek = 6,  // "RSEEK"
  dos_op_lseek = 7,  // "LSEEK"
};

// The registers of the last DOS call, and the error code of the last one that
// failed (kept until another call fails).
inline constexpr DosRegisters& dos_regs = foundation_state.dos_regs;
// The file of the last open, create, delete, existence test or text-file
// assignment, trailing blanks removed; error messages name it.
inline constexpr Text<64>& current_name = foundation_state.current_name;
// The names handles 2..10 were opened or created under; other entries unused.
inline constexpr Text<64> (&handle_names)[11] = foundation_state.handle_names;
// The last dos_write wrote fewer bytes than asked (a failure counts as short).
inline constexpr bool& dos_write_short = foundation_state.dos_write_short;

void set_current_name(std::string_view name);
// Reports the last call when its carry flag is set: the line
// " DOS error [TEXT] on file [NAME] during [OP]" on diag_out, AX := -1, and
// the pause.
void report_dos_error(int operation);
// Takes a host service's reply into the registers, then report_dos_error.
void dos_call(int operation, const DosReply& reply);

// Opens an existing file, access 0 read, 1 write, 2 read and write; up to
// retry_count attempts. Missing file: -1 at once, silently. Missing directory:
// one report, then -1. Other failures: a report per attempt, -1 at the end.
// A file opened for reading only must be a regular file: a name that leads to
// a FIFO, a device, a directory or a socket is a missing file (-1 at once,
// last_error 2) that dos_not_a_file_hook hears of. No open ever waits.
std::int16_t dos_open(std::string_view name, int mode);
// Told the name of each file refused for reading because it is no regular
// file; the door logs it. current_name and dos_regs are as they were after
// it returns. Unset: nobody is told.
extern void (*dos_not_a_file_hook)(std::string_view name);
// Creates a file, truncating an existing one: the handle, or -1 after a report.
std::int16_t dos_create(std::string_view name);
// The bytes read (fewer at the end of the file), or -1. A locked region
// (error 5) is tried again up to retry_count times.
int dos_read(std::int16_t handle, void* buffer, std::uint16_t count);
// Sets dos_write_short when fewer bytes than asked were written.
void dos_write(std::int16_t handle, const void* buffer, std::uint16_t count);
// Method 0 from the start, 1 from the current position, 2 from the end.
void dos_seek(std::int16_t handle, std::int32_t offset, int method);
// Seeks to number x size (unsigned 32-bit product).
void dos_seek_record(std::int16_t handle, std::uint16_t number, std::uint16_t size, int method);
// DX:AX of the last call: after a seek the new position (-1 when it failed).
std::int32_t dos_position();
// Positions an open text file for appending: onto the first Ctrl-Z of its last
// 128-byte block, else at its end.
void dos_seek_eof_mark(std::int16_t handle);
void dos_close(std::int16_t handle);
void dos_delete(std::string_view name);
// Whether a file or directory of that name exists; traces itself on diag_out
// while foundation_settings.debug_trace is set.
bool dos_exists(std::string_view name);
// Gives a file a new name (in the same or another directory of the drive);
// false when that fails (the new name exists, the old one is missing). Silent.
bool dos_rename(std::string_view from, std::string_view to);

// Creates a file that must not exist yet (5Bh): the handle; -1 silently when it
// exists (dos_regs.last_error 80), -1 after a "CREAT" report for other failures.
std::int16_t dos_create_new(std::string_view name);
// Commits what was written under the handle to the disk (68h). Silent.
void dos_commit(std::int16_t handle);
// Puts the file from in the place of the file to, which may exist: readers of
// to find the old file or the new one whole, never a part (a rename over it,
// atomic on one file system). An existing target keeps its spelling. Silent:
// false when it fails, dos_regs.last_error says why, current_name is to.
bool dos_replace(std::string_view from, std::string_view to);
// The scratch file a whole-file rewrite writes first: in the directory of the
// named file, "$" + the process id + ".TMP", so no two nodes share one, and
// replaced over the named file (dos_replace) once it is written whole. A kill
// in between leaves the named file as it was.
Text<64> dos_scratch_name(std::string_view beside);
// Deletes the scratch files that killed runs left in the directory of the
// named file: every "$<pid>.TMP" whose process is gone. A live node's scratch
// file, this run's own and any other name stay. Silent; the number deleted.
int dos_remove_stale_scratch(std::string_view beside);
// Whether a rewrite may put its scratch file in the place of the named file
// now (dos_replace would not refuse it), asked before anything else of a
// write-back changes: false with dos_regs.last_error saying why (5: the file
// may not be written, or a directory stands there). Silent; nothing changes.
bool dos_may_replace(std::string_view name);
// Whether another program holds a lock on any of length bytes from offset of
// an open file. A host's locks bind only programs that ask, so a write that
// must not go under another's lock asks here first. Silent.
bool dos_locked_by_other(std::int16_t handle, std::uint32_t offset, std::uint32_t length);

// Lock region (5Ch): an exclusive lock on length bytes from offset of a file
// open for writing, tried again while another node holds any of them (yielding
// between tries) for at most wait_ms. False when it was not had by then
// (dos_regs.last_error 33), or at once when the file cannot be locked at all
// (the host's error). Silent: no report, no pause.
bool dos_lock(std::int16_t handle, std::uint32_t offset, std::uint32_t length, std::uint16_t wait_ms);
void dos_unlock(std::int16_t handle, std::uint32_t offset, std::uint32_t length);

// The update guard of a shared file: one byte at 0x7FFFFFFF, far past any
// data, locked around a read-modify-write or an append so that nodes take
// turns. Readers never meet it (their reads stay far below), so they are never
// refused and never pay the retry pauses; files keep no lock bytes of their
// own. The offset is the highest one every host and network lock manager
// takes (31 bits).
constexpr std::uint32_t dos_guard_offset = 0x7FFFFFFF;
// Takes the guard of an open file within wait_ms: true when held (dos_unguard
// gives it back, and so does closing the handle); false as dos_lock.
bool dos_guard(std::int16_t handle, std::uint16_t wait_ms = foundation_settings.dos_guard_wait_ms);
void dos_unguard(std::int16_t handle);
// The guarded handle of a shared file: opens the named file for reading and
// writing, quietly and once, takes its guard, and when another node replaced
// the file (dos_replace) while this one waited, starts again on the new file.
// The handle, held until dos_release_guard, or -1: dos_regs.last_error is the
// open's error when the file is missing or cannot be written (2, 3, 5), and 33
// (lock violation) when no guard could be had within foundation_settings.dos_guard_wait_ms.
std::int16_t dos_open_guard(std::string_view name);
void dos_release_guard(std::int16_t handle);

// The current directory in DOS form ("C:\NODE1", or the host's own path when
// no drive letter covers it).
std::string dos_current_dir();
// A drive letter of its own for a directory (SUBST): "X:" then names it.
// 0 when the directory does not exist or no letter is free.
char dos_subst_drive(std::string_view directory);
// Changes the current directory; false when it cannot.
bool dos_change_dir(std::string_view name);

// The BIOS tick count in milliseconds, 16 bits: wraps every 65,536 ms.
std::uint16_t tick_ms();
// Waits about ms milliseconds, yielding; ends early when tick_ms wraps.
void tick_delay(std::uint16_t ms);

// DOS memory: the reference receives a block of that many bytes, zero-filled;
// when DOS cannot give it, the local screen shows why and the program ends
// with exit code 99.
void dos_getmem(std::uint8_t*& block, std::uint16_t bytes);
// Gives the block back; the reference becomes empty. An empty one is left alone.
void dos_freemem(std::uint8_t*& block);
// The largest free block of DOS memory in bytes.
std::int32_t dos_maxavail();
