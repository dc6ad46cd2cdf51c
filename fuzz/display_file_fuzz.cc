// Display files and help files: display_file in its modes 1 (plain), 2
// (log-off screen) and 4 (help file with topics), with the caller's command
// line, paging and the answers at the More and topic prompts all taken from
// the input. The file holds the rest.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "caller_io/display_file.h"
#include "caller_io/output_state.h"
#include "door/session_state.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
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
  return 0;
}
