// The line editor: edit_field fed with a stream of local keys (ending the
// stream drops the caller), any field length, echo on or off, with the
// PCBOARD.DAT switches that change it and any text already in the field.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "caller_io/input.h"
#include "caller_io/output_state.h"
#include "door/session_state.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  const int max = in.ConsumeIntegralInRange(-2, 260);
  const bool echo = in.ConsumeBool();
  session.pcb_dat.esc_as_char = in.ConsumeBool();
  session.pcb_dat.accept_all_chars = in.ConsumeBool();
  session.mode_letter = in.ConsumeBool() ? '-' : 'K';
  line_count = in.ConsumeIntegral<std::int16_t>();
  current_line = in.ConsumeRandomLengthString(100);
  const Text<255> saved_line = current_line;
  Text<255> buffer = in.ConsumeRandomLengthString(max < 0 ? 0 : max);
  const std::size_t start_length = buffer.size();
  const std::string keys = in.ConsumeRemainingBytesAsString();
  fuzz::push_keys(keys);
  fuzz::run([&] { edit_field(buffer, max, echo); });
  const bool lost = buffer.size() == 1 && buffer.byte(0) == lost_key;
  if (lost) return 0;
  const std::size_t field = static_cast<std::size_t>(max < 0 ? 0 : (max > 255 ? 255 : max));
  if (start_length <= field && buffer.size() > field) __builtin_trap();
  // With echo off the line shows a dot for every character, never the character.
  if (!echo) {
    if (!current_line.starts_with(saved_line.view())) __builtin_trap();
    for (char c : current_line.view().substr(saved_line.size()))
      if (c != '.') __builtin_trap();
  }
  return 0;
}
