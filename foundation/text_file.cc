/*
 * Buffers text between callers and DOS handles, with one buffer per TextFile that serves reading
 * or writing according to its mode. Readers take bytes through peek, which refills an exhausted
 * buffer; text_write collects bytes and passes a full buffer to empty. The calls go in order:
 * assign a name, install a larger buffer if wanted, open, read or write, close. Closing writes
 * what is left before it gives up the guard and the handle, and after a replacing open it also
 * puts the scratch file in the named file's place.
 */
#include "foundation/text_file.h"

#include <cstring>

#include "foundation/dos_files.h"

namespace {

// buffer_size must match the block chosen here, so whoever changes caller_buffer sets the size
// with it.
std::uint8_t* buffer_of(TextFile& file) { return file.caller_buffer ? file.caller_buffer : file.builtin_buffer; }

// The view points into file.name and holds only until the next assign_text_file on the same file.
std::string_view stored_name(const TextFile& file) {
  const void* nul = std::memchr(file.name, 0, sizeof file.name);
  const std::size_t n = nul ? static_cast<const char*>(nul) - file.name : sizeof file.name;
  return std::string_view(file.name, n);
}

// The driver's fill: a read that fails leaves the buffer empty, so reading
// meets the end of the file; the operation still learns of it.
bool fill(TextFile& file) {
  file.in_dos_call = true;
  const int got = dos_read(file.handle, buffer_of(file), file.buffer_size);
  file.in_dos_call = false;
  file.buffer_pos = 0;
  // After a failure both positions are 0, so the next peek tries the read again instead of
  // remembering the error.
  file.buffer_end = static_cast<std::uint16_t>(got < 0 ? 0 : got);
  return got >= 0;
}

// The driver's empty: true when the file took every byte.
bool empty(TextFile& file) {
  bool whole = true;
  if (file.buffer_pos > 0) {
    file.in_dos_call = true;
    dos_write(file.handle, buffer_of(file), file.buffer_pos);
    file.in_dos_call = false;
    whole = !dos_write_short;
    // Stays set until the next opening, so that finish_replace learns of a short write even when
    // later ones succeed.
    if (!whole) file.write_short = true;
  }
  // Reset after a short write too: the bytes are not kept for another try, and text_write has room
  // to go on.
  file.buffer_pos = 0;
  file.buffer_end = 0;
  return whole;
}

// The next byte, not taken; -1 at the end of the file, which a Ctrl-Z also is.
int peek(TextFile& file, bool& read_failed) {
  if (file.buffer_pos >= file.buffer_end) {
    if (!fill(file)) read_failed = true;
    if (file.buffer_end == 0) return -1;
  }
  const std::uint8_t b = buffer_of(file)[file.buffer_pos];
  // A Ctrl-Z is not taken, so buffer_pos stays on it and each later peek meets the same end.
  return b == 26 ? -1 : b;
}

int input_state(const TextFile& file) {
  if (file.mode == TextMode::closed) return runtime_file_not_open;
  if (file.mode != TextMode::input) return runtime_file_not_open_for_input;
  return 0;
}

int output_state(const TextFile& file) {
  if (file.mode == TextMode::closed) return runtime_file_not_open;
  if (file.mode != TextMode::output) return runtime_file_not_open_for_output;
  return 0;
}

enum class OpenKind { input, output, append, append_guarded, replace };

// An append may not truncate: a file another node created since the test
// holds that node's lines already.
std::int16_t open_for_append(std::string_view name) {
  if (!dos_exists(name)) {
    const std::int16_t handle = dos_create_new(name);
    // Only losing the race to create the file leads on to opening it; any other failure goes back
    // as -1 with its error.
    if (handle != -1 || dos_regs.last_error != dos_error_file_exists) return handle;
  }
  return dos_open(name, 2);
}

int open_text(TextFile& file, OpenKind kind, bool* at_start = nullptr, int guard_wait_ms = -1) {
  if (file.mode != TextMode::closed) text_close(file);
  const std::string_view name = stored_name(file);
  // These are cleared after the close above, which still needs the guard, short-write flag and
  // scratch name of the previous opening.
  file.guarded = false;
  file.write_short = false;
  file.scratch.clear();
  if (at_start) *at_start = false;
  switch (kind) {
    case OpenKind::input: file.handle = dos_open(name, 0); break;
    case OpenKind::output: file.handle = dos_create(name); break;
    case OpenKind::append:
    case OpenKind::append_guarded:
      file.handle = open_for_append(name);
      if (file.handle != -1 && kind == OpenKind::append_guarded) {
        // The end is looked for under the guard: another node's lines written
        // meanwhile are then behind it, not under it. Without the guard the
        // end found could be under another node's next line: no append.
        const auto wait =
            static_cast<std::uint16_t>(guard_wait_ms < 0 ? foundation_settings.dos_guard_wait_ms : guard_wait_ms);
        file.guarded = dos_guard(file.handle, wait);
        if (!file.guarded) {
          dos_close(file.handle);
          file.handle = -1;
          // Set after dos_close, so that the code returned below is the lock violation whatever
          // the close left there.
          dos_regs.last_error = dos_error_lock_violation;
        }
      }
      if (file.handle != -1) {
        dos_seek_eof_mark(file.handle);
        if (at_start) *at_start = !dos_regs.carry && dos_position() == 0;
      }
      break;
    case OpenKind::replace:
      file.scratch = dos_scratch_name(name);
      file.handle = dos_create(file.scratch.view());
      // text_close takes a non-empty scratch name as the sign of a replacing write, so it may
      // stand only while a scratch file is open.
      if (file.handle == -1) file.scratch.clear();
      set_current_name(name);
      break;
  }
  // Reading, equal positions mean that the next peek must fill; writing, buffer_pos is the number
  // of bytes waiting to go out.
  file.buffer_pos = 0;
  file.buffer_end = 0;
  if (file.handle == -1) {
    file.mode = TextMode::closed;
    // Callers take 0 as success, so a failed open without a recorded error becomes a general
    // failure.
    return dos_regs.last_error != 0 ? int{dos_regs.last_error} : int{dos_error_general_failure};
  }
  file.mode = kind == OpenKind::input ? TextMode::input : TextMode::output;
  return 0;
}

// The end of a replacing write: the scratch file takes the named file's place
// when every byte reached it, else it goes and the named file stays.
int finish_replace(TextFile& file, bool whole) {
  // Copied first because the field is cleared at once, while the name is still needed for the
  // replace or the delete.
  const Text<64> scratch = file.scratch;
  file.scratch.clear();
  // whole speaks for the final flush, write_short for the earlier ones: of 200 bytes, a short
  // first 128 spoils the file even if the last 72 go out.
  whole = whole && !file.write_short;
  // The commit needs the open handle and must precede the replace, or the named file could give
  // way to text not yet on the disk.
  if (whole) dos_commit(file.handle);
  dos_close(file.handle);
  int result = 0;
  if (!whole) {
    result = runtime_disk_write_error;
  } else if (!dos_replace(scratch.view(), stored_name(file))) {
    result = dos_regs.last_error != 0 ? int{dos_regs.last_error} : int{dos_error_general_failure};
  }
  if (result != 0) dos_delete(scratch.view());
  set_current_name(stored_name(file));
  return result;
}

}  // namespace

