// The run on a host's drop file. Everything the rest of the kit reads about
// the caller and the board is put where PCBoard's files would have put it
// (the PCBOARD.SYS image, the user record, PcbDatConfig), so time accounting,
// macros, status lines and the game's gates work on the host's values as they
// stand.
#include "door/drop_file_run.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "caller_io/macros.h"
#include "door/caller_log.h"
#include "door/pcboard_files.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "platform/host_line.h"
#include "serial/com_port.h"

DropFileRun drop_run;

namespace {

// The port a drop-file caller is on: HVKCOM1 names its stream.
constexpr int drop_port = 1;
// No host writes a drop file of more than a few hundred bytes; anything past
// this is not one.
constexpr std::uint16_t drop_file_limit = 16384;
constexpr const char* default_colour_code = "37;40";
constexpr const char* default_colour_intensity = "0";
// The system directory and "\\PCBOARD.SYS" (or a drop file's name and the
// scratch file beside it) in the kit's names: longer ones get a drive letter.
constexpr std::size_t longest_system_dir = 38;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A host path keeps its own separator: /srv/bbs/node1/DOOR32.SYS.
std::string joined(std::string_view dir, std::string_view name) {
  std::string s(dir);
  const bool host_path = s.find('/') != std::string::npos && s.find('\\') == std::string::npos;
  if (!s.empty() && !is_separator(s.back())) s += host_path ? '/' : '\\';
  return s + std::string(name);
}

std::string_view last_component(std::string_view path) {
  const std::size_t at = path.find_last_of("\\/");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The whole file, or false when it cannot be opened (it is then reported by
// the caller of this, or, before the console exists, not at all).
bool read_whole(const std::string& path, std::string& bytes) {
  const std::int16_t handle = dos_open(path, 0);
  if (handle == -1) return false;
  bytes.clear();
  char block[2048];
  for (;;) {
    const int got = dos_read(handle, block, sizeof block);
    if (got <= 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
    if (bytes.size() >= drop_file_limit) break;
  }
  dos_close(handle);
  return true;
}

std::string first_word(std::string_view name) {
  const std::size_t space = name.find(' ');
  return std::string(name.substr(0, space));
}

// A baud rate as hosts write it; anything else (a word such as "Local" would
// make the kit take the caller for a local login) becomes a modem speed.
std::string speed_of(const std::string& baud) {
  if (baud.empty()) return "38400";
  for (char c : baud)
    if (c < '0' || c > '9') return "38400";
  return baud;
}

Text<8> today() { return today_yymmdd(); }

// A host's kilobytes as the record's byte count; past a long, the largest.
void put_kilobytes(std::int32_t kb, std::uint8_t bytes[8]) {
  mbf_double_of_long(static_cast<std::int32_t>(std::min<std::int64_t>(kb * 1024LL, INT32_MAX)), bytes);
}

void fill_pcboard_sys(const DropFileCaller& c) {
  PcbSysRecord& sys = session.pcb_sys;
  sys.main_count = pcb_sys_size;
  sys.extension_count = 0;
  sys.display_on.put("-1");
  sys.printer_on.put(" 0");
  sys.page_bell_on.put(" 0");
  sys.caller_alarm_on.put(" 0");
  sys.sysop_flag.put(" ");
  sys.error_corrected.put(c.error_corrected ? "-1" : " 0");
  sys.graphics.put(std::string_view(&c.graphics, 1));
  const std::string speed = speed_of(c.baud);
  sys.dte_speed.put(speed);
  sys.connect_speed_field.put(speed);
  sys.user_number = c.user_number;
  sys.first_name_field.put(first_word(c.name));
  sys.logon_minute = minutes_since_midnight();
  sys.day_adjust = 0;
  sys.logon_time.put(time_text().view());
  sys.time_allowed = c.minutes_left;
  sys.download_k = c.kb_per_day < 0 || c.kb_per_day > 32767 ? 32767 : static_cast<int>(c.kb_per_day);
  sys.conference_add = 0;
  sys.credit_minutes = 0;
  sys.language_field.put("");
  sys.full_name_field.put(c.name);
  sys.minutes_left_field = c.minutes_left;
  sys.last_conference = 0;
}

[[noreturn]] void drop_file_fault(const DropFileFault& fault) {
  macro_arg2 = fault.what;
  macro_arg3 = drop_run.shown_path;
  macro_arg5 = static_cast<std::uint16_t>(fault.line);
  error("Drop file line $5W$, $2$: $3$");
}

void put_default_board(const DropFileCaller& c) {
  PcbDatConfig& d = session.pcb_dat;
  savestr(d.sysop_name, c.sysop_name.empty() ? drop_default_sysop : c.sysop_name);
  savestr(d.caller_log, drop_default_caller_log);
  savestr(d.host_board_name, c.board_name);
  d.keyboard_timeout = drop_default_keyboard_timeout;
  d.network = true;
  d.colour_code = default_colour_code;
  d.colour_intensity = default_colour_intensity;
  apply_default_colour();
}

// One line of TUMBRX.UPG: MM-DD-YY HH:MM node N NAME: change.
std::string host_change_line(const std::string& change) {
  return date_text().str() + " " + time_text().str() + " node " + std::to_string(drop_run.caller.node) + " " +
         session.full_name.str() + ": " + change;
}

std::string expiry_text(std::string_view yymmdd) {
  if (yymmdd.size() != 6 || yymmdd[0] == ' ' || yymmdd == "000000") return "none";
  return date_of_yymmdd(yymmdd).str();
}

// The changes made to the caller's record during the call that the host will
// not read back by itself.
std::vector<std::string> record_changes() {
  const UserRecord& now = session.user_record;
  const UserRecord& then = drop_run.start_record;
  std::vector<std::string> changes;
  if (now.security != then.security)
    changes.push_back("security level " + std::to_string(then.security) + " -> " + std::to_string(now.security));
  if (now.expiry_date.view() != then.expiry_date.view())
    changes.push_back("expiry date " + expiry_text(then.expiry_date.view()) + " -> " +
                      expiry_text(now.expiry_date.view()));
  const int credit = session.pcb_sys.credit_minutes.get();
  if (credit != 0) changes.push_back("minutes credited " + std::string(credit > 0 ? "+" : "") + std::to_string(credit));
  return changes;
}

void append_host_changes(const std::vector<std::string>& changes) {
  TextFile file;
  assign_text_file(file, host_changes_file);
  const bool open = text_open_append_guarded(file) == 0;
  for (const std::string& change : changes) {
    if (open) text_write_line(file, host_change_line(change));
    log_line("To apply on the host: " + change, false);
  }
  if (open) text_close(file);
  else log_line("Can't write " + std::string(host_changes_file) + "!", false);
}

// The DOOR.SYS lines that hosts read back, through a scratch file replaced
// over it, so the host finds the old file or the new one whole.
void rewrite_door_sys() {
  const UserRecord& user = session.user_record;
  std::string expiry(user.expiry_date.view());
  if (expiry == "000000" || expiry[0] == ' ') expiry.clear();
  const std::string bytes =
      door_sys_written_back(drop_run.bytes, drop_run.caller, user.security, expiry,
                            drop_run.caller.credit_minutes + session.pcb_sys.credit_minutes.get());
  const Text<64> scratch = dos_scratch_name(drop_run.path);
  const std::int16_t handle = dos_create(scratch.view());
  if (handle == -1) {
    log_line("Can't write back the drop file!", false);
    return;
  }
  dos_write(handle, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  const bool whole = !dos_write_short;
  dos_commit(handle);
  dos_close(handle);
  if (!whole || !dos_replace(scratch.view(), drop_run.path)) {
    dos_delete(scratch.view());
    log_line("Can't write back the drop file!", false);
  }
}

}  // namespace

HostFiles locate_host_files(std::string_view system_dir, bool local) {
  HostFiles files;
  files.system_dir = std::string(system_dir);
  // A drop file named by its path, or a directory that may hold one.
  std::string dir(system_dir);
  std::string name;
  DropFileKind named{};
  const bool file_named = drop_file_kind_of_name(last_component(system_dir), named);
  if (file_named) {
    name = std::string(last_component(system_dir));
    dir = std::string(system_dir.substr(0, system_dir.size() - name.size()));
    while (dir.size() > 1 && is_separator(dir.back())) dir.pop_back();
  }
  if (system_dir.size() > longest_system_dir && !dir.empty()) {
    if (const char letter = dos_subst_drive(dir)) dir = std::string(1, letter) + ":";
  }
  if (!file_named) files.system_dir = dir;

  const auto take = [&](std::string_view file, DropFileKind kind) {
    files.drop = true;
    files.kind = kind;
    files.drop_path = dir.empty() ? std::string(file) : joined(dir, file);
    files.shown_path = file_named ? std::string(system_dir) : joined(system_dir, file);
    return files;
  };
  if (file_named) {
    if (dos_exists(dir.empty() ? name : joined(dir, name))) return take(name, named);
    files.system_dir = std::string(system_dir);
    return files;
  }
  if (dos_exists(joined(dir, "PCBOARD.SYS"))) return files;
  if (local && dos_exists(joined(dir, "PCBOARD.DAT"))) return files;
  if (dos_exists(joined(dir, "DOOR32.SYS"))) return take("DOOR32.SYS", DropFileKind::door32);
  if (dos_exists(joined(dir, "DOOR.SYS"))) return take("DOOR.SYS", DropFileKind::door_sys);
  return files;
}

void announce_drop_file_line(std::string_view system_dir) {
  const HostFiles files = locate_host_files(system_dir, false);
  if (!files.drop) return;
  std::string bytes;
  DropFileCaller caller;
  DropFileFault fault;
  int named = -1;
  if (files.kind == DropFileKind::door32 && read_whole(files.drop_path, bytes) &&
      parse_drop_file(files.kind, bytes, caller, fault))
    named = caller.handle;
  line_set_handoff(drop_port, named);
}

void drop_file_take_caller(bool local) {
  if (!read_whole(drop_run.path, drop_run.bytes)) {
    set_current_name(drop_run.path);
    cant_open(9990);
  }
  DropFileFault fault;
  if (!parse_drop_file(drop_run.caller.kind, drop_run.bytes, drop_run.caller, fault)) drop_file_fault(fault);
  // The sysop's setting says the caller is on the descriptor the file names.
  if (!local && line_takes_named_descriptor(drop_port) &&
      (drop_run.caller.kind != DropFileKind::door32 || !host_descriptor_open(drop_run.caller.handle)))
    drop_file_fault(
        DropFileFault{drop_run.caller.kind == DropFileKind::door32 ? 2 : 1, "no open descriptor for HVKCOM1"});
  line_set_handoff(drop_port, drop_run.caller.handle);
  if (local) return;
  const DropFileCaller& c = drop_run.caller;
  fill_pcboard_sys(c);
  session.local_mode = false;
  session.connect_speed = speed_of(c.baud);
  session.graphics_mode = c.graphics == 'Y';
  session.first_name = trim_right(session.pcb_sys.first_name_field.view());
  session.language.clear();
}

void drop_file_read_board() {
  const DropFileCaller& c = drop_run.caller;
  PcbDatConfig& d = session.pcb_dat;
  // A sysop may keep PCBoard's settings file in the door's directory; its
  // USERS file and port are PCBoard's, not this host's.
  if (dos_exists("PCBOARD.DAT")) {
    read_pcboard_dat_file("PCBOARD.DAT");
    if (d.host_board_name.view().empty()) savestr(d.host_board_name, c.board_name);
  } else {
    put_default_board(c);
  }
  savestr(d.node_id, std::to_string(c.node));
  if (d.network) append_savestr(d.caller_log, d.node_id.view());
  com.port = drop_port;
  com.seven_bit = session.pcb_sys.graphics[0] == '7';
}

void drop_file_make_user() {
  const DropFileCaller& c = drop_run.caller;
  UserRecord& u = session.user_record;
  std::memset(u.bytes(), 0, user_record_size);
  Field<25> name;
  name.put(c.name);
  std::memcpy(u.unnamed0, name.c, sizeof u.unnamed0);
  u.city.put(c.city);
  // A host's password never enters the door.
  u.password.put("");
  u.data_phone.put(c.data_phone);
  u.home_phone.put(c.home_phone);
  u.last_date_on.put(c.last_date_on.empty() ? today().view() : std::string_view(c.last_date_on));
  u.last_time_on.put(session.pcb_sys.logon_time.view());
  u.expert.put(c.expert ? "Y" : "N");
  u.security = static_cast<std::uint8_t>(c.security);
  u.times_on = c.times_on;
  u.page_length = static_cast<std::uint8_t>(c.page_length == 0 ? 23 : c.page_length);
  u.uploads = c.uploads;
  u.downloads = c.downloads;
  put_kilobytes(c.kb_today, u.daily_bytes);
  u.comment1.put(c.comment);
  u.comment2.put("");
  u.minutes_today = 0;
  u.expiry_date.put(c.expiry_date.empty() ? "000000" : std::string_view(c.expiry_date));
  // The host has applied any expiry already.
  u.expired_security = u.security;
  put_kilobytes(c.kb_downloaded, u.total_down_bytes);
  put_kilobytes(c.kb_uploaded, u.total_up_bytes);
  u.scratch_number = static_cast<std::uint8_t>(c.node & 0xFF);
  drop_run.start_record = u;
  take_security_level();
  if (!session.local_run) session.full_name = trim_right(session.pcb_sys.full_name_field.view());
}

void drop_file_write_back() {
  session.conference = 0;
  const std::vector<std::string> changes = record_changes();
  if (changes.empty()) return;
  append_host_changes(changes);
  if (drop_run.caller.kind == DropFileKind::door_sys && !session.local_run) rewrite_door_sys();
}

void reset_drop_file_run() { drop_run = DropFileRun{}; }

void mbf_double_of_long(std::int32_t value, std::uint8_t bytes[8]) {
  std::memset(bytes, 0, 8);
  if (value == 0) return;
  const bool negative = value < 0;
  std::uint64_t v =
      negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value)) : static_cast<std::uint64_t>(value);
  int length = 0;
  while ((v >> length) != 0) ++length;
  // The value is 0.1m x 2^(exponent - 128) with the leading 1 of m hidden
  // under the sign bit.
  const std::uint64_t m = v << (56 - length);
  for (int i = 0; i < 7; ++i) bytes[i] = static_cast<std::uint8_t>(m >> (8 * i));
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x7F) | (negative ? 0x80 : 0));
  bytes[7] = static_cast<std::uint8_t>(128 + length);
}
