#include "foundation/dos_files.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/multitasker.h"
#include "foundation/program_end.h"
#include "foundation/text_helpers.h"
#include "platform/host_clock.h"
#include "platform/host_memory.h"
#include "platform/host_wait.h"

void (*dos_not_a_file_hook)(std::string_view name) = nullptr;

namespace {

const char* operation_name(int operation) {
  switch (operation) {
    case dos_op_open: return "OPEN";
    case dos_op_creat: return "CREAT";
    case dos_op_read: return "READ";
    case dos_op_write: return "WRITE";
    case dos_op_rseek: return "RSEEK";
    case dos_op_lseek: return "LSEEK";
    default: return "?";
  }
}

std::string error_text(std::uint16_t code) {
  switch (code) {
    case 2: return "FILE NOT FOUND";
    case 3: return "DIR NOT FOUND";
    case 5: return "ACCESS DENIED";
    default: return std::to_string(code);
  }
}

// A negative RETRY_COUNT still makes one attempt.
int attempts() { return foundation_settings.retry_count < 1 ? 1 : foundation_settings.retry_count; }

// The registers as DOS leaves them: the result in DX:AX, or the error in AX.
void take_reply(const DosReply& reply) {
  dos_regs.carry = reply.carry;
  if (reply.carry) {
    dos_regs.ax = reply.error;
    dos_regs.last_error = reply.error;
  } else {
    dos_regs.ax = static_cast<std::uint16_t>(reply.value & 0xFFFF);
    dos_regs.dx = static_cast<std::uint16_t>(reply.value >> 16);
  }
}

void remember_handle(std::int16_t handle) {
  if (handle >= 2 && handle <= 10) handle_names[handle] = current_name;
}

// A file the door only reads that is no regular file: taken as missing, and
// the hook hears of it with the DOS layer's state kept around its call (the
// hook writes a log line through this very layer).
std::int16_t refuse_not_a_file() {
  if (dos_not_a_file_hook) {
    const Text<64> name = current_name;
    const DosRegisters saved = dos_regs;
    dos_not_a_file_hook(name.view());
    current_name = name;
    dos_regs = saved;
  }
  dos_regs.last_error = dos_error_file_not_found;
  return -1;
}

// The directory part of a name: up to the last separator, else a drive's "X:".
std::string_view directory_part(std::string_view name) {
  std::size_t end = name.find_last_of("\\/");
  if (end != std::string_view::npos) ++end;
  else end = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  return name.substr(0, end);
}

// The process id of a scratch file's name, "$" + digits + ".TMP" in any
// letter case; 0 for any other name.
std::uint32_t scratch_pid(std::string_view name) {
  if (name.size() < 6 || name.size() > 15 || name[0] != '$') return 0;
  const std::string_view tail = name.substr(name.size() - 4);
  if (tail[0] != '.' || (tail[1] | 0x20) != 't' || (tail[2] | 0x20) != 'm' || (tail[3] | 0x20) != 'p') return 0;
  std::uint64_t pid = 0;
  for (char c : name.substr(1, name.size() - 5)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return pid > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(pid);
}

}  // namespace

void set_current_name(std::string_view name) { current_name = trim_right(name); }

void report_dos_error(int operation) {
  if (!dos_regs.carry) return;
  const std::string line = " DOS error [" + error_text(dos_regs.ax) + "] on file [" + current_name + "] during [" +
                           operation_name(operation) + "]";
  // The line may itself go through a DOS write (the capture file); the caller
  // must still see this call's registers.
  const DosRegisters saved = dos_regs;
  diag_line(line);
  dos_regs = saved;
  dos_regs.ax = 0xFFFF;
  dos_regs.dx = 0xFFFF;
  if (foundation_settings.dos_error_pause_ms > 0) tick_delay(foundation_settings.dos_error_pause_ms);
}

void dos_call(int operation, const DosReply& reply) {
  take_reply(reply);
  report_dos_error(operation);
}

std::int16_t dos_open(std::string_view name, int mode) {
  for (int attempt = 1; attempt <= attempts(); ++attempt) {
    set_current_name(name);
    if (current_name.empty()) {
      dos_regs.last_error = dos_error_file_not_found;
      return -1;
    }
    // The host shares every open (deny none), so a sharing mode added to the
    // access mode (40h) changes nothing.
    const int access = mode & 0x07;
    bool not_a_file = false;
    const DosReply reply =
        access == 0 ? host_open_input(current_name.view(), not_a_file) : host_open(current_name.view(), access);
    take_reply(reply);
    if (not_a_file) return refuse_not_a_file();
    if (!reply.carry) {
      const auto handle = static_cast<std::int16_t>(reply.value);
      remember_handle(handle);
      return handle;
    }
    // Absent files are a normal case for doors: no message, no retry.
    if (reply.error == dos_error_file_not_found) return -1;
    report_dos_error(dos_op_open);
    if (reply.error == dos_error_path_not_found) return -1;
  }
  return -1;
}

std::int16_t dos_create(std::string_view name) {
  set_current_name(name);
  if (current_name.empty()) {
    dos_regs.last_error = dos_error_path_not_found;
    return -1;
  }
  const DosReply reply = host_create(current_name.view());
  dos_call(dos_op_creat, reply);
  if (reply.carry) return -1;
  const auto handle = static_cast<std::int16_t>(reply.value);
  remember_handle(handle);
  return handle;
}

int dos_read(std::int16_t handle, void* buffer, std::uint16_t count) {
  const int tries = attempts();
  for (int attempt = 1; attempt <= tries; ++attempt) {
    const DosReply reply = host_read(handle, buffer, count);
    dos_call(dos_op_read, reply);
    if (!reply.carry) return static_cast<int>(reply.value);
    // A region another node has locked is worth waiting for; nothing else is.
    if (reply.error != dos_error_access_denied) break;
  }
  return -1;
}

void dos_write(std::int16_t handle, const void* buffer, std::uint16_t count) {
  const DosReply reply = host_write(handle, buffer, count);
  dos_call(dos_op_write, reply);
  dos_write_short = reply.carry || reply.value != count;
}

void dos_seek(std::int16_t handle, std::int32_t offset, int method) {
  dos_call(dos_op_lseek, host_seek(handle, offset, method));
}

void dos_seek_record(std::int16_t handle, std::uint16_t number, std::uint16_t size, int method) {
  const std::uint32_t offset = static_cast<std::uint32_t>(number) * size;
  dos_call(dos_op_rseek, host_seek(handle, static_cast<std::int32_t>(offset), method));
}

std::int32_t dos_position() {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(dos_regs.dx) << 16) | dos_regs.ax);
}

