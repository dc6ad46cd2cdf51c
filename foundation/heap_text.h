// Heap texts: PCBOARD.DAT's long values, stored in exactly their length plus one
// bytes (a length byte and the characters). A missing one reads as empty; the
// macros tell "missing" from "empty" with exists().
#pragma once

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
