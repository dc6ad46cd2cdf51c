// TUMBRX.ADJ, the winner's upgrade: any two lines (or anything else) applied
// to the caller's USERS record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/session_state.h"
#include "fuzz/fuzz_harness.h"
#include "game/play_register.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope input = fuzz::begin();
  fuzz::write_file("TUMBRX.ADJ", std::string_view(reinterpret_cast<const char*>(data), size));
  session.user_record.expiry_date.put("000000");
  if (fuzz::run([] { upgrade_winner(); }) != -1) return 0;
  for (char c : session.user_record.expiry_date.view())
    if (c < '0' || c > '9') __builtin_trap();
  return 0;
}