void dos_seek_eof_mark(std::int16_t handle) {
  dos_seek(handle, 0, 2);
  if (dos_regs.carry) return;
  const std::int32_t size = dos_position();
  if (size <= 0) return;
  std::int32_t at = (size - 1) & ~std::int32_t{127};
  dos_seek(handle, at, 0);
  std::uint8_t block[128];
  const int got = dos_read(handle, block, sizeof block);
  if (got < 0) {
    // Without the last block the mark cannot be found; appending at the end
    // at least overwrites nothing.
    dos_seek(handle, size, 0);
    return;
  }
  for (int i = 0; i < got && block[i] != 26; ++i) ++at;
  dos_seek(handle, at, 0);
}

void dos_close(std::int16_t handle) { take_reply(host_close(handle)); }

void dos_delete(std::string_view name) {
  set_current_name(name);
  if (current_name.empty()) return;
  take_reply(host_delete(current_name.view()));
}

bool dos_exists(std::string_view name) {
  set_current_name(name);
  if (current_name.empty()) return false;
  std::string found_name;
  const DosReply reply = host_find_first(current_name.view(), found_name);
  take_reply(reply);
  const bool found = !reply.carry;
  if (foundation_settings.debug_trace) diag_line("dos_exists(" + current_name + ")? -> " + (found ? "TRUE" : "FALSE"));
  return found;
}

