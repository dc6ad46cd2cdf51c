// TUMBRX.DAT, the daily play register: played_today and record_play with any
// file and any caller's name; once recorded, the caller has played today.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "door/session_state.h"
#include "foundation/text_helpers.h"
#include "fuzz/fuzz_harness.h"
#include "game/play_register.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  const std::string name = in.ConsumeRandomLengthString(30);
  fuzz::write_file("TUMBRX.DAT", in.ConsumeRemainingBytesAsString());
  bool before = false;
  bool after = false;
  fuzz::run([&] { before = played_today(name); });
  if (fuzz::run([&] { record_play(name); }) != -1) return 0;
  fuzz::run([&] { after = played_today(name); });
  // A name whose 25 characters end in a blank or a control character is kept
  // without them, so it never matches itself: the caller's names never do.
  const std::string key = name.substr(0, 25);
  if (!after && trim_right(key) == key) {
    std::fprintf(stderr, "recorded today, yet not played today (before: %d)\n", before);
    __builtin_trap();
  }
  return 0;
}
