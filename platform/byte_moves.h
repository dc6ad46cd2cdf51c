// Short byte moves for the kit's bounded texts and the host line's output
// buffer: a few bytes in registers, longer moves through the C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace text_bytes {

// Moves of up to 16 bytes, the most that texts of one or a few characters
// and short runs need, as two loads and two stores that may overlap; every
// byte is loaded before any is stored, so the ranges may overlap too.
inline void move_short(void* to, const void* from, std::size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  auto pair = [d, s, n](auto word) {
    decltype(word) first, last;
    std::memcpy(&first, s, sizeof word);
    std::memcpy(&last, s + n - sizeof word, sizeof word);
    std::memcpy(d, &first, sizeof word);
    std::memcpy(d + n - sizeof word, &last, sizeof word);
  };
  if (n >= 8) {
    pair(std::uint64_t{});
  } else if (n >= 4) {
    pair(std::uint32_t{});
  } else if (n >= 2) {
    pair(std::uint16_t{});
  } else if (n == 1) {
    *d = *s;
  }
}

// Moves n bytes (the ranges may overlap): a few bytes in registers, longer
// moves through the C library. Out of line: inline, where the compiler knows a
// text's bound, it would expand a longer move as a string instruction whose
// start alone costs more than the library's move of a whole line.
[[gnu::noinline]] inline void move(char* to, const char* from, std::size_t n) {
  if (n <= 16) {
    move_short(to, from, n);
  } else {
    std::memmove(to, from, n);
  }
}

}  // namespace text_bytes
