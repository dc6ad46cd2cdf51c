// PCBOARD.SYS, the USERS record and PCBOARD.DAT. The images are PCBoard's
// bytes; every byte the door does not name travels from read to write-back
// unchanged, and PCBOARD.SYS goes back exactly as long as it came.
#include "door/pcboard_files.h"

#include <cstring>
#include <string>

#include "caller_io/macros.h"
#include "caller_io/output_state.h"
#include "door/caller_log.h"
#include "door/readbas.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/text_helpers.h"
#include "screen/local_screen.h"
#include "serial/com_port.h"

WorkNames work_names;

namespace {

// The USERS record of the caller, counted from 0.
std::uint16_t user_record_number() { return static_cast<std::uint16_t>(session.pcb_sys.user_number.word() - 1); }

bool no_caller_in(const PcbSysRecord& sys) {
  const auto first = static_cast<unsigned char>(sys.full_name_field[0]);
  const std::uint16_t number = sys.user_number.word();
  return first <= ' ' || number == 0x2020 /* "  " */ || number == 0x312D /* "-1" */;
}

// PCBOARD.DAT is read line after line; lines the door does not use are read
// past into param, as the reader does everywhere.
struct DatReader {
  int next = 1;  // the number of the line the next read takes

  void at(int line) {
    if (line > next) skip_lines(line - next);
    next = line + 1;
  }
  void flag(int line, bool& value) {
    at(line);
    read_flag_line(value);
  }
  void number(int line, std::int16_t& value) {
    at(line);
    read_int_line(value);
  }
  void heap(int line, HeapText& value) {
    at(line);
    read_text_line(value);
  }
  template <std::size_t N>
  void raw(int line, Text<N>& value) {
    at(line);
    Text<255> t;
    read_raw_line(t, 256);
    value = t;
  }
  template <std::size_t N>
  void stripped(int line, Text<N>& value) {
    at(line);
    Text<255> t;
    read_line_text(t, 256);
    value = t;
  }
};

void warn_unless_version_14() {
  Text<255> line;
  read_line_text(line, 256);
  if (line.at(20) != '1' || line.at(21) != '4') local_write("Warning: not tested with this version of PCBoard!\r\n");
}

}  // namespace

void apply_default_colour() {
  PcbDatConfig& dat = session.pcb_dat;
  if (dat.colour_intensity == "1") dat.colour_intensity = "0;1";
  colour_params[0] = dat.colour_intensity + ";" + dat.colour_code;
  local_write("\x1b[" + colour_params[0] + "m");
}

namespace {

// A read of PCBOARD.SYS that another program's lock refused (the only cause
// of error 5 on a read; dos_read's retries have waited for it to go): the run
// ends naming the lock, not an empty image's "Not Logged In".
void refuse_locked_read(std::int16_t handle, int got) {
  if (got >= 0 || dos_regs.last_error != dos_error_access_denied) return;
  dos_close(handle);
  set_current_name(session.pcboard_sys_file);
  cant_use(9990, true);
}

}  // namespace

void read_pcboard_sys() {
  PcbSysRecord& sys = session.pcb_sys;
  const std::int16_t handle = dos_open(session.pcboard_sys_file, 0);
  if (handle == -1) cant_use(9990, false);
  std::memset(sys.bytes(), 0, pcb_sys_size);
  std::memset(sys.extension, 0, sizeof sys.extension);
  const int main_got = dos_read(handle, sys.bytes(), pcb_sys_size);
  refuse_locked_read(handle, main_got);
  sys.main_count = static_cast<std::uint16_t>(main_got < 0 ? 0 : main_got);
  int extension_got = 0;
  if (sys.main_count == pcb_sys_size) {
    extension_got = dos_read(handle, sys.extension, pcb_sys_extension_size);
    refuse_locked_read(handle, extension_got);
  }
  sys.extension_count = static_cast<std::uint16_t>(extension_got < 0 ? 0 : extension_got);
  dos_close(handle);
}

void take_pcboard_sys() {
  read_pcboard_sys();
  const PcbSysRecord& sys = session.pcb_sys;
  if (no_caller_in(sys)) {
    const char m = session.mode_letter;
    if (m == '-' || m == 'N' || m == 'R') dos_delete(session.door_bat_file);
    macro_arg6 = sys.user_number.word();
    error("Not Logged In or Invalid User Number in PCBOARD.SYS! U=$6W$");
  }
  session.local_mode = sys.connect_speed_field[0] == 'L';
  session.connect_speed = trim_right(sys.connect_speed_field.view());
  session.graphics_mode = sys.graphics[0] == 'Y';
  // The caller's names are data from here on: no control character of them
  // reaches a screen or a file.
  session.first_name = visible_text(trim_right(sys.first_name_field.view()));
  session.language = trim_right(sys.language_field.view());
}