bool dos_rename(std::string_view from, std::string_view to) {
  set_current_name(from);
  const Text<64> target = trim_right(to);
  if (current_name.empty() || target.empty()) return false;
  const DosReply reply = host_rename(current_name.view(), target.view());
  take_reply(reply);
  return !reply.carry;
}

std::int16_t dos_create_new(std::string_view name) {
  set_current_name(name);
  if (current_name.empty()) {
    dos_regs.last_error = dos_error_path_not_found;
    return -1;
  }
  const DosReply reply = host_create_new(current_name.view());
  take_reply(reply);
  if (reply.carry) {
    // Another node made it first: that is the answer asked for, not a failure.
    if (reply.error != dos_error_file_exists) report_dos_error(dos_op_creat);
    dos_regs.ax = 0xFFFF;
    return -1;
  }
  const auto handle = static_cast<std::int16_t>(reply.value);
  remember_handle(handle);
  return handle;
}

void dos_commit(std::int16_t handle) { take_reply(host_commit(handle)); }

bool dos_replace(std::string_view from, std::string_view to) {
  const Text<64> source = trim_right(from);
  set_current_name(to);
  if (source.empty() || current_name.empty()) return false;
  const DosReply reply = host_replace(source.view(), current_name.view());
  take_reply(reply);
  return !reply.carry;
}

Text<64> dos_scratch_name(std::string_view beside) {
  const std::string_view name = trim_right(beside);
  const std::string scratch = std::string(directory_part(name)) + "$" + std::to_string(host_process_id()) + ".TMP";
  // The kit's names leave room for it; a name that would not fit gets none, so
  // its create fails rather than writing a cut name somewhere else.
  if (scratch.size() > 64) return Text<64>();
  return Text<64>(scratch);
}

int dos_remove_stale_scratch(std::string_view beside) {
  const std::string directory(directory_part(trim_right(beside)));
  std::vector<std::string> names;
  if (host_find_all(directory + "$*.TMP", names).carry) return 0;
  const std::uint32_t own = host_process_id();
  int removed = 0;
  for (const std::string& name : names) {
    const std::uint32_t pid = scratch_pid(name);
    // Gone is asked of the host: a file whose process still runs is being
    // written now, by a node of this board.
    if (pid == 0 || pid == own || !host_process_gone(pid)) continue;
    if (!host_delete(directory + name).carry) ++removed;
  }
  return removed;
}

bool dos_may_replace(std::string_view name) {
  set_current_name(name);
  if (current_name.empty()) return false;
  const DosReply reply = host_may_replace(current_name.view());
  take_reply(reply);
  return !reply.carry;
}

bool dos_locked_by_other(std::int16_t handle, std::uint32_t offset, std::uint32_t length) {
  const DosReply reply = host_lock_test(handle, offset, length);
  take_reply(reply);
  return !reply.carry && reply.value == 1;
}

bool dos_lock(std::int16_t handle, std::uint32_t offset, std::uint32_t length, std::uint16_t wait_ms) {
  const std::int64_t until = host_monotonic_ms() + wait_ms;
  for (;;) {
    const DosReply reply = host_lock(handle, offset, length);
    take_reply(reply);
    if (!reply.carry) return true;
    if (reply.error != dos_error_lock_violation || host_monotonic_ms() >= until) return false;
    give_up_time_slice();
  }
}

void dos_unlock(std::int16_t handle, std::uint32_t offset, std::uint32_t length) {
  take_reply(host_unlock(handle, offset, length));
}

bool dos_guard(std::int16_t handle, std::uint16_t wait_ms) {
  return handle != -1 && dos_lock(handle, dos_guard_offset, 1, wait_ms);
}

void dos_unguard(std::int16_t handle) {
  if (handle != -1) dos_unlock(handle, dos_guard_offset, 1);
}

