// DOS memory blocks: a fixed pool that stands for conventional memory, handed
// out in paragraphs of 16 bytes, first fit, as DOS's allocate and free calls do.
// The kit's large buffers come from here, never from the program's heap.
#pragma once

#include <cstdint>

constexpr std::uint32_t host_memory_default_bytes = 512 * 1024;
// The pool's first paragraph; no block ever has segment 0.
constexpr std::uint16_t host_memory_first_segment = 0x1000;

// DOS allocate (48h): true and the block's segment, or false and the largest
// free block in paragraphs (DOS error 8, insufficient memory).
bool host_mem_allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest);
// DOS free (49h): false (DOS error 9) when the segment begins no allocated block.
bool host_mem_free(std::uint16_t segment);
// The first byte of the block at the segment, or nullptr when none begins there.
std::uint8_t* host_mem_address(std::uint16_t segment);
// The segment of the block that begins at the address, 0 when none does.
std::uint16_t host_mem_segment_of(const void* address);
// The largest free block in paragraphs.
std::uint16_t host_mem_largest_free();

// Tests: shrinks (or grows back) the pool to the given bytes, rounded down to
// paragraphs, at most 960 KiB. Blocks already handed out stay valid; the space
// above the new size is simply no longer offered.
void host_memory_set_size(std::uint32_t bytes);
