#include "platform/utf8_charset.h"

#include <array>

#include "platform/cp437_glyphs.h"

namespace {

struct Encoded {
  std::uint8_t length;
  std::uint8_t bytes[utf8_encoded_max];
};

constexpr bool is_control(int b) { return b < 0x20 || b == 0x7F; }

// The UTF-8 of all 256 door bytes, made once at compile time, so sending is a
// table look-up per byte.
constexpr std::array<Encoded, 256> encoded = [] {
  std::array<Encoded, 256> table{};
  for (int b = 0; b < 256; ++b) {
    char32_t u = is_control(b) ? static_cast<char32_t>(b) : cp437_glyphs[b];
    Encoded& e = table[b];
    if (u < 0x80) {
      e.length = 1;
      e.bytes[0] = static_cast<std::uint8_t>(u);
    } else if (u < 0x800) {
      e.length = 2;
      e.bytes[0] = static_cast<std::uint8_t>(0xC0 | (u >> 6));
      e.bytes[1] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
    } else {
      e.length = 3;
      e.bytes[0] = static_cast<std::uint8_t>(0xE0 | (u >> 12));
      e.bytes[1] = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
      e.bytes[2] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
    }
  }
  return table;
}();

// The code-page-437 byte of a finished character, or -1. ASCII is itself, the
// controls included; above it only the upper half's glyphs are found. The
// byte 227 (pi) is the kit's "caller lost" key, so a typed pi is dropped
// rather than hanging the caller up.
int byte_of(char32_t u) {
  int b = u < 0x80 ? static_cast<int>(u) : cp437_high_byte_of(u);
  return b == 227 ? -1 : b;
}

constexpr char32_t smallest_of_length[5] = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

std::size_t utf8_of_cp437(std::uint8_t byte, std::uint8_t* out) {
  const Encoded& e = encoded[byte];
  for (std::size_t i = 0; i < e.length; ++i) out[i] = e.bytes[i];
  return e.length;
}

std::size_t cp437_of_utf8(Utf8Decoder& d, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = in[i];
    if (d.missing > 0) {
      if ((b & 0xC0) == 0x80) {
        d.code = (d.code << 6) | (b & 0x3F);
        if (--d.missing > 0) continue;
        bool sound =
            d.code >= smallest_of_length[d.length] && d.code <= 0x10FFFF && !(d.code >= 0xD800 && d.code <= 0xDFFF);
        int c = sound ? byte_of(d.code) : -1;
        if (c >= 0) out[kept++] = static_cast<std::uint8_t>(c);
        continue;
      }
      // The sequence broke off: it is dropped, and this byte starts afresh.
      d.missing = 0;
    }
    if (b < 0x80) {
      out[kept++] = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      d = Utf8Decoder{static_cast<char32_t>(b & 0x1F), 1, 2};
    } else if (b >= 0xE0 && b <= 0xEF) {
      d = Utf8Decoder{static_cast<char32_t>(b & 0x0F), 2, 3};
    } else if (b >= 0xF0 && b <= 0xF4) {
      d = Utf8Decoder{static_cast<char32_t>(b & 0x07), 3, 4};
    }
    // Anything else (a stray continuation byte, C0, C1, F5..FF) is dropped.
  }
  return kept;
}
