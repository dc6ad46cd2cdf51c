#include "foundation/record_file.h"

#include <cstring>

#include "foundation/dos_files.h"

bool recfile_error = false;

namespace {

// Reads a buffer's worth from the window's first record. The file is put
// there first: a previous fill that ended in a partial record left the file
// position inside it, and records another node appended since must line up.
void fill(RecordFile& file) {
  dos_seek_record(file.handle, file.base, file.record_size, 0);
  const int got = dos_read(file.handle, file.buffer, file.buffer_size);
  file.count = static_cast<std::uint16_t>(got < 0 ? 0 : got / file.record_size);
}

}  // namespace

bool recfile_create(std::string_view name) {
  const std::int16_t handle = dos_create(name);
  if (handle == -1) return false;
  dos_close(handle);
  return true;
}

void recfile_open(RecordFile& file, std::string_view name, std::uint16_t buffer_records,
                  std::uint16_t record_size) {
  // Opening a file that is still open would lose its buffer.
  recfile_close(file);
  file.name = name;
  file.handle = dos_open(file.name.view(), 2);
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
  recfile_error = file.handle == -1;
  if (file.handle != -1) dos_getmem(file.buffer, file.buffer_size);
}

void recfile_flush(RecordFile& file) {
  if (!file.buffer) {
    recfile_error = true;
    return;
  }
  if (file.dirty) {
    dos_seek_record(file.handle, file.base, file.record_size, 0);
    dos_write(file.handle, file.buffer, static_cast<std::uint16_t>(file.count * file.record_size));
    file.dirty = false;
    recfile_error = dos_write_short;
  } else {
    recfile_error = false;
  }
  file.base = static_cast<std::uint16_t>(file.base + file.next);
  file.next = 0;
  file.count = 0;
  dos_seek_record(file.handle, file.base, file.record_size, 0);
}

void recfile_seek(RecordFile& file, std::uint16_t record) {
  if (!file.buffer) return;
  const std::uint32_t end = static_cast<std::uint32_t>(file.base) + file.count;
  if (record >= file.base && record <= end) {
    file.next = static_cast<std::uint16_t>(record - file.base);
    return;
  }
  if (file.dirty) recfile_flush(file);
  file.backward = record < file.base;
  file.base = record;
  file.next = 0;
  file.count = 0;
  dos_seek_record(file.handle, record, file.record_size, 0);
}

std::uint16_t recfile_position(const RecordFile& file) {
  return static_cast<std::uint16_t>(file.base + file.next);
}

bool recfile_eof(RecordFile& file) {
  if (!file.buffer) return true;
  if (file.next < file.count) return false;
  if (file.backward && file.count == 0) {
    const std::uint16_t keep = file.base;
    const std::uint16_t back = file.buffer_records / 4;
    recfile_seek(file, keep > back ? static_cast<std::uint16_t>(keep - back) : 0);
    file.next = 0;
    fill(file);
    recfile_seek(file, keep);
  } else {
    if (file.dirty) recfile_flush(file);
    file.base = static_cast<std::uint16_t>(file.base + file.count);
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
  std::memcpy(destination, file.buffer + static_cast<std::uint32_t>(file.next) * file.record_size,
              file.record_size);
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
  std::memcpy(file.buffer + static_cast<std::uint32_t>(file.next) * file.record_size, source,
              file.record_size);
  ++file.next;
  if (file.count < file.next) ++file.count;
  file.dirty = true;
}

void recfile_close(RecordFile& file) {
  if (!file.buffer) return;
  if (file.handle != -1) {
    recfile_flush(file);
    dos_close(file.handle);
    file.handle = -1;
  }
  dos_freemem(file.buffer);
}
