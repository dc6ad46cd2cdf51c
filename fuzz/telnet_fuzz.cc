// The telnet filter on its own: a client's bytes in pieces (commands cut
// anywhere), the door's bytes encoded, and the replies taken in any room.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/telnet_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  TelnetFilter t;
  telnet_start(t);
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0: {
        std::vector<std::uint8_t> piece = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
        const std::size_t n = piece.size();
        std::vector<std::uint8_t> out(n + 1);
        // In place half the time, as the line layer does.
        std::size_t kept;
        if (in.ConsumeBool()) {
          kept = telnet_receive(t, piece.data(), n, piece.data());
        } else {
          kept = telnet_receive(t, piece.data(), n, out.data());
        }
        if (kept > n) __builtin_trap();
        if (t.reply_count > sizeof t.replies) __builtin_trap();
        break;
      }
      case 1: {
        std::uint8_t out[telnet_encoded_max + 1];
        const std::size_t n = telnet_encode(t, in.ConsumeIntegral<std::uint8_t>(), out);
        if (n < 1 || n > telnet_encoded_max) __builtin_trap();
        break;
      }
      case 2: {
        const std::size_t room = in.ConsumeIntegralInRange<std::size_t>(0, 600);
        std::vector<std::uint8_t> out(room + 1);
        const std::size_t before = t.reply_count;
        const std::size_t n = telnet_take_replies(t, out.data(), room);
        if (n > room || n > before + 1) __builtin_trap();
        break;
      }
    }
  }
  return 0;
}
