// The sysop's terminal: any bytes it sends, in pieces, decoded into the PC
// keyboard's bytes, with the Esc time-out falling anywhere between pieces.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/terminal_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::string pending;
  std::string keys;
  while (in.remaining_bytes() > 0) {
    pending += in.ConsumeRandomLengthString(16);
    const std::size_t before = pending.size();
    const bool timed_out = in.ConsumeBool();
    decode_terminal_keys(pending, timed_out, keys);
    if (pending.size() > before) __builtin_trap();
    // Once the time-out has passed nothing may stay waiting.
    if (timed_out) {
      decode_terminal_keys(pending, true, keys);
      if (!pending.empty()) __builtin_trap();
    }
  }
  decode_terminal_keys(pending, true, keys);
  // An extended key is 0 and its scan code: never a 0 at the end alone.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '\0') continue;
    if (i + 1 >= keys.size()) __builtin_trap();
    ++i;
  }
  return 0;
}
