// Finding the first of a few rare byte values in a block, eight bytes at a
// time: the display path looks for line ends, "@", "$", ESC and the teletype
// controls in long runs of ordinary text, one word at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_scan {

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

inline std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The high bit of every byte of w equal to value is set. A borrow can also set
// it in bytes above a match, so candidates are confirmed one by one.
constexpr std::uint64_t equal_bytes(std::uint64_t w, unsigned char value) {
  const std::uint64_t x = w ^ (ones * value);
  return (x - ones) & ~x & highs;
}

// The high bit of every byte of w below limit (at most 127) is set, and of
// some others, as above.
constexpr std::uint64_t bytes_below(std::uint64_t w, unsigned char limit) { return (w - ones * limit) & ~w & highs; }

// The position in its word of the first byte flagged (the byte at the lowest
// address), whose flag is then cleared; only while flags is not 0.
inline std::size_t take_first_flag(std::uint64_t& flags) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto at = static_cast<std::size_t>(std::countr_zero(flags)) / 8;
    flags &= flags - 1;
    return at;
  } else {
    const int bit = 63 - std::countl_zero(flags);
    flags &= ~(std::uint64_t{1} << bit);
    return static_cast<std::size_t>(63 - bit) / 8;
  }
}

// The first position below count whose byte passes is(byte), or count.
// candidates(word) must flag every byte of the word that passes; the flags
// only narrow where is() is asked.
template <class Candidates, class Is>
std::size_t find_first(const unsigned char* p, std::size_t count, Candidates candidates, Is is) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t flags = candidates(load_word(p + i));
    while (flags != 0) {
      const std::size_t at = i + take_first_flag(flags);
      if (is(p[at])) return at;
    }
  }
  for (; i < count; ++i)
    if (is(p[i])) return i;
  return count;
}

// Sixteen bytes as one vector, which g++ and clang compare lane by lane with
// the processor's own vector compares (SSE2, NEON): a compare gives all ones
// in every lane that passes and zero elsewhere.
using Block = unsigned char __attribute__((vector_size(16)));

inline Block load_block(const unsigned char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

// As find_first, sixteen bytes at a time while they last: lanes(block) must
// set every lane whose byte passes (a compare of the block, or several joined
// with |). The rest goes eight at a time with candidates(word).
template <class Lanes, class Candidates, class Is>
std::size_t find_first_in_blocks(const unsigned char* p, std::size_t count, Lanes lanes, Candidates candidates, Is is) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 16 <= count; i += 16) {
      const auto set = lanes(load_block(p + i));
      static_assert(sizeof set == 16);
      std::uint64_t halves[2];
      std::memcpy(halves, &set, sizeof halves);
      if ((halves[0] | halves[1]) == 0) continue;
      for (std::size_t h = 0; h < 2; ++h) {
        std::uint64_t flags = halves[h] & highs;
        while (flags != 0) {
          const std::size_t at = i + 8 * h + take_first_flag(flags);
          if (is(p[at])) return at;
        }
      }
    }
  }
  return i + find_first(p + i, count - i, candidates, is);
}

// Calls visit(position) for every position below count whose byte passes
// is(byte), in order, with the same candidates as find_first.
template <class Candidates, class Is, class Visit>
void for_each_match(const unsigned char* p, std::size_t count, Candidates candidates, Is is, Visit visit) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t flags = candidates(load_word(p + i));
    while (flags != 0) {
      const std::size_t at = i + take_first_flag(flags);
      if (is(p[at])) visit(at);
    }
  }
  for (; i < count; ++i)
    if (is(p[i])) visit(i);
}

// The first position i with p[i] == a and p[i + 1] == b, i + 1 below count;
// count when there is none. Both bytes are tested eight positions at a time.
inline std::size_t find_pair(const char* text, std::size_t count, unsigned char a, unsigned char b) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  for (; i + 9 <= count; i += 8) {
    std::uint64_t flags = equal_bytes(load_word(p + i), a) & equal_bytes(load_word(p + i + 1), b);
    while (flags != 0) {
      const std::size_t at = i + take_first_flag(flags);
      if (p[at] == a && p[at + 1] == b) return at;
    }
  }
  for (; i + 1 < count; ++i)
    if (p[i] == a && p[i + 1] == b) return i;
  return count;
}

inline std::size_t find_byte(const char* p, std::size_t count, unsigned char value) {
  return find_first(
      reinterpret_cast<const unsigned char*>(p), count, [value](std::uint64_t w) { return equal_bytes(w, value); },
      [value](unsigned char b) { return b == value; });
}

inline std::size_t find_either(const char* p, std::size_t count, unsigned char a, unsigned char b) {
  return find_first(
      reinterpret_cast<const unsigned char*>(p), count,
      [a, b](std::uint64_t w) { return equal_bytes(w, a) | equal_bytes(w, b); },
      [a, b](unsigned char c) { return c == a || c == b; });
}

}  // namespace byte_scan
