// The READBAS reader on its own: any file read with any sequence of its line
// and field readers, either comment character, and a nested open.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "door/readbas.h"
#include "door/session_state.h"
#include "foundation/heap_text.h"
#include "fuzz/fuzz_harness.h"

namespace {

// A lone Ctrl-Z (26) passes whatever the limit, and a limit below 1 checks nothing: size 0 gives
// the line readers n = -1.
void check_length(const Text<255>& text, int n) {
  const bool ctrl_z = text.size() == 1 && text[0] == 26;
  if (!ctrl_z && n >= 1 && text.size() > static_cast<std::size_t>(n)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  readbas_comment_char = in.ConsumeBool() ? ';' : '#';
  std::uint8_t ops[48];
  // At least one operation is drawn, so ops[0] is set when it is tested after the loop.
  const std::size_t op_count = in.ConsumeIntegralInRange<std::size_t>(1, sizeof ops);
  for (std::size_t i = 0; i < op_count; ++i) ops[i] = in.ConsumeIntegral<std::uint8_t>();
  fuzz::write_file("READ.TXT", in.ConsumeRemainingBytesAsString());
  fuzz::run([&] {
    openfile("READ.TXT");
    if (!open_ok) __builtin_trap();
    HeapText heap;
    for (std::size_t i = 0; i < op_count && !readbas_eof(); ++i) {
      // The low three bits choose the reader, the upper five its size: 0x2A gives n = 5 and case
      // 2, a field of at most 45 characters.
      const int n = ops[i] >> 3;
      Text<255> text;
      std::int16_t number = 0;
      bool flag = false;
      switch (ops[i] & 7) {
        case 0:
          read_raw_line(text, n * 9);
          check_length(text, n * 9 - 1);
          break;
        case 1:
          read_line_text(text, n * 9);
          check_length(text, n * 9 - 1);
          break;
        case 2:
          read_field(text, n * 9);
          // n reaches 31, and 31 * 9 = 279 is more than a Text<255> holds, hence the cap.
          check_length(text, n * 9 > 255 ? 255 : n * 9);
          break;
        case 3:
          read_path_field(text);
          check_length(text, 65);
          break;
        case 4: read_number_field(number); break;
        case 5: read_int_line(number); break;
        case 6:
          read_flag_line(flag);
          read_text_line(heap);
          break;
        case 7: skip_lines(n % 4); break;
      }
    }
    if (ops[0] == 0xFF) openfile("READ.TXT");
    // A run-time failure in a reader skips these two calls; release_leftovers, which run() calls,
    // then does the clearing up.
    free_str(heap);
    closefile();
  });
  return 0;
}
