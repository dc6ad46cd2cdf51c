// Heap texts: PCBOARD.DAT's long values, stored in exactly their length plus one
// bytes (a length byte and the characters). A missing one reads as empty; the
// macros tell "missing" from "empty" with exists().
#pragma once

#include <cstdint>
#include <string_view>

struct HeapText {
  unsigned char* p = nullptr;

  bool exists() const { return p != nullptr; }
  std::string_view view() const {
    return p ? std::string_view(reinterpret_cast<const char*>(p + 1), p[0]) : std::string_view();
  }
};

// Releases the old heap text and stores a copy of the text (at most 255 bytes);
// writes "out of heap, savestr: [" text "]" to diag_out when the heap's largest
// free block is smaller than the length plus 100 bytes.
void savestr(HeapText& ref, std::string_view text);
// Releases the heap text, if any; leaves no reference.
void free_str(HeapText& ref);
// Stores the old heap text followed by the text (at most 128) as the new one.
void append_savestr(HeapText& ref, std::string_view text);

// The largest free block of the program's heap, in bytes. The host's heap has
// no such limit, so this is a fixed 640 KiB unless a test has set a figure.
std::uint32_t heap_max_avail();

// Test hooks: the figure heap_max_avail reports, and its return to the default.
void set_heap_max_avail_for_test(std::uint32_t bytes);
void clear_heap_max_avail_for_test();
// Test hook: where the out-of-heap line goes; nullptr puts it back to diag_line.
using HeapDiagWriter = void (*)(std::string_view line);
void set_heap_diag_writer_for_test(HeapDiagWriter writer);
