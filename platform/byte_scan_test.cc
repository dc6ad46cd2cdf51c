/*
 * Holds the word and vector searches against plain loops or the standard library's search, which
 * look at the text without any bit tricks. Random blocks are drawn from bytes chosen to raise
 * false flags, then searched from shifted starts and at many lengths, so that matches fall in
 * whole words, across their borders and in the tail. The seeds are fixed, so a failing round comes
 * up again with the same bytes.
 */
#include "platform/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

// The result counts from the start of the part, not of the block, and is count when nothing
// passes, as with the searches it is compared to.
std::size_t first_naive(const std::string& s, std::size_t from, std::size_t count, bool (*is)(unsigned char)) {
  for (std::size_t i = 0; i < count; ++i)
    if (is(static_cast<unsigned char>(s[from + i]))) return i;
  return count;
}

bool is_at_or_dollar(unsigned char b) { return b == '@' || b == '$'; }
// All four lie below 14, so bytes_below(w, 14) flags them; 9, 11 and 12 are flagged too and must
// be turned down by this test.
bool is_teletype(unsigned char b) { return b == 7 || b == 8 || b == 10 || b == 13; }

// Blocks built from the bytes that fool the word tests: the values sought,
// their neighbours (a borrow out of a match flags the byte above it), zero,
// and bytes with the high bit set.
std::string tricky_block(std::mt19937& random, std::size_t size) {
  static const unsigned char pool[] = {'@',  '$',  'A',  '#',  '%',  '?',  0x00, 0x01, 0x07, 0x08, 0x09, 0x0A,
                                       0x0B, 0x0D, 0x0E, 0x0F, 0x20, 0x7F, 0x80, 0xC0, 0xC4, 0xFF, 'x'};
  std::string s(size, 'x');
  for (char& c : s) c = static_cast<char>(pool[random() % sizeof pool]);
  return s;
}

TEST(ByteScan, FindFirst_AgreesWithALookAtEachByte_AtEveryStartAndLength) {
  std::mt19937 random(1992);
  for (int round = 0; round < 200; ++round) {
    const std::string block = tricky_block(random, 48);
    // Starts 0 to 8 shift the part through every offset within an eight-byte word, and the counts
    // begin at 0, the empty part.
    for (std::size_t from = 0; from < 9; ++from) {
      for (std::size_t count = 0; from + count <= block.size(); ++count) {
        const auto* p = reinterpret_cast<const unsigned char*>(block.data() + from);
        const std::size_t either = byte_scan::find_either(block.data() + from, count, '@', '$');
        ASSERT_EQ(either, first_naive(block, from, count, is_at_or_dollar)) << round << " " << from << " " << count;
        const std::size_t control = byte_scan::find_first(
            p, count, [](std::uint64_t w) { return byte_scan::bytes_below(w, 14); }, is_teletype);
        ASSERT_EQ(control, first_naive(block, from, count, is_teletype)) << round << " " << from << " " << count;
        const std::size_t zero = byte_scan::find_byte(block.data() + from, count, 0);
        ASSERT_EQ(zero, first_naive(block, from, count, [](unsigned char b) { return b == 0; }));
        // The vector and the word test must accept the same bytes, since both serve one search: a
        // count of 29 goes as one block of 16, one word of 8 and 5 single bytes.
        const std::size_t by_blocks = byte_scan::find_first_in_blocks(
            p, count, [](byte_scan::Block b) { return (b <= 13) | (b == '@'); },
            [](std::uint64_t w) { return byte_scan::bytes_below(w, 14) | byte_scan::equal_bytes(w, '@'); },
            [](unsigned char b) { return is_teletype(b) || b == '@'; });
        ASSERT_EQ(by_blocks,
                  first_naive(block, from, count, [](unsigned char b) { return is_teletype(b) || b == '@'; }))
            << round << " " << from << " " << count;
      }
    }
  }
}

TEST(ByteScan, FindPair_AgreesWithASearchForTheTwoBytes) {
  std::mt19937 random(1993);
  const char pairs[][2] = {{'@', 'X'}, {'$', '$'}, {'$', 'Y'}, {0x00, 0x01}, {'\x80', '@'}};
  for (int round = 0; round < 300; ++round) {
    const std::string block = tricky_block(random, 30);
    for (const auto& pair : pairs) {
      // The length is given because one pair begins with a zero byte, which would otherwise end
      // the text.
      const std::string needle(pair, 2);
      for (std::size_t from = 0; from < 9; ++from) {
        // The pair search loads a second word one byte further on, so it needs 9 bytes for 8
        // positions: at a count of 16 the first word covers positions 0 to 7 and the rest go
        // singly.
        for (std::size_t count = 0; from + count <= block.size(); ++count) {
          const std::string_view part = std::string_view(block).substr(from, count);
          const std::size_t expected = part.find(needle);
          const std::size_t found = byte_scan::find_pair(part.data(), count, static_cast<unsigned char>(pair[0]),
                                                         static_cast<unsigned char>(pair[1]));
          ASSERT_EQ(found, expected == std::string_view::npos ? count : expected)
              << round << " " << from << " " << count;
        }
      }
    }
  }
}

TEST(ByteScan, ForEachMatch_VisitsEveryMatchInOrder) {
  std::mt19937 random(1994);
  for (int round = 0; round < 200; ++round) {
    const std::string block = tricky_block(random, 1 + random() % 60);
    std::string visited;
    // The comma after each position keeps 1 and 2 apart from 12, so a wrong order, a repeat or a
    // gap changes the text.
    byte_scan::for_each_match(
        reinterpret_cast<const unsigned char*>(block.data()), block.size(),
        [](std::uint64_t w) { return byte_scan::equal_bytes(w, '$') | byte_scan::equal_bytes(w, '@'); },
        is_at_or_dollar, [&](std::size_t at) { visited += std::to_string(at) + ","; });
    std::string expected;
    for (std::size_t i = 0; i < block.size(); ++i)
      if (is_at_or_dollar(static_cast<unsigned char>(block[i]))) expected += std::to_string(i) + ",";
    ASSERT_EQ(visited, expected) << round;
  }
}

TEST(ByteScan, MatchAfterABorrowingByte_IsFoundWhereItStands) {
  // 0x40 then 0x41: the match's borrow flags the byte above it too.
  const std::string s = std::string(5, 'x') + "\x40\x41" + std::string(9, 'x');
  // Under the exclusive or with 0x40 the two bytes become 0 and 1; subtracting 1 from the 0
  // borrows from the 1, which is flagged as well. The lower flag must win here.
  EXPECT_EQ(byte_scan::find_byte(s.data(), s.size(), 0x40), 5u);
  EXPECT_EQ(byte_scan::find_byte(s.data(), s.size(), 0x41), 6u);
  const std::string none(23, 'x');
  EXPECT_EQ(byte_scan::find_either(none.data(), none.size(), '@', '$'), none.size());
}

}  // namespace
