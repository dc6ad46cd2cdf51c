// Code page 437 in the source: screen art is written as readable UTF-8
// literals and turned into the door's code-page-437 bytes at compile time, so
// the source shows ╔═╗ instead of walls of \xC9\xCD\xBB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/cp437_glyphs.h"

// The code-page-437 byte of a Unicode character, or -1 when it has none.
// Below 128 the characters are ASCII.
constexpr int cp437_of_unicode(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  return cp437_high_byte_of(u);
}

// A code-page-437 text made from a UTF-8 literal at compile time.
template <std::size_t N>
struct Cp437Text {
  std::array<char, N> bytes{};
  std::size_t size = 0;

  constexpr std::string_view view() const { return std::string_view(bytes.data(), size); }
  constexpr operator std::string_view() const { return view(); }
};

// cp437<Cap>(...) gives every text of a table the same type.
template <std::size_t Cap = 0, std::size_t N>
consteval Cp437Text<(Cap ? Cap : N)> cp437(const char8_t (&utf8)[N]) {
  Cp437Text<(Cap ? Cap : N)> out;
  std::size_t i = 0;
  while (i + 1 < N) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t u;
    int extra;
    if (c < 0x80) {
      u = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      u = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      u = c & 0x0F;
      extra = 2;
    } else {
      u = c & 0x07;
      extra = 3;
    }
    for (int k = 1; k <= extra; ++k) u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    int b = cp437_of_unicode(u);
    if (b < 0) throw "character without a code-page-437 form";
    out.bytes[out.size++] = static_cast<char>(b);
  }
  return out;
}
