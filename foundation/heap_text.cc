/*
 * Keeps each text in one allocated block owned by the HeapText pointing to it. Storing and
 * appending both end in savestr, which copies the text, frees the old block and allocates a new
 * one. The heap figure decides only whether a line is written; the text is stored either way.
 */
#include "foundation/heap_text.h"

#include <cstring>
#include <string>

#include "foundation/diag.h"

namespace {

constexpr std::uint32_t host_heap_figure = 640u * 1024u;

bool heap_limited = false;
std::uint32_t heap_limit = 0;
HeapDiagWriter diag_writer = nullptr;

}  // namespace

std::uint32_t heap_max_avail() { return heap_limited ? heap_limit : host_heap_figure; }

void set_heap_max_avail_for_test(std::uint32_t bytes) {
  heap_limited = true;
  heap_limit = bytes;
}

void clear_heap_max_avail_for_test() { heap_limited = false; }

void set_heap_diag_writer_for_test(HeapDiagWriter writer) { diag_writer = writer; }

void free_str(HeapText& ref) {
  delete[] ref.p;
  // Null makes a second release harmless, as delete[] ignores it, and marks the text as missing.
  ref.p = nullptr;
}

void savestr(HeapText& ref, std::string_view text) {
  // Copied before the old one is released: the text may be a view of it.
  const std::string copy(text.substr(0, 255));
  free_str(ref);
  if (heap_max_avail() < copy.size() + 100) {
    const std::string line = "out of heap, savestr: [" + copy + "]";
    if (diag_writer) diag_writer(line);
    else diag_line(line);
  }
  ref.p = new unsigned char[copy.size() + 1];
  ref.p[0] = static_cast<unsigned char>(copy.size());
  if (!copy.empty()) std::memcpy(ref.p + 1, copy.data(), copy.size());
}

void append_savestr(HeapText& ref, std::string_view text) {
  std::string joined(ref.view());
  // Old and new together can reach 255 + 128 = 383 characters; savestr cuts them to 255.
  joined += text.substr(0, 128);
  savestr(ref, joined);
}
