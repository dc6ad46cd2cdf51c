// Display files and help files: display_file in its modes 1 (plain), 2
// (log-off screen) and 4 (help file with topics), with the caller's command
// line, paging and the answers at the More and topic prompts all taken from
// the input. The file holds the rest. Each input is shown twice from the same
// start, with a line's text and its end joined where nothing comes between
// them and with the steps one by one: the local screen and the output state
// must come out the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "caller_io/display_file.h"
#include "caller_io/output_state.h"
#include "door/session_state.h"
#include "fuzz/fuzz_harness.h"
#include "platform/host_screen.h"

namespace {

// What a display leaves that the sysop sees or the door reads back.
std::string outcome() {
  std::string o;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ScreenCell cell = host_screen_cell(column, row);
      o += static_cast<char>(cell.ch);
      o += static_cast<char>(cell.attr);
    }
  }
  o += std::to_string(host_screen_cursor_column()) + "," + std::to_string(host_screen_cursor_row()) + "," +
       std::to_string(host_screen_attribute()) + "," + std::to_string(host_screen_beep_count()) + "," +
       std::to_string(line_count) + "|" + current_line.str() + "|" + last_colour.str() + "|" +
       session.command_line.str() + "|" + type_ahead.str();
  return o;
}

std::string show_input(const std::uint8_t* data, std::size_t size, bool joined) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  output_state.lines_joined = joined;
  static constexpr std::uint8_t modes[] = {1, 2, 4};
  const std::uint8_t mode = in.PickValueInArray(modes);
  session.user_record.page_length = in.ConsumeIntegralInRange<std::uint8_t>(0, 30);
  session.graphics_mode = in.ConsumeBool();
  session.security_level = in.ConsumeIntegral<std::int16_t>();
  session.mode_letter = in.ConsumeBool() ? '-' : 'K';
  session.command_line = in.ConsumeRandomLengthString(60);
  fuzz::push_keys(in.ConsumeRandomLengthString(200));
  fuzz::write_file("HVKTEST", in.ConsumeRemainingBytesAsString());
  fuzz::run([mode] { display_file("HVKTEST", mode); });
  if (output_cancelled(line_count)) __builtin_trap();
  return outcome();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (show_input(data, size, true) != show_input(data, size, false)) __builtin_trap();
  return 0;
}