// Forgets the handle without closing it, so an open file must be closed before it is assigned
// again.
void assign_text_file(TextFile& file, std::string_view name) {
  file.handle = -1;
  file.mode = TextMode::closed;
  file.caller_buffer = nullptr;
  file.buffer_size = text_builtin_buffer_size;
  file.buffer_pos = 0;
  file.buffer_end = 0;
  file.guarded = false;
  file.write_short = false;
  file.scratch.clear();
  std::memset(file.name, 0, sizeof file.name);
  // At most 64 of the 80 bytes are filled, so a NUL follows the name and stored_name stops at it.
  const std::size_t n = name.size() < 64 ? name.size() : 64;
  std::memcpy(file.name, name.data(), n);
  set_current_name(stored_name(file));
}

void text_set_buffer(TextFile& file, std::uint8_t* block, std::uint16_t size) {
  // A null block or a zero size leaves the present buffer in use.
  if (!block || size == 0) return;
  file.caller_buffer = block;
  file.buffer_size = size;
  file.buffer_pos = 0;
  file.buffer_end = 0;
}

int text_open_input(TextFile& file) { return open_text(file, OpenKind::input); }
int text_open_output(TextFile& file) { return open_text(file, OpenKind::output); }
int text_open_append(TextFile& file) { return open_text(file, OpenKind::append); }
int text_open_append_guarded(TextFile& file, bool* at_start, int guard_wait_ms) {
  return open_text(file, OpenKind::append_guarded, at_start, guard_wait_ms);
}
int text_open_replace(TextFile& file) { return open_text(file, OpenKind::replace); }

int text_read_line(TextFile& file, char* out, std::size_t capacity, std::size_t& length) {
  length = 0;
  if (const int state = input_state(file)) return state;
  bool failed = false;
  for (;;) {
    const int c = peek(file, failed);
    if (c < 0) break;
    ++file.buffer_pos;
    if (c == '\r') {
      // The CR may be the buffer's last byte; peek then refills, so an LF that starts the next
      // block still belongs to this line end. Any other byte stays for the next line.
      if (peek(file, failed) == '\n') ++file.buffer_pos;
      break;
    }
    // Files written with Linux tools end their lines with a lone LF.
    if (c == '\n') break;
    if (length < capacity) out[length++] = static_cast<char>(c);
  }
  // What was read before a failure remains in out and length beside the error code.
  return failed ? runtime_disk_read_error : 0;
}

int text_skip_line(TextFile& file) {
  std::size_t length = 0;
  // With capacity 0 nothing is stored, so the null out is not touched.
  return text_read_line(file, nullptr, 0, length);
}

