// The serial driver's receive and transmit rings: 3,000 bytes each, with in
// and out indices that run from 1 to 3,000 and wrap from 3,000 to 1, and the
// count of bytes held. Callers disable interrupts around every update.
#pragma once

#include <cstdint>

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
