#include "platform/host_memory.h"

#include <map>

namespace {

constexpr std::uint32_t max_paragraphs = 0x10000u - host_memory_first_segment;

// The pool never moves, so a block's address stays good however the size is
// changed; untouched pages of it cost the host nothing.
alignas(16) std::uint8_t pool[max_paragraphs * 16];
std::uint32_t pool_paragraphs = host_memory_default_bytes / 16;

// Allocated blocks: segment to size in paragraphs. A block of 0 paragraphs
// still owns its segment, so it is kept as 1.
std::map<std::uint32_t, std::uint32_t> blocks;

std::uint32_t pool_end() { return host_memory_first_segment + pool_paragraphs; }

// Calls f(start, size) for each free gap below the pool's end, lowest first,
// until f returns true.
template <class F>
void for_each_gap(F f) {
  std::uint32_t at = host_memory_first_segment;
  const std::uint32_t end = pool_end();
  for (const auto& [seg, size] : blocks) {
    if (at >= end) return;
    if (seg > at) {
      std::uint32_t gap_end = seg < end ? seg : end;
      if (f(at, gap_end - at)) return;
    }
    if (seg + size > at) at = seg + size;
  }
  if (at < end) f(at, end - at);
}

}  // namespace

bool host_mem_allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest) {
  const std::uint32_t want = paragraphs == 0 ? 1 : paragraphs;
  std::uint32_t found = 0;
  std::uint32_t biggest = 0;
  for_each_gap([&](std::uint32_t start, std::uint32_t size) {
    if (size > biggest) biggest = size;
    if (size >= want) {
      found = start;
      return true;
    }
    return false;
  });
  if (found == 0) {
    largest = static_cast<std::uint16_t>(biggest > 0xFFFF ? 0xFFFF : biggest);
    return false;
  }
  blocks[found] = want;
  segment = static_cast<std::uint16_t>(found);
  return true;
}

bool host_mem_free(std::uint16_t segment) { return blocks.erase(segment) == 1; }

std::uint8_t* host_mem_address(std::uint16_t segment) {
  if (blocks.find(segment) == blocks.end()) return nullptr;
  return pool + (static_cast<std::uint32_t>(segment) - host_memory_first_segment) * 16;
}

std::uint16_t host_mem_segment_of(const void* address) {
  const std::uint8_t* p = static_cast<const std::uint8_t*>(address);
  if (p < pool || p >= pool + sizeof pool) return 0;
  const std::uint32_t offset = static_cast<std::uint32_t>(p - pool);
  if (offset % 16 != 0) return 0;
  const std::uint32_t seg = host_memory_first_segment + offset / 16;
  return blocks.count(seg) ? static_cast<std::uint16_t>(seg) : 0;
}

std::uint16_t host_mem_largest_free() {
  std::uint32_t biggest = 0;
  for_each_gap([&](std::uint32_t, std::uint32_t size) {
    if (size > biggest) biggest = size;
    return false;
  });
  return static_cast<std::uint16_t>(biggest > 0xFFFF ? 0xFFFF : biggest);
}

void host_memory_set_size(std::uint32_t bytes) {
  std::uint32_t paragraphs = bytes / 16;
  pool_paragraphs = paragraphs > max_paragraphs ? max_paragraphs : paragraphs;
}