std::int16_t dos_open_guard(std::string_view name) {
  const Text<64> file = trim_right(name);
  if (file.empty()) {
    dos_regs.last_error = dos_error_file_not_found;
    return -1;
  }
  const std::int64_t until = host_monotonic_ms() + foundation_settings.dos_guard_wait_ms;
  for (;;) {
    const DosReply opened = host_open(file.view(), 2);
    if (opened.carry) {
      take_reply(opened);
      return -1;
    }
    const auto handle = static_cast<std::int16_t>(opened.value);
    const std::int64_t left = until - host_monotonic_ms();
    const bool locked = left >= 0 && dos_lock(handle, dos_guard_offset, 1, static_cast<std::uint16_t>(left));
    if (locked) {
      const DosReply same = host_same_file(handle, file.view());
      if (!same.carry && same.value == 1) return handle;
    }
    // Held by the replaced file only, or not had: close, and start on the file
    // that stands there now while time is left. A file that takes no lock at
    // all is not had either, and trying again would only spin.
    host_close(handle);
    if (host_monotonic_ms() >= until || (!locked && dos_regs.last_error != dos_error_lock_violation)) {
      dos_regs.last_error = dos_error_lock_violation;
      return -1;
    }
  }
}

void dos_release_guard(std::int16_t handle) {
  if (handle == -1) return;
  dos_unguard(handle);
  host_close(handle);
}

std::string dos_current_dir() { return host_current_dir(); }

char dos_subst_drive(std::string_view directory) { return host_subst_drive(trim_right(directory)); }

bool dos_change_dir(std::string_view name) {
  const DosReply reply = host_change_dir(trim_right(name));
  take_reply(reply);
  return !reply.carry;
}

std::uint16_t tick_ms() {
  const auto ticks = static_cast<std::uint16_t>(host_tick_count());
  return static_cast<std::uint16_t>(ticks * 55u);
}

void tick_delay(std::uint16_t ms) {
  const std::uint16_t start = tick_ms();
  const std::uint32_t until = static_cast<std::uint32_t>(start) + ms;
  // The count passes until ms / 55 + 1 ticks after the one it started in;
  // a tick begins when the monotonic clock reaches a multiple of 55 ms.
  const std::int64_t due = (static_cast<std::int64_t>(host_monotonic_ms() / 55) + ms / 55 + 1) * 55;
  for (;;) {
    const std::uint16_t now = tick_ms();
    if (now > until || now < start) return;
    host_wait_until(due);
    give_up_time_slice();
  }
}

void dos_getmem(std::uint8_t*& block, std::uint16_t bytes) {
  // Counted in 32 bits, so a request near 64 KiB cannot wrap to a tiny block.
  const auto paragraphs = static_cast<std::uint16_t>((static_cast<std::uint32_t>(bytes) + 15) / 16);
  std::uint16_t segment = 0;
  std::uint16_t largest = 0;
  if (!host_mem_allocate(paragraphs, segment, largest)) {
    const auto largest_bytes = static_cast<std::uint16_t>(largest * 16u);
    diag_write("\r\n");
    diag_write("dos_getmem: Can't allocate " + std::to_string(bytes) + " bytes.\r\n");
    diag_write("Largest available block is " + std::to_string(largest_bytes) + " bytes.");
    end_program(99);
  }
  block = host_mem_address(segment);
  std::memset(block, 0, bytes);
}

void dos_freemem(std::uint8_t*& block) {
  if (!block) return;
  host_mem_free(host_mem_segment_of(block));
  block = nullptr;
}

std::int32_t dos_maxavail() {
  std::uint16_t segment = 0;
  std::uint16_t largest = 0;
  // As on DOS: ask for everything, and the refusal names the largest block.
  if (host_mem_allocate(0xFFFF, segment, largest)) {
    host_mem_free(segment);
    largest = 0xFFFF;
  }
  return static_cast<std::int32_t>(largest) * 16;
}
