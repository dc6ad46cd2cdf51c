// The serial driver's receive and transmit rings: 3,000 bytes each, with in
// and out indices that run from 1 to 3,000 and wrap from 3,000 to 1, and the
// count of bytes held. Callers disable interrupts around every update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::uint16_t com_queue_size = 3000;

struct ComQueue {
  std::uint8_t bytes[com_queue_size] = {};
  std::uint16_t in_index = 1;
  std::uint16_t out_index = 1;
  std::uint16_t count = 0;
};

inline void queue_clear(ComQueue& q) {
  q.in_index = 1;
  q.out_index = 1;
  q.count = 0;
}

inline std::uint16_t queue_next(std::uint16_t index) {
  return index == com_queue_size ? 1 : static_cast<std::uint16_t>(index + 1);
}

// False, and the byte dropped, when the ring is full.
inline bool queue_put(ComQueue& q, std::uint8_t byte) {
  if (q.count >= com_queue_size) return false;
  q.bytes[q.in_index - 1] = byte;
  q.in_index = queue_next(q.in_index);
  ++q.count;
  return true;
}

// The oldest byte; only when count > 0.
inline std::uint8_t queue_take(ComQueue& q) {
  std::uint8_t byte = q.bytes[q.out_index - 1];
  q.out_index = queue_next(q.out_index);
  --q.count;
  return byte;
}

// Stores as many of the bytes as there is room for, in order, with the wrap
// from 3,000 to 1; the rest are dropped, as queue_put drops them. Returns the
// count stored.
inline std::size_t queue_put_block(ComQueue& q, const std::uint8_t* bytes, std::size_t n) {
  std::size_t room = com_queue_size - q.count;
  if (n > room) n = room;
  if (n == 0) return 0;
  std::size_t first = com_queue_size - (q.in_index - 1);
  if (first > n) first = n;
  std::memcpy(q.bytes + (q.in_index - 1), bytes, first);
  if (n > first) std::memcpy(q.bytes, bytes + first, n - first);
  std::size_t in = q.in_index - 1 + n;
  if (in >= com_queue_size) in -= com_queue_size;
  q.in_index = static_cast<std::uint16_t>(in + 1);
  q.count = static_cast<std::uint16_t>(q.count + n);
  return n;
}

// The oldest bytes that lie one after another in the ring: up to the wrap or
// the newest byte. Their count is the return value.
inline std::size_t queue_run(const ComQueue& q, const std::uint8_t*& run) {
  run = q.bytes + (q.out_index - 1);
  std::size_t to_wrap = com_queue_size - (q.out_index - 1);
  return q.count < to_wrap ? q.count : to_wrap;
}

// Forgets the n oldest bytes (n no more than the count), as n queue_take do.
inline void queue_skip(ComQueue& q, std::size_t n) {
  std::size_t out = q.out_index - 1 + n;
  if (out >= com_queue_size) out -= com_queue_size;
  q.out_index = static_cast<std::uint16_t>(out + 1);
  q.count = static_cast<std::uint16_t>(q.count - n);
}

// The indices of an empty ring as n bytes put and at once taken leave them
// (n no more than the ring holds): a text that went straight to the UART moves
// the ring on as one that passed through it.
inline void queue_pass(ComQueue& q, std::size_t n) {
  std::size_t in = q.in_index - 1 + n;
  if (in >= com_queue_size) in -= com_queue_size;
  q.in_index = static_cast<std::uint16_t>(in + 1);
  q.out_index = q.in_index;
}
