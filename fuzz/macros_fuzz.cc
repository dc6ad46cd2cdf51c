// The macro expansion: any text of up to 255 characters, with the caller's
// and the system's values (PCBOARD.SYS and USERS images, the names, the
// parameter macros, PCBOARD.DAT's texts present or not) taken from the input.
// Each input is expanded twice from the same start, once as the door does and
// once by the passes alone (expand_macros_in_turn): the shortcut for lines
// whose names stand apart must leave what the passes leave.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "caller_io/macros.h"
#include "caller_io/output_state.h"
#include "door/pcboard_files.h"
#include "door/session_state.h"
#include "foundation/heap_text.h"
#include "fuzz/fuzz_harness.h"
#include "serial/com_port.h"

namespace {

void maybe_heap(FuzzedDataProvider& in, HeapText& h) {
  if (in.ConsumeBool()) savestr(h, in.ConsumeRandomLengthString(40));
}

// What an expansion leaves that the door reads back.
struct Outcome {
  std::string text;
  std::string colour;
  std::int16_t count = 0;
  int end = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome expand_input(const std::uint8_t* data, std::size_t size, void (*expand)(Text<255>&)) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  const std::string sys = in.ConsumeBytesAsString(pcb_sys_size);
  std::memcpy(session.pcb_sys.bytes(), sys.data(), sys.size());
  session.pcb_sys.display_on.put("-1");
  const std::string user = in.ConsumeBytesAsString(user_record_size);
  std::memcpy(session.user_record.bytes(), user.data(), user.size());
  session.full_name = in.ConsumeRandomLengthString(30);
  session.first_name = in.ConsumeRandomLengthString(20);
  session.system_dir = in.ConsumeRandomLengthString(50);
  session.start_dir = in.ConsumeRandomLengthString(50);
  session.graphics_mode = in.ConsumeBool();
  session.capture_open = false;
  com.port = in.ConsumeIntegral<std::int16_t>();
  session.security_level = in.ConsumeIntegral<std::int16_t>();
  session.mode_letter = in.ConsumeBool() ? '-' : 'K';
  macro_arg2 = in.ConsumeRandomLengthString(128);
  macro_arg3 = in.ConsumeRandomLengthString(128);
  macro_arg4 = in.ConsumeRandomLengthString(128);
  macro_arg5 = in.ConsumeIntegral<std::uint16_t>();
  macro_arg6 = in.ConsumeIntegral<std::uint16_t>();
  macro_arg7 = in.ConsumeIntegral<std::int32_t>();
  for (auto& b : macro_arg8) b = in.ConsumeIntegral<std::uint8_t>();
  maybe_heap(in, session.pcb_dat.sysop_name);
  maybe_heap(in, session.pcb_dat.node_id);
  maybe_heap(in, session.pcb_dat.host_board_name);
  session.pcb_dat.event_time = in.ConsumeRandomLengthString(7);
  colour_params[0] = in.ConsumeRandomLengthString(12);
  make_work_names();
  fuzz::push_keys(in.ConsumeRandomLengthString(40));
  Text<255> text = in.ConsumeRemainingBytesAsString();
  Outcome o;
  o.end = fuzz::run([&text, expand] { expand(text); });
  o.text = text.str();
  o.colour = last_colour.str();
  o.count = line_count;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome door = expand_input(data, size, expand_macros);
  const Outcome passes = expand_input(data, size, expand_macros_in_turn);
  if (!(door == passes)) __builtin_trap();
  return 0;
}
