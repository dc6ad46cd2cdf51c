// Code page 437 in the source: screen art is written as readable UTF-8
// literals and turned into the door's code-page-437 bytes at compile time, so
// the source shows ╔═╗ instead of walls of \xC9\xCD\xBB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The Unicode character of each code-page-437 byte 128..255.
inline constexpr char32_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The code-page-437 byte of a Unicode character, or -1 when it has none.
// Below 128 the characters are ASCII.
constexpr int cp437_of_unicode(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  for (int i = 0; i < 128; ++i)
    if (cp437_high[i] == u) return 128 + i;
  return -1;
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
    if (c < 0x80) { u = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { u = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { u = c & 0x0F; extra = 2; }
    else { u = c & 0x07; extra = 3; }
    for (int k = 1; k <= extra; ++k) u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    int b = cp437_of_unicode(u);
    if (b < 0) throw "character without a code-page-437 form";
    out.bytes[out.size++] = static_cast<char>(b);
  }
  return out;
}
