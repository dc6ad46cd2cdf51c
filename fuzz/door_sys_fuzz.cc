// DOOR.SYS as the door reads it and writes it back for the host: any bytes are
// refused at a line or give a caller the kit can run with; the file written
// back with those values reads as the same caller, and with others reads with
// them, every byte but those of lines 15, 25 and 42 as it came.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "door/drop_file.h"

namespace {

bool text_ok(std::string_view s) {
  for (const unsigned char c : s)
    if (c < 32 || c == 127) return false;
  return true;
}

bool date_ok(std::string_view s) {
  if (s.empty()) return true;
  if (s.size() != 6) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool same(const DropFileCaller& a, const DropFileCaller& b) {
  return a.kind == b.kind && a.comm_type == b.comm_type && a.handle == b.handle && a.baud == b.baud &&
         a.board_name == b.board_name && a.wwiv == b.wwiv && a.user_number == b.user_number && a.name == b.name &&
         a.alias == b.alias && a.security == b.security && a.minutes_left == b.minutes_left &&
         a.graphics == b.graphics && a.node == b.node && a.city == b.city && a.home_phone == b.home_phone &&
         a.data_phone == b.data_phone && a.sysop_name == b.sysop_name && a.comment == b.comment &&
         a.times_on == b.times_on && a.last_date_on == b.last_date_on && a.expiry_date == b.expiry_date &&
         a.page_length == b.page_length && a.expert == b.expert && a.error_corrected == b.error_corrected &&
         a.uploads == b.uploads && a.downloads == b.downloads && a.kb_today == b.kb_today &&
         a.kb_per_day == b.kb_per_day && a.kb_uploaded == b.kb_uploaded && a.kb_downloaded == b.kb_downloaded &&
         a.credit_minutes == b.credit_minutes && a.short_door_sys == b.short_door_sys;
}

// The file as the host must get it back: each line up to a Ctrl-Z split off
// its own LF or CR LF, lines 15, 25 and 42 of the layout replaced (25 only for
// a date), everything else byte for byte.
std::string expected_back(std::string_view original, const DropFileCaller& caller, int security,
                          std::string_view expiry, int credits) {
  std::string expiry_text;
  if (!expiry.empty())
    expiry_text = std::string(expiry.substr(2, 2)) + "/" + std::string(expiry.substr(4, 2)) + "/" +
                  std::string(expiry.substr(0, 2));
  const std::size_t ctrl_z = original.find('\x1a');
  const std::string_view body = original.substr(0, ctrl_z);
  std::string out;
  std::size_t at = 0;
  for (int line = 1; at < body.size(); ++line) {
    const std::size_t lf = body.find('\n', at);
    const std::size_t next = lf == std::string_view::npos ? body.size() : lf + 1;
    std::string_view text = body.substr(at, next - at);
    std::string_view end;
    if (lf != std::string_view::npos) {
      end = text.size() >= 2 && text[text.size() - 2] == '\r' ? "\r\n" : "\n";
      text.remove_suffix(end.size());
    }
    if (line == door_sys_line(caller, 15)) out += std::to_string(security);
    else if (line == door_sys_line(caller, 25) && !expiry_text.empty()) out += expiry_text;
    else if (line == door_sys_line(caller, 42)) out += std::to_string(credits);
    else out += text;
    out += end;
    at = next;
  }
  if (ctrl_z != std::string_view::npos) out += original.substr(ctrl_z);
  return out;
}

// Writes the values back and reads the file again; traps unless the bytes are
// the expected ones and the file still reads.
DropFileCaller written_and_read(std::string_view bytes, const DropFileCaller& caller, int security,
                                const std::string& expiry, int credits) {
  const std::string back = door_sys_written_back(bytes, caller, security, expiry, credits);
  const std::string want = expected_back(bytes, caller, security, expiry, credits);
  if (back != want) {
    std::size_t at = 0;
    while (at < back.size() && at < want.size() && back[at] == want[at]) ++at;
    std::fprintf(stderr, "DOOR.SYS written back: %zu bytes for %zu, first difference at %zu\n", back.size(),
                 want.size(), at);
    __builtin_trap();
  }
  DropFileCaller again;
  DropFileFault fault;
  if (!parse_drop_file(DropFileKind::door_sys, back, again, fault)) {
    std::fprintf(stderr, "DOOR.SYS written back no longer reads: line %d, %s\n", fault.line, fault.what.c_str());
    __builtin_trap();
  }
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto lines = drop_file_lines(bytes);
  const int count = static_cast<int>(lines.size());
  DropFileCaller caller;
  DropFileFault fault;
  if (!parse_drop_file(DropFileKind::door_sys, bytes, caller, fault)) {
    if (fault.line < 1 || fault.line > 52 || fault.line > count + 1 || fault.what.empty()) __builtin_trap();
    return 0;
  }
  if (caller.kind != DropFileKind::door_sys || count < door_sys_line(caller, 20)) __builtin_trap();
  if (caller.security < 0 || caller.security > 255) __builtin_trap();
  if (caller.minutes_left < 0 || caller.minutes_left > 32767) __builtin_trap();
  if (caller.graphics != 'Y' && caller.graphics != 'N' && caller.graphics != '7') __builtin_trap();
  if (caller.node < 0 || caller.node > 65535 || caller.user_number < 1) __builtin_trap();
  if (caller.page_length < 0 || caller.page_length > 255) __builtin_trap();
  if (caller.comm_type != 0 || caller.handle != -1 || caller.wwiv || !caller.board_name.empty()) __builtin_trap();
  if (caller.name.empty()) __builtin_trap();
  for (const auto* text : {&caller.baud, &caller.name, &caller.alias, &caller.city, &caller.home_phone,
                           &caller.data_phone, &caller.sysop_name, &caller.comment})
    if (!text_ok(*text)) __builtin_trap();
  if (!date_ok(caller.last_date_on) || !date_ok(caller.expiry_date)) __builtin_trap();

  // The values read, written back, read as the same caller.
  if (!same(written_and_read(bytes, caller, caller.security, caller.expiry_date, caller.credit_minutes), caller))
    __builtin_trap();

  // Other values read back as written where the file has their lines.
  const int security = 255 - caller.security;
  const std::string expiry = caller.expiry_date.empty() ? "991231" : "";
  const int credits = caller.credit_minutes == -45 ? 45 : -45;
  DropFileCaller want = caller;
  want.security = security;
  if (!expiry.empty() && count >= door_sys_line(caller, 25)) want.expiry_date = expiry;
  if (count >= door_sys_line(caller, 42)) want.credit_minutes = credits;
  if (!same(written_and_read(bytes, caller, security, expiry, credits), want)) __builtin_trap();
  return 0;
}
