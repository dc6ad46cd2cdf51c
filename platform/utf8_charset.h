// The caller's character set on the line (HVKCHARSET=utf8): the door's code
// page 437 turned into UTF-8 on the way out, and the caller's UTF-8 into code
// page 437 on the way in. The line layer alone uses it.
#pragma once

#include <cstddef>
#include <cstdint>

// Every code-page-437 glyph lies in the Basic Multilingual Plane.
constexpr std::size_t utf8_encoded_max = 3;

// Writes the UTF-8 form of one door byte to out and returns its length (1..3).
// Control codes (0..31 and 127) stay the controls they are: BEL rings, ESC
// starts a sequence, CR and LF move the cursor.
std::size_t utf8_of_cp437(std::uint8_t byte, std::uint8_t* out);

// The part of a UTF-8 sequence seen so far, kept between reads.
struct Utf8Decoder {
  char32_t code = 0;
  std::uint8_t missing = 0;  // continuation bytes still to come
  std::uint8_t length = 0;   // bytes of the whole sequence
};

// Turns n bytes from the caller into code page 437 in out and returns the
// count (never more than n; out may be in itself). A character without a
// code-page-437 form, a malformed or overlong sequence and a stray
// continuation byte are dropped; an unfinished sequence waits for its rest.
std::size_t cp437_of_utf8(Utf8Decoder& d, const std::uint8_t* in, std::size_t n, std::uint8_t* out);
