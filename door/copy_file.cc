/*
 * Copies a file block by block through one DOS memory block, and deletes the target again when a
 * read or write fails.
 */
#include "door/copy_file.h"

#include <string>

#include "door/caller_log.h"
#include "foundation/dos_files.h"
#include "foundation/text.h"

namespace {

// The largest block worth taking, and the smallest worth copying with.
constexpr std::int32_t copy_buffer_most = 32768;
constexpr std::int32_t copy_buffer_least = 512;

}  // namespace

bool copy_file(std::string_view source_name, std::string_view target_name) {
  const Text<64> source = source_name;
  const Text<64> target = target_name;
  const std::int16_t in = dos_open(source, 0);
  if (in == -1) return false;

  // Free memory capped at 32768, so the size fits the 16-bit casts below; with 256 bytes free it
  // falls under 512 and the copy ends before the target is touched.
  std::int32_t size = dos_maxavail();
  if (size > copy_buffer_most) size = copy_buffer_most;
  if (size < copy_buffer_least) {
    dos_close(in);
    log_line("Can't allocate COPY_FILE buffer!", false);
    return false;
  }
  std::uint8_t* buffer = nullptr;
  dos_getmem(buffer, static_cast<std::uint16_t>(size));

  const std::int16_t out = dos_create(target);
  bool whole = out != -1;
  while (whole) {
    const int got = dos_read(in, buffer, static_cast<std::uint16_t>(size));
    if (got < 0) whole = false;
    // A read of 0 is the end of the file and leaves whole true.
    if (got <= 0) break;
    dos_write(out, buffer, static_cast<std::uint16_t>(got));
    if (dos_write_short) whole = false;
  }
  dos_freemem(buffer);
  dos_close(in);
  if (out != -1) dos_close(out);
  if (!whole) {
    log_line("Sorry, no disk space for " + target, true);
    // Only a target this call created is deleted.
    if (out != -1) dos_delete(target);
  }
  return whole;
}
