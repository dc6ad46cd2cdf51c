// DOOR32.SYS as the door reads it: any bytes are either refused at a line the
// file has (or the first one it lacks) or give a caller the kit can run with.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/drop_file.h"

namespace {

bool text_ok(std::string_view s) {
  for (const unsigned char c : s)
    if (c < 32 || c == 127) return false;
  return true;
}

bool trimmed(std::string_view s) {
  return s.empty() || (s.front() != ' ' && s.front() != '\t' && s.back() != ' ' && s.back() != '\t');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int lines = static_cast<int>(drop_file_lines(bytes).size());
  DropFileCaller caller;
  DropFileFault fault;
  if (!parse_drop_file(DropFileKind::door32, bytes, caller, fault)) {
    if (fault.line < 1 || fault.line > 11 || fault.line > lines + 1 || fault.what.empty()) __builtin_trap();
    return 0;
  }
  if (lines < 11 || caller.kind != DropFileKind::door32) __builtin_trap();
  if (caller.security < 0 || caller.security > 255) __builtin_trap();
  if (caller.minutes_left < 0 || caller.minutes_left > 32767) __builtin_trap();
  if (caller.graphics != 'Y' && caller.graphics != 'N') __builtin_trap();
  if (caller.node < 0 || caller.node > 65535 || caller.handle < -1 || caller.user_number < 1) __builtin_trap();
  if (caller.name.empty() || !trimmed(caller.name) || !trimmed(caller.alias)) __builtin_trap();
  for (const auto* text : {&caller.baud, &caller.board_name, &caller.name, &caller.alias})
    if (!text_ok(*text)) __builtin_trap();
  if (caller.wwiv != (std::string_view(caller.board_name).substr(0, 4) == "WWIV")) __builtin_trap();
  // What only a DOOR.SYS gives stays as it was.
  const DropFileCaller none;
  if (caller.city != none.city || caller.sysop_name != none.sysop_name || caller.comment != none.comment ||
      caller.expiry_date != none.expiry_date || caller.credit_minutes != none.credit_minutes ||
      caller.kb_per_day != none.kb_per_day || caller.short_door_sys)
    __builtin_trap();
  return 0;
}
