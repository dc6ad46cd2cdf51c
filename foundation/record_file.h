// Files of fixed-length records read and written through a window of several
// records: the window slides forward as records are read, is written back when
// dirty, and after a jump backwards reaches a quarter of a buffer behind the
// record asked for. The play register and the node status file live here.
// Record numbers and positions are 32 bits: a file of any length is read to
// its end.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/foundation_state.h"
#include "foundation/text.h"

constexpr std::uint16_t recfile_max_buffer = 65024;

struct RecordFile {
  Text<64> name;
  std::int16_t handle = -1;
  std::uint16_t buffer_records = 0;
  std::uint16_t record_size = 0;
  std::uint16_t buffer_size = 0;
  std::uint8_t* buffer = nullptr;  // DOS memory; nullptr when not open
  std::uint32_t base = 0;          // file record number of the buffer's first record
  std::uint16_t next = 0;          // buffer index of the record the next read or write uses
  std::uint16_t count = 0;         // valid records in the buffer
  bool dirty = false;
  bool backward = false;
  // The file's update guard is held (recfile_open_guarded) until the close.
  bool guarded = false;
  // A read, seek or write of this opening failed. A read that failed ends a
  // scan as the end of the file does; this tells the two apart.
  bool failed = false;
};

// The outcome of the last open (failed), read (end of file or failure), write
// or flush (short write), shared by all record files.
inline constexpr bool& recfile_error = foundation_state.recfile_error;

// Creates the file, or truncates an existing one, and closes it at once; false
// when it could not be created.
bool recfile_create(std::string_view name);
// Opens an existing file (access as dos_open: 0 read, 2 read and write) with a
// buffer of up to buffer_records records (at most 65,024 bytes).
void recfile_open(RecordFile& file, std::string_view name, std::uint16_t buffer_records, std::uint16_t record_size,
                  int access = 2);
// Opens an existing file for reading and writing with its update guard held
// (dos_open_guard), for a read-modify-write that other nodes must not come
// between; the guard goes with recfile_close. Without the guard the file is
// not opened: recfile_error is set and dos_regs.last_error says why (33 when
// another node kept the guard past foundation_settings.dos_guard_wait_ms, else the open's error).
void recfile_open_guarded(RecordFile& file, std::string_view name, std::uint16_t buffer_records,
                          std::uint16_t record_size);
void recfile_seek(RecordFile& file, std::uint32_t record);
std::uint32_t recfile_position(const RecordFile& file);
// True when no record is left at the current position (or the file could not
// be read there: failed tells); refills the buffer when it is used up.
bool recfile_eof(RecordFile& file);
// Copies the current record (record_size bytes) and advances; at the end of the
// file, or when it cannot be read, recfile_error is set and the destination is
// left as it was.
void recfile_read(RecordFile& file, void* destination);
// Stores a record at the current position and advances.
void recfile_write(RecordFile& file, const void* source);
// Writes a dirty buffer back and restarts the window at the current record.
void recfile_flush(RecordFile& file);
// Writes back, gives the guard back, closes and gives the buffer back; a
// second close does nothing.
void recfile_close(RecordFile& file);
