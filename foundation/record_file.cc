#include "foundation/record_file.h"

#include <cstring>

#include "foundation/dos_files.h"

namespace {

// The highest offset a DOS seek can name; records beyond it cannot be reached.
constexpr std::uint64_t last_offset = 0x7FFFFFFF;

// Puts the file at a record. The product is taken in 64 bits, so no record
// number wraps onto another; a record beyond the last offset is a failure.
bool seek_record(RecordFile& file, std::uint32_t record) {
  const std::uint64_t offset = static_cast<std::uint64_t>(record) * file.record_size;
  if (offset > last_offset) {
    file.failed = true;
    return false;
  }
  dos_call(dos_op_rseek, host_seek(file.handle, static_cast<std::int32_t>(offset), 0));
  if (dos_regs.carry) file.failed = true;
  return !dos_regs.carry;
}

// Reads a buffer's worth from the window's first record. The file is put
// there first: a previous fill that ended in a partial record left the file
// position inside it, and records another node appended since must line up.
// A read that fails leaves the window empty, as the end of the file would;
// failed tells the two apart.
void fill(RecordFile& file) {
  file.count = 0;
  if (!seek_record(file, file.base)) return;
  const int got = dos_read(file.handle, file.buffer, file.buffer_size);
  if (got < 0) file.failed = true;
  file.count = static_cast<std::uint16_t>(got < 0 ? 0 : got / file.record_size);
}

// The buffer and the window of a file just opened under handle.
void start(RecordFile& file, std::int16_t handle, std::uint16_t buffer_records, std::uint16_t record_size) {
  file.handle = handle;
  if (record_size == 0) record_size = 1;
  if (buffer_records == 0) buffer_records = 1;
  const std::uint16_t fits = recfile_max_buffer / record_size;
  file.record_size = record_size;
  file.buffer_records = buffer_records < fits ? buffer_records : fits;
  file.buffer_size = static_cast<std::uint16_t>(file.buffer_records * record_size);
  file.base = 0;
  file.next = 0;
  file.count = 0;
  file.dirty = false;
  file.backward = true;
  file.guarded = false;
  file.failed = false;
  recfile_error = file.handle == -1;
  if (file.handle != -1) dos_getmem(file.buffer, file.buffer_size);
}

}  // namespace

bool recfile_create(std::string_view name) {
  const std::int16_t handle = dos_create(name);
  if (handle == -1) return false;
  dos_close(handle);
  return true;
}

void recfile_open(RecordFile& file, std::string_view name, std::uint16_t buffer_records, std::uint16_t record_size,
                  int access) {
  // Opening a file that is still open would lose its buffer.
  recfile_close(file);
  file.name = name;
  start(file, dos_open(file.name.view(), access), buffer_records, record_size);
}

void recfile_open_guarded(RecordFile& file, std::string_view name, std::uint16_t buffer_records,
                          std::uint16_t record_size) {
  recfile_close(file);
  file.name = name;
  set_current_name(file.name.view());
  start(file, dos_open_guard(file.name.view()), buffer_records, record_size);
  file.guarded = file.handle != -1;
}

void recfile_flush(RecordFile& file) {
  if (!file.buffer) {
    recfile_error = true;
    return;
  }
  if (file.dirty) {
    dos_write_short = true;
    if (seek_record(file, file.base))
      dos_write(file.handle, file.buffer, static_cast<std::uint16_t>(file.count * file.record_size));
    file.dirty = false;
    recfile_error = dos_write_short;
    if (dos_write_short) file.failed = true;
  } else {
    recfile_error = false;
  }
  file.base += file.next;
  file.next = 0;
  file.count = 0;
  seek_record(file, file.base);
}

void recfile_seek(RecordFile& file, std::uint32_t record) {
  if (!file.buffer) return;
  const std::uint64_t end = static_cast<std::uint64_t>(file.base) + file.count;
  if (record >= file.base && record <= end) {
    file.next = static_cast<std::uint16_t>(record - file.base);
    return;
  }
  if (file.dirty) recfile_flush(file);
  file.backward = record < file.base;
  file.base = record;
  file.next = 0;
  file.count = 0;
  seek_record(file, record);
}

std::uint32_t recfile_position(const RecordFile& file) { return file.base + file.next; }

bool recfile_eof(RecordFile& file) {
  if (!file.buffer) return true;
  if (file.next < file.count) return false;
  if (file.backward && file.count == 0) {
    const std::uint32_t keep = file.base;
    const std::uint32_t back = file.buffer_records / 4;
    recfile_seek(file, keep > back ? keep - back : 0);
    file.next = 0;
    fill(file);
    recfile_seek(file, keep);
  } else {
    if (file.dirty) recfile_flush(file);
    file.base += file.count;
    file.next = 0;
    fill(file);
  }
  // When the file ends exactly at the record asked for, the refill behind it
  // holds records but none at the current position.
  return file.next >= file.count;
}

void recfile_read(RecordFile& file, void* destination) {
  recfile_error = recfile_eof(file);
  if (recfile_error) return;
  std::memcpy(destination, file.buffer + static_cast<std::uint32_t>(file.next) * file.record_size, file.record_size);
  ++file.next;
}

void recfile_write(RecordFile& file, const void* source) {
  if (!file.buffer) {
    recfile_error = true;
    return;
  }
  dos_write_short = false;
  if (file.dirty && file.next < file.buffer_records) {
    recfile_error = false;
  } else {
    recfile_flush(file);
  }
  std::memcpy(file.buffer + static_cast<std::uint32_t>(file.next) * file.record_size, source, file.record_size);
  ++file.next;
  if (file.count < file.next) ++file.count;
  file.dirty = true;
}

void recfile_close(RecordFile& file) {
  if (!file.buffer) return;
  if (file.handle != -1) {
    recfile_flush(file);
    if (file.guarded) dos_unguard(file.handle);
    dos_close(file.handle);
    file.handle = -1;
  }
  file.guarded = false;
  dos_freemem(file.buffer);
}
