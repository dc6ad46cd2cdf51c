// The DOS file services on the host: DOS names turned into host paths (drive
// letters through HVKDRIVE_X, either slash, letter case ignored per component),
// DOS handles kept in a table of host descriptors, and every result given as
// DOS gives it: a value, or the carry flag with a DOS error code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The outcome of one DOS service. Carry clear: value holds the result (a
// handle, a byte count, a position). Carry set: error holds the DOS code.
struct DosReply {
  bool carry = false;
  std::uint16_t error = 0;
  std::uint32_t value = 0;
};

// The DOS error codes the host layer gives.
enum : std::uint16_t {
  dos_error_invalid_function = 1,
  dos_error_file_not_found = 2,
  dos_error_path_not_found = 3,
  dos_error_too_many_open_files = 4,
  dos_error_access_denied = 5,
  dos_error_invalid_handle = 6,
  dos_error_invalid_access = 12,
  dos_error_not_same_device = 17,
  dos_error_general_failure = 31,
  dos_error_lock_violation = 33,
  dos_error_file_exists = 80,
};

// Handles 0..4 are DOS's standard devices and are not files here; files get
// the lowest free handle from 5 on, as under DOS.
constexpr int host_first_file_handle = 5;
constexpr int host_max_handles = 255;

// A DOS name as a host path. error is 0, or 3 when the drive is unmapped or a
// directory on the way does not exist. A last component that does not exist
// keeps its spelling, so the path is the one a new file gets.
struct HostPath {
  std::uint16_t error = 0;
  std::string path;
};
HostPath host_path_of(std::string_view dos_name);
// Gives a directory a drive letter of its own, as DOS's SUBST does, so that
// names built on a host directory longer than the kit's DOS names stay whole:
// the highest letter that no HVKDRIVE_ setting maps (HVKDRIVE_<letter> is set
// for the rest of the run). 0 when the directory does not exist or every
// letter is taken.
char host_subst_drive(std::string_view dos_directory);
// Takes back every letter host_subst_drive gave.
void host_subst_clear();
// Forgets the directory listings kept for case-variant lookups (the next
// lookup in each directory scans it again).
void host_directory_listings_clear();

// DOS errno translation: 2, 3, 4, 5, 6, or 31 for anything else.
std::uint16_t dos_error_of_errno(int host_errno);

// Open (3Dh) with access 0 read, 1 write, 2 read and write; every open shares
// with everyone (deny none). The value is the handle. The open itself never
// waits: a FIFO without a writer opens at once (for writing without a reader
// it fails, error 31).
DosReply host_open(std::string_view dos_name, int access);
// Open for reading of a file the door only reads: as host_open with access 0,
// but only a regular file is taken. Whatever else the name leads to (a FIFO, a
// device such as /dev/zero, a directory, a socket) is refused with error 2, as
// a missing file, and not_a_file is set; nothing of it is read.
DosReply host_open_input(std::string_view dos_name, bool& not_a_file);
// Create (3Ch): a new file, or an existing one truncated, open for reading and
// writing. The value is the handle.
DosReply host_create(std::string_view dos_name);
// Read (3Fh): the value is the bytes read, fewer at the end of the file. Bytes
// on which another process holds a record lock are refused with error 5.
DosReply host_read(int handle, void* buffer, std::uint16_t count);
// Write (40h): the value is the bytes written; a full disk gives a short count,
// not an error. A count of 0 writes nothing.
DosReply host_write(int handle, const void* buffer, std::uint16_t count);
// Seek (42h), method 0 from the start (offset unsigned), 1 from the current
// position, 2 from the end. The value is the new position.
DosReply host_seek(int handle, std::int32_t offset, int method);
DosReply host_close(int handle);
DosReply host_delete(std::string_view dos_name);
// Rename (56h): fails with error 5 when the new name exists, as DOS does.
DosReply host_rename(std::string_view from, std::string_view to);
// Create new file (5Bh): as host_create, but error 80 when the file exists, so
// two nodes that both find a file missing never truncate what the other wrote.
DosReply host_create_new(std::string_view dos_name);
// Replace: rename(2) of from over to, which may exist; on one file system it is
// atomic, so readers of to find the old file or the new one, whole. An existing
// target keeps its host spelling and its permission bits, and one that may not
// be written is refused with error 5, as a create would be. A target that is a
// symbolic link stays one, and the file it leads to is replaced (copied over in
// place, not atomically, when that file lies on another file system or in a
// directory that may not be written).
DosReply host_replace(std::string_view from, std::string_view to);
// Commit file (68h): what was written under the handle reaches the disk.
DosReply host_commit(int handle);

// Lock and unlock region (5Ch): an exclusive record lock on length bytes from
// offset of an open file, tried once; it never waits. Error 33 while another
// process (or another handle) holds any of those bytes; 5 for a handle not
// open for writing; 1 when the file system keeps no locks. As with DOS, the
// lock belongs to the handle (an open-file-description lock where the host
// has them): closing another handle of the same file keeps it, closing this
// one ends it, and reads through this handle are never refused by it, while
// reads through any other handle, another process's above all, are (host_read,
// error 5).
DosReply host_lock(int handle, std::uint32_t offset, std::uint32_t length);
DosReply host_unlock(int handle, std::uint32_t offset, std::uint32_t length);
// Whether another process (or another handle of this one) holds a record lock
// on any of length bytes from offset of an open file: value 1, else 0. A lock
// binds only those who ask for it; a writer that must not write under another
// program asks here first.
DosReply host_lock_test(int handle, std::uint32_t offset, std::uint32_t length);
// Whether host_replace may put a file in the place of this one: carry clear
// when the name is free or an existing file that may be written stands there;
// else the error host_replace would give (3, or 5 for a directory in the way
// or a file that may not be written). Nothing is changed.
DosReply host_may_replace(std::string_view dos_name);
// Whether the name still leads to the file open under the handle: value 1, or
// 0 when another file has taken its place (a replace) or the name is gone.
DosReply host_same_file(int handle, std::string_view dos_name);

// The process id: scratch files named with it are never another node's.
std::uint32_t host_process_id();
// True only when no process of that id exists: a process of another user, the
// id 0 and ids beyond the host's range count as alive.
bool host_process_gone(std::uint32_t pid);
// Directory search (4Eh) with every attribute: files and directories alike;
// the last component may hold the wildcards * and ?. On success found_name
// receives the host name of the first match in byte order.
DosReply host_find_first(std::string_view dos_name, std::string& found_name);
// The whole search (4Eh, then 4Fh until no more): every host name in the
// directory that the last component matches, in byte order. Error 3 when the
// directory does not exist; no match is an empty list, not an error.
DosReply host_find_all(std::string_view dos_name, std::vector<std::string>& found_names);

// The current directory in DOS form: "C:\NODE1" when it lies within the
// directory of a mapped drive (the deepest such drive), else the host's own
// absolute path. Either form leads back through host_change_dir.
std::string host_current_dir();
// Change directory (3Bh); error 3 when the directory does not exist.
DosReply host_change_dir(std::string_view dos_name);
