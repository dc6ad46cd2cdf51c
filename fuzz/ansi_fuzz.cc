// The local ANSI interpreter: any bytes written to the local screen, cut into
// pieces at places the input chooses, from any starting attribute.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_harness.h"
#include "platform/host_screen.h"
#include "screen/ansi_interpreter.h"
#include "screen/local_screen.h"

// The interpreter keeps its state between pieces, so an escape sequence may begin in one
// local_write and end in another. A trap makes the fuzzer keep the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  ScreenShape shape;
  shape.rows = in.ConsumeIntegralInRange(screen_min_rows, screen_max_rows);
  shape.video_mode = in.ConsumeBool() ? 7 : 3;
  host_screen_reset(shape);
  console_init();
  const std::uint8_t attribute = in.ConsumeIntegral<std::uint8_t>();
  host_screen_set_attribute(attribute);
  // The interpreter gets the same attribute as the screen, so both start out agreeing.
  ansi_reset(attribute);
  if (in.ConsumeBool()) local_window_caller();
  while (in.remaining_bytes() > 0) {
    // Each call uses up at least one input byte even if the piece comes out empty, so the loop
    // ends.
    const std::string piece = in.ConsumeRandomLengthString(300);
    local_write(piece);
    const ScreenWindow w = host_screen_window();
    const int x = host_screen_cursor_column();
    const int y = host_screen_cursor_row();
    if (x < w.left || x > w.right || y < w.top || y > w.bottom) __builtin_trap();
    if (ansi.stored > 10) __builtin_trap();
  }
  return 0;
}
