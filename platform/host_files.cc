#include "platform/host_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct HandleEntry {
  int fd = -1;
  int access = 0;        // 0 read, 1 write, 2 read and write
  bool regular = false;  // a regular file: reads and writes are carried out whole
};

HandleEntry handles[host_max_handles];

DosReply ok(std::uint32_t value) { return DosReply{false, 0, value}; }
DosReply fail(std::uint16_t error) { return DosReply{true, error, 0}; }
DosReply fail_errno() { return fail(dos_error_of_errno(errno)); }

HandleEntry* entry_of(int handle) {
  if (handle < 0 || handle >= host_max_handles || handles[handle].fd < 0) return nullptr;
  return &handles[handle];
}

bool is_separator(char c) { return c == '\\' || c == '/'; }
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool glob_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// DOS-style pattern: * any run, ? any one character, letter case ignored. As
// in DOS's search, a pattern ending in ".*" also takes the name without any
// extension ("*.*" takes every name, "README.*" takes README).
bool wildcard_matches(std::string_view pattern, std::string_view name) {
  if (glob_matches(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return glob_matches(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string s = dir;
  if (s.back() != '/') s += '/';
  s += name;
  return s;
}

const char* listable(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

bool entry_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names of a directory as one scan found them, kept while the directory
// is unchanged: a display looks for several variants of a name (language,
// graphics, security level) that mostly do not exist, and each miss would scan
// the whole directory again. The directory's change time tells a change (a
// name added, removed or renamed, and unlike the modification time no program
// can set it back); since the kernel stamps it in ticks of a few milliseconds,
// a listing is kept only when the directory was last changed a second or more
// before the scan began, so that a change after it always shows as a later
// time (the second allows for a file server's clock a little apart).
struct Listing {
  std::string dir;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  std::vector<std::string> names;  // in byte order
};

constexpr int kept_listings = 8;
constexpr long long listing_settle_ns = 1'000'000'000;
Listing listings[kept_listings];
int next_listing = 0;

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The directory's names in byte order, from a kept listing when the directory
// is as it was then; nullptr when it cannot be read.
const std::vector<std::string>* names_of(const std::string& dir, std::vector<std::string>& scratch) {
  struct stat st;
  if (stat(listable(dir), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  for (const Listing& l : listings)
    if (!l.dir.empty() && l.dir == listable(dir) && l.device == st.st_dev && l.inode == st.st_ino &&
        same_time(l.changed, st.st_ctim))
      return &l.names;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long settled =
      (static_cast<long long>(now.tv_sec) - st.st_ctim.tv_sec) * 1'000'000'000 + (now.tv_nsec - st.st_ctim.tv_nsec);
  DIR* d = opendir(listable(dir));
  if (!d) return nullptr;
  scratch.clear();
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") scratch.emplace_back(n);
  }
  closedir(d);
  std::sort(scratch.begin(), scratch.end());
  if (settled < listing_settle_ns) return &scratch;
  Listing& kept = listings[next_listing];
  next_listing = (next_listing + 1) % kept_listings;
  kept.dir = listable(dir);
  kept.device = st.st_dev;
  kept.inode = st.st_ino;
  kept.changed = st.st_ctim;
  kept.names = std::move(scratch);
  return &kept.names;
}

// Looks a name up in a directory the way DOS would find it: the exact spelling
// when it exists, else the first case variant in byte order.
bool lookup(const std::string& dir, std::string_view name, std::string& host_name) {
  if (name == "." || name == "..") {
    host_name = name;
    return true;
  }
  if (entry_exists(join(dir, name))) {
    host_name = name;
    return true;
  }
  std::vector<std::string> scratch;
  const std::vector<std::string>* names = names_of(dir, scratch);
  if (!names) return false;
  for (const std::string& n : *names) {
    if (same_ignoring_case(n, name)) {
      host_name = n;
      return true;
    }
  }
  return false;
}

// A DOS name taken apart: the host directory it names (resolved component by
// component) and its last component, looked up there.
struct Resolved {
  std::uint16_t error = 0;
  std::string dir;        // "" is the current directory
  bool has_last = false;  // false: the name ends in a separator, or is a bare drive
  std::string last;       // as spelled
  bool last_found = false;
  std::string last_host;  // the host spelling when found
};

Resolved resolve(std::string_view dos_name) {
  Resolved r;
  std::string_view rest = dos_name;
  const bool drive = rest.size() >= 2 && rest[1] == ':' && fold(rest[0]) >= 'A' && fold(rest[0]) <= 'Z';
  if (drive) {
    char variable[] = "HVKDRIVE_?";
    variable[9] = fold(rest[0]);
    const char* root = std::getenv(variable);
    if (!root || !*root) {
      r.error = dos_error_path_not_found;
      return r;
    }
    r.dir = root;
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_separator(rest[0])) {
    r.dir = "/";
  }

  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || is_separator(rest[i])) {
      if (i > start) parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  const bool trailing = !rest.empty() && is_separator(rest.back());

  const std::size_t dirs = parts.empty() ? 0 : (trailing ? parts.size() : parts.size() - 1);
  for (std::size_t i = 0; i < dirs; ++i) {
    std::string host;
    if (!lookup(r.dir, parts[i], host)) {
      r.error = dos_error_path_not_found;
      return r;
    }
    r.dir = join(r.dir, host);
    if (!is_directory(r.dir)) {
      r.error = dos_error_path_not_found;
      return r;
    }
  }
  if (dirs < parts.size()) {
    r.has_last = true;
    r.last = parts.back();
    r.last_found = lookup(r.dir, r.last, r.last_host);
  }
  return r;
}

std::string path_of(const Resolved& r) {
  if (!r.has_last) return r.dir.empty() ? "." : r.dir;
  return join(r.dir, r.last_found ? r.last_host : r.last);
}

int new_handle(int fd, int access, bool regular) {
  for (int h = host_first_file_handle; h < host_max_handles; ++h) {
    if (handles[h].fd < 0) {
      handles[h] = {fd, access, regular};
      return h;
    }
  }
  return -1;
}

// Which opens take what the name leads to.
enum class Takes { anything, regular_only };

// The open never waits (O_NONBLOCK): a FIFO would otherwise block until a
// writer came, and no hang-up could end that. A descriptor that is not a
// regular file then blocks again, as the kit's reads and writes expect.
DosReply open_path(const std::string& path, int flags, int access, Takes takes = Takes::anything,
                   bool* not_a_file = nullptr) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    // A socket has no open(2): for a reader it is just not a file.
    if (takes == Takes::regular_only && errno == ENXIO) {
      if (not_a_file) *not_a_file = true;
      return fail(dos_error_file_not_found);
    }
    return fail_errno();
  }
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  const bool regular = known && S_ISREG(st.st_mode);
  if (takes == Takes::regular_only && !regular) {
    ::close(fd);
    if (not_a_file) *not_a_file = true;
    return fail(dos_error_file_not_found);
  }
  if (known && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(dos_error_access_denied);
  }
  if (!regular) {
    const int status = fcntl(fd, F_GETFL);
    if (status != -1) (void)fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  const int h = new_handle(fd, access, regular);
  if (h < 0) {
    ::close(fd);
    return fail(dos_error_too_many_open_files);
  }
  return ok(static_cast<std::uint32_t>(h));
}

// Record locks belong to the open file (open-file-description locks), as DOS's
// belong to the handle; a host without them gets the process's POSIX locks.
bool ofd_locks_missing = false;

int set_lock(int fd, struct flock& lock) {
  for (;;) {
    if (!ofd_locks_missing) {
      lock.l_pid = 0;
      if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
      if (errno == EINVAL) {
        ofd_locks_missing = true;
        continue;
      }
    } else if (fcntl(fd, F_SETLK, &lock) == 0) {
      return 0;
    }
    if (errno != EINTR) return -1;
  }
}

bool probe_lock(int fd, struct flock& probe) {
  if (!ofd_locks_missing) {
    probe.l_pid = 0;
    if (fcntl(fd, F_OFD_GETLK, &probe) == 0) return true;
    if (errno != EINVAL) return false;
    ofd_locks_missing = true;
  }
  return fcntl(fd, F_GETLK, &probe) == 0;
}

// Whether another holds any lock on length bytes from offset: asked as for a
// write lock over them, as locked_by_other below does.
bool region_locked_by_other(const HandleEntry& h, off_t offset, off_t length) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = offset;
  probe.l_len = length;
  if (!probe_lock(h.fd, probe)) return false;
  return probe.l_type != F_UNLCK;
}

// DOS's SHARE refuses bytes that another program has locked. Asking for a write
// lock over the range finds any lock of another process, shared or exclusive,
// or of another handle of this one; the handle's own locks never refuse it.
// For a regular file the range is given from the current position
// (SEEK_CUR), so the probe needs no call to learn where that is.
bool locked_by_other(const HandleEntry& h, std::uint16_t count) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_len = count;
  if (h.regular) {
    probe.l_whence = SEEK_CUR;
    probe.l_start = 0;
  } else {
    const off_t at = lseek(h.fd, 0, SEEK_CUR);
    if (at < 0) return false;
    probe.l_whence = SEEK_SET;
    probe.l_start = at;
  }
  if (!probe_lock(h.fd, probe)) return false;
  return probe.l_type != F_UNLCK;
}

DosReply lock_region(int handle, std::uint32_t offset, std::uint32_t length, short type) {
  HandleEntry* h = entry_of(handle);
  if (!h) return fail(dos_error_invalid_handle);
  // An exclusive lock needs a handle that may write.
  if (type == F_WRLCK && h->access == 0) return fail(dos_error_access_denied);
  if (length == 0) return ok(0);
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  if (set_lock(h->fd, lock) == 0) return ok(0);
  switch (errno) {
    case EACCES:
    case EAGAIN: return fail(dos_error_lock_violation);
    case EBADF: return fail(dos_error_access_denied);
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP: return fail(dos_error_invalid_function);
    default: return fail_errno();
  }
}

// The bytes of one file written into another that already exists in place: the
// replace of a file that a link leads to on another file system.
DosReply copy_over(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail_errno();
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (out < 0) {
    const DosReply failed = fail_errno();
    ::close(in);
    return failed;
  }
  char block[8192];
  bool whole = true;
  for (;;) {
    const ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    for (ssize_t done = 0; whole && done < n;) {
      const ssize_t w = ::write(out, block + done, static_cast<std::size_t>(n - done));
      if (w > 0) done += w;
      else if (w < 0 && errno == EINTR) continue;
      else whole = false;
    }
    if (!whole) break;
  }
  if (whole && fsync(out) != 0 && errno != EINVAL && errno != EROFS) whole = false;
  ::close(in);
  if (::close(out) != 0 && errno != EINTR) whole = false;
  if (!whole) return fail(dos_error_general_failure);
  ::unlink(from.c_str());
  return ok(0);
}

}  // namespace

std::uint16_t dos_error_of_errno(int host_errno) {
  switch (host_errno) {
    case ENOENT: return dos_error_file_not_found;
    case ENOTDIR: return dos_error_path_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return dos_error_access_denied;
    case EMFILE:
    case ENFILE: return dos_error_too_many_open_files;
    case EBADF: return dos_error_invalid_handle;
    default: return dos_error_general_failure;
  }
}

HostPath host_path_of(std::string_view dos_name) {
  Resolved r = resolve(dos_name);
  if (r.error) return HostPath{r.error, {}};
  return HostPath{0, path_of(r)};
}

namespace {
std::string subst_letters;  // the letters host_subst_drive has set
}  // namespace

char host_subst_drive(std::string_view dos_directory) {
  const HostPath dir = host_path_of(dos_directory);
  if (dir.error) return 0;
  struct stat st {};
  if (::stat(dir.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  char real[PATH_MAX];
  const std::string root = realpath(dir.path.c_str(), real) ? std::string(real) : dir.path;
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    char variable[] = "HVKDRIVE_?";
    variable[9] = letter;
    const char* mapped = std::getenv(variable);
    if (mapped && *mapped) continue;
    if (::setenv(variable, root.c_str(), 1) != 0) return 0;
    subst_letters += letter;
    return letter;
  }
  return 0;
}

void host_subst_clear() {
  for (char letter : subst_letters) {
    char variable[] = "HVKDRIVE_?";
    variable[9] = letter;
    ::unsetenv(variable);
  }
  subst_letters.clear();
}

DosReply host_open(std::string_view dos_name, int access) {
  static const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if (access < 0 || access > 2) return fail(dos_error_invalid_access);
  Resolved r = resolve(dos_name);
  if (r.error) return fail(r.error);
  if (!r.has_last) return fail(dos_error_path_not_found);
  return open_path(path_of(r), flags[access], access);
}

DosReply host_open_input(std::string_view dos_name, bool& not_a_file) {
  not_a_file = false;
  Resolved r = resolve(dos_name);
  if (r.error) return fail(r.error);
  if (!r.has_last) {
    // The name of a directory itself ("C:\PCB\"): a directory is no file.
    not_a_file = true;
    return fail(dos_error_file_not_found);
  }
  return open_path(path_of(r), O_RDONLY, 0, Takes::regular_only, &not_a_file);
}

DosReply host_create(std::string_view dos_name) {
  Resolved r = resolve(dos_name);
  if (r.error) return fail(r.error);
  if (!r.has_last) return fail(dos_error_path_not_found);
  return open_path(path_of(r), O_RDWR | O_CREAT | O_TRUNC, 2);
}

DosReply host_read(int handle, void* buffer, std::uint16_t count) {
  HandleEntry* h = entry_of(handle);
  if (!h) return fail(dos_error_invalid_handle);
  if (h->access == 1) return fail(dos_error_access_denied);
  if (count == 0) return ok(0);
  if (locked_by_other(*h, count)) return fail(dos_error_access_denied);
  char* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(h->fd, p + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      if (!h->regular) break;
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (done > 0) break;
    return fail_errno();
  }
  return ok(static_cast<std::uint32_t>(done));
}

DosReply host_write(int handle, const void* buffer, std::uint16_t count) {
  HandleEntry* h = entry_of(handle);
  if (!h) return fail(dos_error_invalid_handle);
  if (h->access == 0) return fail(dos_error_access_denied);
  const char* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(h->fd, p + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A disk that takes no more is a short write, as on DOS.
    if (n == 0 || errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;
    if (done > 0) break;
    return fail_errno();
  }
  return ok(static_cast<std::uint32_t>(done));
}

DosReply host_seek(int handle, std::int32_t offset, int method) {
  HandleEntry* h = entry_of(handle);
  if (!h) return fail(dos_error_invalid_handle);
  off_t where;
  int whence;
  switch (method) {
    case 0:
      where = static_cast<off_t>(static_cast<std::uint32_t>(offset));
      whence = SEEK_SET;
      break;
    case 1:
      where = offset;
      whence = SEEK_CUR;
      break;
    case 2:
      where = offset;
      whence = SEEK_END;
      break;
    default: return fail(dos_error_invalid_function);
  }
  const off_t at = lseek(h->fd, where, whence);
  if (at < 0) return fail_errno();
  return ok(static_cast<std::uint32_t>(at));
}

DosReply host_close(int handle) {
  HandleEntry* h = entry_of(handle);
  if (!h) return fail(dos_error_invalid_handle);
  const int fd = h->fd;
  h->fd = -1;
  // The handle is free whatever close says; EINTR leaves the descriptor closed.
  if (::close(fd) != 0 && errno != EINTR) return fail_errno();
  return ok(0);
}

DosReply host_delete(std::string_view dos_name) {
  Resolved r = resolve(dos_name);
  if (r.error) return fail(r.error);
  if (!r.has_last) return fail(dos_error_path_not_found);
  if (::unlink(path_of(r).c_str()) != 0) return fail_errno();
  return ok(0);
}

DosReply host_rename(std::string_view from, std::string_view to) {
  Resolved source = resolve(from);
  if (source.error) return fail(source.error);
  if (!source.has_last) return fail(dos_error_path_not_found);
  if (!source.last_found) return fail(dos_error_file_not_found);
  Resolved target = resolve(to);
  if (target.error) return fail(target.error);
  if (!target.has_last) return fail(dos_error_path_not_found);
  if (target.last_found) return fail(dos_error_access_denied);
  if (::rename(path_of(source).c_str(), path_of(target).c_str()) != 0)
    return errno == EXDEV ? fail(dos_error_not_same_device) : fail_errno();
  return ok(0);
}

DosReply host_create_new(std::string_view dos_name) {
  Resolved r = resolve(dos_name);
  if (r.error) return fail(r.error);
  if (!r.has_last) return fail(dos_error_path_not_found);
  // A case variant counts as the file itself, as everywhere in DOS names.
  if (r.last_found) return fail(dos_error_file_exists);
  const DosReply reply = open_path(path_of(r), O_RDWR | O_CREAT | O_EXCL, 2);
  if (reply.carry && errno == EEXIST) return fail(dos_error_file_exists);
  return reply;
}

namespace {

// The target of a replace as it will be written: the host path (the file a
// link leads to, for a link), and the mode of the file standing there.
struct ReplaceTarget {
  std::string path;
  bool linked = false;
  bool exists = false;
  mode_t mode = 0;
};

DosReply check_replace_target(std::string_view to, ReplaceTarget& t) {
  Resolved target = resolve(to);
  if (target.error) return fail(target.error);
  if (!target.has_last) return fail(dos_error_path_not_found);
  t.path = path_of(target);
  struct stat st;
  if (target.last_found && lstat(t.path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      char real[PATH_MAX];
      if (realpath(t.path.c_str(), real)) {
        t.path = real;
        t.linked = true;
      }
    }
    if (stat(t.path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return fail(dos_error_access_denied);
      // A file that may not be written may not be replaced either, as DOS's
      // create refuses a read-only file.
      if (faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0) return fail_errno();
      t.exists = true;
      t.mode = st.st_mode;
    }
  }
  return ok(0);
}

}  // namespace

DosReply host_may_replace(std::string_view dos_name) {
  ReplaceTarget target;
  return check_replace_target(dos_name, target);
}

DosReply host_replace(std::string_view from, std::string_view to) {
  Resolved source = resolve(from);
  if (source.error) return fail(source.error);
  if (!source.has_last) return fail(dos_error_path_not_found);
  if (!source.last_found) return fail(dos_error_file_not_found);
  ReplaceTarget target;
  const DosReply checked = check_replace_target(to, target);
  if (checked.carry) return checked;
  const std::string old_path = path_of(source);
  const std::string& new_path = target.path;
  const bool linked = target.linked;
  // Best effort: a file the sysop made private stays private.
  if (target.exists) (void)::chmod(old_path.c_str(), target.mode & 07777);
  if (::rename(old_path.c_str(), new_path.c_str()) == 0) return ok(0);
  // The file a link leads to, on another file system or in a directory this
  // process may not write: its bytes are written over in place instead.
  if (errno == EXDEV || (linked && (errno == EACCES || errno == EPERM))) return copy_over(old_path, new_path);
  return fail_errno();
}

DosReply host_commit(int handle) {
  HandleEntry* h = entry_of(handle);
  if (!h) return fail(dos_error_invalid_handle);
  // Devices and pipes have nothing to commit.
  if (fsync(h->fd) != 0 && errno != EINVAL && errno != EROFS && errno != EINTR) return fail_errno();
  return ok(0);
}

DosReply host_lock(int handle, std::uint32_t offset, std::uint32_t length) {
  return lock_region(handle, offset, length, F_WRLCK);
}

DosReply host_unlock(int handle, std::uint32_t offset, std::uint32_t length) {
  return lock_region(handle, offset, length, F_UNLCK);
}

DosReply host_lock_test(int handle, std::uint32_t offset, std::uint32_t length) {
  HandleEntry* h = entry_of(handle);
  if (!h) return fail(dos_error_invalid_handle);
  if (length == 0) return ok(0);
  return ok(region_locked_by_other(*h, static_cast<off_t>(offset), static_cast<off_t>(length)) ? 1 : 0);
}

DosReply host_same_file(int handle, std::string_view dos_name) {
  HandleEntry* h = entry_of(handle);
  if (!h) return fail(dos_error_invalid_handle);
  struct stat open_file;
  if (fstat(h->fd, &open_file) != 0) return fail_errno();
  Resolved r = resolve(dos_name);
  struct stat named;
  if (r.error || !r.has_last || !r.last_found || stat(path_of(r).c_str(), &named) != 0) return ok(0);
  return ok(named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino ? 1 : 0);
}

std::uint32_t host_process_id() { return static_cast<std::uint32_t>(getpid()); }

bool host_process_gone(std::uint32_t pid) {
  // kill(0, ...) and negative ids name process groups, never one process.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

void host_directory_listings_clear() {
  for (Listing& l : listings) l = Listing{};
  next_listing = 0;
}

DosReply host_find_first(std::string_view dos_name, std::string& found_name) {
  Resolved r = resolve(dos_name);
  if (r.error) return fail(r.error);
  if (!r.has_last) {
    if (!is_directory(r.dir)) return fail(dos_error_path_not_found);
    found_name.clear();
    return ok(0);
  }
  if (!has_wildcard(r.last)) {
    if (!r.last_found) return fail(dos_error_file_not_found);
    found_name = r.last_host;
    return ok(0);
  }
  DIR* d = opendir(listable(r.dir));
  if (!d) return errno == ENOENT ? fail(dos_error_path_not_found) : fail_errno();
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == ".." || !wildcard_matches(r.last, n)) continue;
    if (!found || n < std::string_view(found_name)) {
      found_name = n;
      found = true;
    }
  }
  closedir(d);
  return found ? ok(0) : fail(dos_error_file_not_found);
}

DosReply host_find_all(std::string_view dos_name, std::vector<std::string>& found_names) {
  found_names.clear();
  Resolved r = resolve(dos_name);
  if (r.error) return fail(r.error);
  if (!r.has_last) return fail(dos_error_path_not_found);
  DIR* d = opendir(listable(r.dir));
  if (!d) return errno == ENOENT || errno == ENOTDIR ? fail(dos_error_path_not_found) : fail_errno();
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == ".." || !wildcard_matches(r.last, n)) continue;
    found_names.emplace_back(n);
  }
  closedir(d);
  std::sort(found_names.begin(), found_names.end());
  return ok(static_cast<std::uint32_t>(found_names.size()));
}

std::string host_current_dir() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return ".";
  const std::string cwd = buf;
  std::string best_root;
  char best_letter = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char variable[] = "HVKDRIVE_?";
    variable[9] = letter;
    const char* root = std::getenv(variable);
    if (!root || !*root) continue;
    char real[PATH_MAX];
    if (!realpath(root, real)) continue;
    std::string r = real;
    const bool inside =
        cwd == r || r == "/" || (cwd.size() > r.size() && cwd.compare(0, r.size(), r) == 0 && cwd[r.size()] == '/');
    if (inside && (best_letter == 0 || r.size() > best_root.size())) {
      best_root = r;
      best_letter = letter;
    }
  }
  if (best_letter == 0) return cwd;
  std::string rest = cwd.substr(best_root == "/" ? 0 : best_root.size());
  for (char& c : rest)
    if (c == '/') c = '\\';
  if (rest.empty() || rest[0] != '\\') rest.insert(rest.begin(), '\\');
  return std::string(1, best_letter) + ":" + rest;
}

DosReply host_change_dir(std::string_view dos_name) {
  Resolved r = resolve(dos_name);
  if (r.error) return fail(r.error);
  if (r.has_last && !r.last_found) return fail(dos_error_path_not_found);
  if (::chdir(path_of(r).c_str()) != 0) return errno == ENOENT ? fail(dos_error_path_not_found) : fail_errno();
  return ok(0);
}