int text_read_char(TextFile& file, char& c) {
  c = 26;
  if (const int state = input_state(file)) return state;
  bool failed = false;
  const int b = peek(file, failed);
  if (b >= 0) {
    c = static_cast<char>(b);
    ++file.buffer_pos;
  }
  return failed ? runtime_disk_read_error : 0;
}

int text_read_number(TextFile& file, std::int32_t& value) {
  value = 0;
  if (const int state = input_state(file)) return state;
  bool failed = false;
  int c;
  while ((c = peek(file, failed)) >= 0 && c <= ' ') ++file.buffer_pos;
  if (c < 0) return failed ? runtime_disk_read_error : 0;

  bool negative = false;
  bool digits = false;
  bool invalid = false;
  bool first = true;
  // Growth stops above 2147483648, so the value cannot pass 21474836489 and 64 bits hold any run
  // of digits.
  std::int64_t magnitude = 0;
  // The word is taken to its end even once it is invalid, so the next read starts behind it. The
  // -1 of peek ends the loop as well.
  while ((c = peek(file, failed)) > ' ') {
    ++file.buffer_pos;
    if (first && (c == '+' || c == '-')) {
      negative = c == '-';
    } else if (c >= '0' && c <= '9') {
      digits = true;
      // Past this the number is out of range anyway; stop growing it.
      if (magnitude <= 2147483648LL) magnitude = magnitude * 10 + (c - '0');
    } else {
      invalid = true;
    }
    first = false;
  }
  // Tested before the format, because a word cut off by a failed read could pass for a valid
  // number.
  if (failed) return runtime_disk_read_error;
  const std::int64_t v = negative ? -magnitude : magnitude;
  // The sign is applied before the range test, so -2147483648 passes while 2147483648 does not.
  if (invalid || !digits || v < INT32_MIN || v > INT32_MAX) return runtime_invalid_numeric_format;
  value = static_cast<std::int32_t>(v);
  return 0;
}

bool text_eof(TextFile& file) {
  if (file.mode != TextMode::input) return true;
  bool failed = false;
  return peek(file, failed) < 0;
}

int text_write(TextFile& file, std::string_view text) {
  if (const int state = output_state(file)) return state;
  bool whole = true;
  std::uint8_t* buffer = buffer_of(file);
  for (char c : text) {
    buffer[file.buffer_pos++] = static_cast<std::uint8_t>(c);
    // Flushing as soon as the buffer is full keeps buffer_pos below buffer_size for the next byte.
    // After a short write the loop goes on with the remaining characters.
    if (file.buffer_pos >= file.buffer_size && !empty(file)) whole = false;
  }
  return whole ? 0 : runtime_disk_write_error;
}

int text_write_line(TextFile& file, std::string_view text) {
  const int first = text_write(file, text);
  const int second = text_write(file, "\r\n");
  // The line end is written even when the text failed, and the earlier error is the one reported.
  return first != 0 ? first : second;
}

int text_close(TextFile& file) {
  if (file.mode == TextMode::closed) return runtime_file_not_open;
  bool whole = true;
  if (file.mode == TextMode::output) whole = empty(file);
  // Given back only after the flush, so another node looking for the end finds these lines in
  // front of it.
  if (file.guarded) dos_unguard(file.handle);
  file.guarded = false;
  int result = whole ? 0 : runtime_disk_write_error;
  // finish_replace closes the handle itself, so just one of the two branches does it.
  if (!file.scratch.empty()) result = finish_replace(file, whole);
  else dos_close(file.handle);
  file.handle = -1;
  file.buffer_pos = 0;
  file.buffer_end = 0;
  file.mode = TextMode::closed;
  return result;
}

void text_open_input_checked(TextFile& file) { io_check(text_open_input(file)); }
void text_open_output_checked(TextFile& file) { io_check(text_open_output(file)); }
void text_open_append_checked(TextFile& file) { io_check(text_open_append(file)); }
void text_open_append_guarded_checked(TextFile& file, bool* at_start) {
  // No wait is passed, so the default of -1 selects the wait from foundation_settings.
  io_check(text_open_append_guarded(file, at_start));
}
void text_open_replace_checked(TextFile& file) { io_check(text_open_replace(file)); }
void text_skip_line_checked(TextFile& file) { io_check(text_skip_line(file)); }

char text_read_char_checked(TextFile& file) {
  char c = 26;
  io_check(text_read_char(file, c));
  return c;
}

std::int32_t text_read_number_checked(TextFile& file) {
  std::int32_t value = 0;
  // A failure is raised here, so the value reaches the caller only when the result was 0.
  io_check(text_read_number(file, value));
  return value;
}

void text_write_checked(TextFile& file, std::string_view text) { io_check(text_write(file, text)); }
void text_write_line_checked(TextFile& file, std::string_view text) { io_check(text_write_line(file, text)); }
void text_close_checked(TextFile& file) { io_check(text_close(file)); }
