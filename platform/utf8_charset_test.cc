/*
 * Checks both directions of the conversion between code page 437 and UTF-8 with tables of cases,
 * then sends the upper half of the code page out and back. The two helpers stand in for the line:
 * one encodes byte by byte, the other feeds a list of reads through a single decoder, so a
 * sequence may be split between reads.
 */
#include "platform/utf8_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string to_utf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    std::uint8_t buf[utf8_encoded_max];
    // The buffer gets no terminating zero, so the returned length alone says how much of it to
    // append.
    std::size_t n = utf8_of_cp437(static_cast<std::uint8_t>(c), buf);
    out.append(reinterpret_cast<char*>(buf), n);
  }
  return out;
}

std::string from_utf8(const std::vector<std::string>& reads) {
  // One decoder lasts for all the reads: for "\xE2", "\x95", "\x94!" the first two give nothing
  // and the third gives C9h and "!".
  Utf8Decoder d;
  std::string out;
  for (const std::string& piece : reads) {
    std::string buf = piece;  // converted in place, as the line does
    auto* p = reinterpret_cast<std::uint8_t*>(buf.data());
    // Input and output may share the buffer because each input byte yields at most one output
    // byte, so writing never passes reading.
    std::size_t n = cp437_of_utf8(d, p, buf.size(), p);
    EXPECT_LE(n, piece.size());
    out.append(buf.data(), n);
  }
  return out;
}

}  // namespace

TEST(Utf8Charset, DoorBytes_BecomeTheirGlyphsAndControlsStayControls) {
  struct Case {
    const char* what;
    std::string cp437;
    std::string utf8;
  };
  // Byte 82h is U+00E9, which needs two bytes: C0h | 3 = C3h, then 80h | 29h = A9h.
  const Case cases[] = {
      {"ASCII", "Vault 42", "Vault 42"},
      {"double box corner", "\xC9", "\xE2\x95\x94"},                                     // ╔
      {"box line", "\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},              // ╔═╗
      {"single box and shade", "\xDA\xB0\xDB", "\xE2\x94\x8C\xE2\x96\x91\xE2\x96\x88"},  // ┌░█
      {"accented letter", "caf\x82", "caf\xC3\xA9"},                                     // é
      {"the last byte", "\xFF", "\xC2\xA0"},                                             // no-break space
      {"house glyph at 127 is DEL, a control", "\x7F", "\x7F"},
      {"BEL BS LF CR ESC FF stay controls", "\x07\x08\n\r\x1B[0m\x0C", "\x07\x08\n\r\x1B[0m\x0C"},
      {"every control below space stays itself", std::string("\x01\x02\x18\x1A\x1F", 5),
       std::string("\x01\x02\x18\x1A\x1F", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(to_utf8(c.cp437), c.utf8);
  }
}

TEST(Utf8Charset, CallersUtf8_BecomesCp437OrIsDropped) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::string cp437;
  };
  // Some literals are split because a hex escape would take a following "b" as another digit. The
  // overlong E0 81 81 decodes to 41h, below the 800h that three bytes must reach, so it is
  // dropped.
  const Case cases[] = {
      {"ASCII and controls", {"ab\r\x1B\x08"}, "ab\r\x1B\x08"},
      {"é", {"caf\xC3\xA9"}, "caf\x82"},
      {"box characters", {"\xE2\x95\x94\xE2\x94\x80"}, "\xC9\xC4"},
      {"no-break space is 0xFF", {"\xC2\xA0"}, "\xFF"},
      {"euro sign has no form: dropped",
       {"a\xE2\x82\xAC"
        "b"},
       "ab"},
      {"emoji has no form: dropped",
       {"a\xF0\x9F\x98\x80"
        "b"},
       "ab"},
      {"smiling face is not typed as ^A", {"\xE2\x98\xBA"}, ""},
      {"sequence split across reads waits for its rest", {"\xE2", "\x95", "\x94!"}, "\xC9!"},
      {"two-byte sequence split", {"x\xC3", "\xA9"}, "x\x82"},
      {"broken-off sequence dropped, next byte kept", {"\xE2\x95Z"}, "Z"},
      {"broken-off sequence before a new one", {"\xC3\xE2\x95\x94"}, "\xC9"},
      {"stray continuation byte dropped",
       {"a\x94"
        "b"},
       "ab"},
      {"overlong form of A dropped",
       {"\xC1\x81"
        "B"},
       "B"},
      {"overlong three-byte form dropped",
       {"\xE0\x81\x81"
        "C"},
       "C"},
      {"surrogate dropped",
       {"\xED\xA0\x80"
        "D"},
       "D"},
      {"Latin-1 bytes from a misconfigured terminal dropped", {"caf\xE9!"}, "caf!"},
      {"bytes that never start a sequence dropped",
       {"\xFE\xFF"
        "E"},
       "E"},
      {"pi would read as the lost-caller key: dropped",
       {"a\xCF\x80"
        "b"},
       "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(from_utf8(c.reads), c.cp437);
  }
}

// The round trip would fail if two bytes of the upper half shared a glyph, since the way back can
// give only one of them.
TEST(Utf8Charset, EveryGlyphOfTheUpperHalf_ComesBackAsItsByte) {
  for (int b = 128; b < 256; ++b) {
    if (b == 227) continue;  // pi: see the case above
    SCOPED_TRACE(b);
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(from_utf8({to_utf8(one)}), one);
  }
}
