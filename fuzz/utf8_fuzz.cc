// The caller's UTF-8 on its own: any bytes decoded in pieces (sequences cut
// anywhere); and every door byte sent as UTF-8 must decode to itself, but pi
// (227), which the line drops because the kit reads it as the lost caller.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/utf8_charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Utf8Decoder caller;
  Utf8Decoder door;
  while (in.remaining_bytes() > 0) {
    std::vector<std::uint8_t> piece = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(1, 32));
    const std::size_t n = piece.size();
    const std::size_t kept = cp437_of_utf8(caller, piece.data(), n, piece.data());
    if (kept > n) __builtin_trap();
    // The same bytes as door bytes: encoded and decoded again, each comes back.
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = data[(i * 7 + n) % size];
      std::uint8_t wire[utf8_encoded_max];
      const std::size_t length = utf8_of_cp437(b, wire);
      if (length < 1 || length > utf8_encoded_max) __builtin_trap();
      std::uint8_t back[utf8_encoded_max];
      const std::size_t got = cp437_of_utf8(door, wire, length, back);
      if (b == 227 ? got != 0 : (got != 1 || back[0] != b)) {
        std::fprintf(stderr, "door byte %u came back as %zu bytes (%u)\n", b, got, got ? back[0] : 0);
        __builtin_trap();
      }
    }
  }
  return 0;
}