namespace {

// A failure of the rewrite: the scratch file goes, PCBOARD.SYS stays as it was,
// and the report names PCBOARD.SYS with the cause of the failure.
void drop_scratch(std::int16_t handle, const Text<64>& scratch) {
  const std::uint16_t cause = dos_regs.last_error;
  if (handle != -1) dos_close(handle);
  dos_delete(scratch.view());
  set_current_name(session.pcboard_sys_file);
  dos_regs.last_error = cause;
}

void write_scratch_or_fail(std::int16_t handle, const Text<64>& scratch, const void* bytes, std::uint16_t count) {
  dos_write(handle, bytes, count);
  if (!dos_write_short) return;
  // AX holds the bytes written, or 65535 after a failed call.
  const std::uint16_t written = dos_regs.ax;
  drop_scratch(handle, scratch);
  macro_arg4 = current_name;
  macro_arg5 = written;
  macro_arg6 = count;
  error("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
}

// PCBoard must find PCBOARD.SYS whole, whatever moment a kill or a hang-up
// signal ends the door: the image goes to a scratch file beside it, which
// replaces it once written and committed. The scratch file, written whole.
Text<64> write_pcboard_sys_scratch() {
  PcbSysRecord& sys = session.pcb_sys;
  const Text<64> scratch = dos_scratch_name(session.pcboard_sys_file);
  const std::int16_t handle = dos_create(scratch.view());
  if (handle == -1) {
    drop_scratch(handle, scratch);
    cant_use(112, false);
  }
  sys.last_conference = session.user_record.last_conference_byte;
  write_scratch_or_fail(handle, scratch, sys.bytes(), sys.main_count);
  write_scratch_or_fail(handle, scratch, sys.extension, sys.extension_count);
  dos_commit(handle);
  dos_close(handle);
  return scratch;
}

void replace_pcboard_sys(const Text<64>& scratch) {
  if (dos_replace(scratch.view(), session.pcboard_sys_file)) return;
  drop_scratch(-1, scratch);
  cant_use(112, false);
}

// No caller, no user number: what PCBoard finds after a caller who dropped.
void blank_image() { std::memset(session.pcb_sys.bytes() + 9, ' ', 128 - 9); }

}  // namespace

void write_pcboard_sys() { replace_pcboard_sys(write_pcboard_sys_scratch()); }

void blank_pcboard_sys() {
  blank_image();
  write_pcboard_sys();
}

void load_user() {
  UserRecord& user = session.user_record;
  read_record(session.pcb_dat.users_file.view(), user_record_number(), user.bytes(), user_record_size);
  take_security_level();
  if (!session.local_run) session.full_name = visible_text(trim_right(session.pcb_sys.full_name_field.view()));
}

void take_security_level() {
  const UserRecord& user = session.user_record;
  const Text<8> today = today_yymmdd();
  const bool expired =
      session.pcb_dat.enforce_expiry && user.expiry_date[0] != '0' && user.expiry_date.view() < today.view();
  session.security_level = expired ? user.expired_security : user.security;
  session.conference = 0;
}

void save_user() {
  session.conference = 0;
  write_record(session.pcb_dat.users_file.view(), user_record_number(), session.user_record.bytes(), user_record_size);
}

// Each step that can fail for a cause the sysop must mend (a file that may not
// be written, another program's lock) comes before the first byte of either
// file changes: the USERS record is checked, then PCBOARD.SYS is written to its
// scratch file and its place checked, then the record goes in and the scratch
// file takes PCBOARD.SYS's place. Should that last rename still fail, the
// record's old bytes go back.
void write_back_caller(bool blank) {
  session.conference = 0;
  const std::string_view users = session.pcb_dat.users_file.view();
  const std::uint16_t number = user_record_number();
  const std::int16_t handle = open_record_for_write(users, number, user_record_size);
  UserRecord before{};
  dos_seek_record(handle, number, user_record_size, 0);
  const bool had_record = dos_read(handle, before.bytes(), user_record_size) == user_record_size;

  if (blank) blank_image();
  const Text<64> scratch = write_pcboard_sys_scratch();
  if (!dos_may_replace(session.pcboard_sys_file)) {
    drop_scratch(handle, scratch);
    cant_use(112, false);
  }

  dos_seek_record(handle, number, user_record_size, 0);
  dos_write(handle, session.user_record.bytes(), user_record_size);
  if (dos_write_short) {
    // AX holds the bytes written, or 65535 after a failed call.
    const std::uint16_t written = dos_regs.ax;
    if (had_record && written != 0xFFFF && written != 0) {
      dos_seek_record(handle, number, user_record_size, 0);
      dos_write(handle, before.bytes(), written);
    }
    drop_scratch(-1, scratch);
    error_file_of(handle);
    dos_close(handle);
    macro_arg5 = written;
    macro_arg6 = user_record_size;
    error("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
  }
  if (!dos_replace(scratch.view(), session.pcboard_sys_file)) {
    const std::uint16_t cause = dos_regs.last_error;
    if (had_record) {
      dos_seek_record(handle, number, user_record_size, 0);
      dos_write(handle, before.bytes(), user_record_size);
    }
    dos_regs.last_error = cause;
    drop_scratch(handle, scratch);
    cant_use(112, false);
  }
  dos_close(handle);
}

void read_pcboard_dat() {
  read_pcboard_dat_file(long_path_join(session.system_dir, "PCBOARD.DAT"));
  PcbDatConfig& d = session.pcb_dat;
  if (d.network) append_savestr(d.caller_log, d.node_id.view());
}

void read_pcboard_dat_file(std::string_view name) {
  PcbDatConfig& d = session.pcb_dat;
  set_current_name(name);
  openfile(name);
  if (!open_ok) cant_open(108);

  warn_unless_version_14();
  DatReader r;
  r.next = 2;
  r.heap(2, d.sysop_name);
  r.flag(5, d.local_graphics);
  r.heap(29, d.users_file);
  r.heap(30, d.caller_log);
  r.heap(33, d.disp_security_file);
  r.heap(41, d.node_status_file);
  r.heap(47, d.logoff_file);
  r.stripped(52, session.param);
  // COM1 .. COM8 by their fourth character; NONE (or anything else) is none.
  const char port = session.param.at(3);
  com.port = (port >= '0' && port <= '9') ? port - '0' : 0;
  r.heap(56, d.offhook_command);
  r.flag(57, d.ignore_cts);
  r.flag(61, d.offhook_on_drop);
  r.flag(71, d.accept_all_chars);
  r.flag(78, d.exit_after_call);
  r.flag(81, d.enforce_expiry);
  r.flag(82, d.esc_as_char);
  r.number(89, d.keyboard_timeout);
  r.flag(90, d.network);
  r.heap(91, d.node_id);
  r.number(93, d.node_poll_seconds);
  r.heap(94, d.host_board_name);
  r.raw(96, d.archive_ext);
  for (int i = 0; i < 10; ++i) r.heap(97 + i, d.fkey_texts[i]);
  r.raw(110, d.colour_code);
  r.raw(111, d.colour_intensity);
  r.flag(112, d.event_active);
  r.stripped(113, d.event_time);
  r.number(114, d.event_lead);
  r.flag(116, d.event_slide);
  r.number(119, d.printer_port);

  apply_default_colour();
  closefile();
  com.seven_bit = session.pcb_sys.graphics[0] == '7';
}

void make_work_names() {
  const Text<8> t = text_of_integer(session.user_record.scratch_number);
  scratch_name = path_concat("", t, session.pcb_dat.archive_ext);
  mail_name = scratch_name;
  door_res_name = path_join("", "$DOOR.RES");
  session.capture_name = env_value("CAPFILE");
  if (session.capture_name.empty()) {
    std::string name = "DEBUG";
    if (session.pcb_dat.network) name += session.pcb_dat.node_id.view();
    name += ".OUT";
    session.capture_name = name;
  }
}

void filter_input_char(char& c) {
  if (session.pcb_dat.accept_all_chars) return;
  const auto b = static_cast<unsigned char>(c);
  const bool refused = b <= 7 || (b >= 10 && b <= 12) || (b >= 14 && b <= 26) || b == 30 || (b >= 128 && b <= 168) ||
                       (b >= 224 && b <= 246) || b >= 251;
  if (refused) c = 0;
}

std::int32_t number_of_calls() { return -1; }

std::uint16_t bytes_left_k() {
  const PcbSysRecord& sys = session.pcb_sys;
  const UserRecord& user = session.user_record;
  const std::int32_t allowance = sys.download_k.get();
  const std::int32_t downloaded = allowance == 32767 ? 0 : long_of_mbf_double(user.daily_bytes);
  // 32-bit arithmetic as PCBoard does it: an allowance near the top wraps.
  const auto total =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(allowance + user.extra_download_k.word()) * 1024u -
                                static_cast<std::uint32_t>(downloaded));
  const std::int32_t k = total / 1024;
  if (k < 0) return 0;
  if (k >= 65535) return 65535;
  return static_cast<std::uint16_t>(k);
}

bool expert_mode() { return session.user_record.expert[0] == 'Y'; }

Text<8> date_of_yymmdd(std::string_view d) {
  std::string s(d.substr(0, 6));
  s.resize(6, ' ');
  return s.substr(2, 2) + "-" + s.substr(4, 2) + "-" + s.substr(0, 2);
}

Text<8> today_yymmdd() { return year_text() + month_text() + day_text(); }

Text<8> k_text(const std::uint8_t bytes[8]) { return text_of_long(long_of_mbf_double(bytes) / 1024) + "k"; }
