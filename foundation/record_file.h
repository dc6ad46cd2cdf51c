// Files of fixed-length records read and written through a window of several
// records: the window slides forward as records are read, is written back when
// dirty, and after a jump backwards reaches a quarter of a buffer behind the
// record asked for. The play register and the node status file live here.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/text.h"

constexpr std::uint16_t recfile_max_buffer = 65024;

struct RecordFile {
  Text<64> name;
  std::int16_t handle = -1;
  std::uint16_t buffer_records = 0;
  std::uint16_t record_size = 0;
  std::uint16_t buffer_size = 0;
  std::uint8_t* buffer = nullptr;  // DOS memory; nullptr when not open
  std::uint16_t base = 0;          // file record number of the buffer's first record
  std::uint16_t next = 0;          // buffer index of the record the next read or write uses
  std::uint16_t count = 0;         // valid records in the buffer
  bool dirty = false;
  bool backward = false;
};

// The outcome of the last open (failed), read (end of file), write or flush
// (short write), shared by all record files.
extern bool recfile_error;

// Creates the file, or truncates an existing one, and closes it at once; false
// when it could not be created.
bool recfile_create(std::string_view name);
// Opens an existing file for reading and writing with a buffer of up to
// buffer_records records (at most 65,024 bytes).
void recfile_open(RecordFile& file, std::string_view name, std::uint16_t buffer_records,
                  std::uint16_t record_size);
void recfile_seek(RecordFile& file, std::uint16_t record);
std::uint16_t recfile_position(const RecordFile& file);
// True when no record is left at the current position; refills the buffer
// when it is used up.
bool recfile_eof(RecordFile& file);
// Copies the current record (record_size bytes) and advances; at the end of the
// file recfile_error is set and the destination is left as it was.
void recfile_read(RecordFile& file, void* destination);
// Stores a record at the current position and advances.
void recfile_write(RecordFile& file, const void* source);
// Writes a dirty buffer back and restarts the window at the current record.
void recfile_flush(RecordFile& file);
// Writes back, closes and gives the buffer back; a second close does nothing.
void recfile_close(RecordFile& file);
