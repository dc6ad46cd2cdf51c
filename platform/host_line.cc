#include "platform/host_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/byte_moves.h"
#include "platform/charset_probe.h"
#include "platform/host_wait.h"
#include "platform/telnet_filter.h"
#include "platform/utf8_charset.h"

namespace {

constexpr std::size_t input_capacity = 4096;
// Output goes to the host in writes of a block while the door is busy
// sending; every yield and drain writes whatever is left. A device with modem
// lines (a serial port) gets small blocks: what the door has handed over
// still goes out after an XOFF or a ^K, and at modem speeds 4 KiB is seconds.
// A socket or a pipe holds far more than a block in the kernel anyway, and
// every write wakes the program that reads it, so its blocks are larger.
constexpr std::size_t device_block = 4096;
constexpr std::size_t stream_block = 16384;
// Room each byte handed over must find: what the UTF-8 and telnet encoders can
// make of one byte. UTF-8 never holds 0xFF, so at most a CR's NUL comes on top
// of a three-byte character.
constexpr std::size_t max_encoded_size = 4;
static_assert(max_encoded_size >= utf8_encoded_max + 1 && max_encoded_size >= telnet_encoded_max);
// A whole block and the room the last byte before it may need: a host that
// takes nothing holds about one block, and the rest waits in the driver.
constexpr std::size_t output_capacity = stream_block + max_encoded_size;
constexpr int hangup_flush_ms = 1000;
constexpr int exit_flush_ms = 2000;
// A host that asks the door to connect listens before it starts the door, so
// a connection is made at once or refused; the bound only keeps a host that
// hangs from holding the door.
constexpr int connect_wait_ms = 5000;

template <std::size_t N>
struct ByteBuffer {
  std::uint8_t bytes[N];
  std::size_t start = 0;
  std::size_t end = 0;

  std::size_t size() const { return end - start; }
  std::size_t room() const { return N - size(); }
  const std::uint8_t* data() const { return bytes + start; }
  void clear() { start = end = 0; }
  void consume(std::size_t n) {
    start += std::min(n, size());
    if (start == end) clear();
  }
  void append(const std::uint8_t* p, std::size_t n) {
    n = std::min(n, room());
    if (N - end < n) {
      std::memmove(bytes, bytes + start, size());
      end -= start;
      start = 0;
    }
    std::memcpy(bytes + end, p, n);
    end += n;
  }
  // One byte; the caller has made sure of the room.
  void push(std::uint8_t b) {
    if (end == N) {
      std::memmove(bytes, bytes + start, size());
      end -= start;
      start = 0;
    }
    bytes[end++] = b;
  }
  std::uint8_t take() {
    std::uint8_t b = bytes[start];
    consume(1);
    return b;
  }
};

using Clock = std::chrono::steady_clock;

struct HostLine {
  bool open = false;
  LineSetting setting;
  char error[160] = {};
  int in_fd = -1;
  int out_fd = -1;
  bool own_fd = false;  // a device this layer opened, closed by it
  bool in_socket = false;
  bool out_socket = false;
  bool modem_lines = false;          // a device that answers TIOCMGET
  std::size_t block = stream_block;  // the output written at once while busy
  bool lost = false;                 // the stream is gone for good
  bool write_blocked = false;        // the host took no more since the last yield
  bool dtr = true;
  bool rts = true;
  int in_flags = -1;  // descriptor flags to put back at the end
  int out_flags = -1;
  bool tty_saved = false;
  termios tty{};
  int in_slot = -1;
  int out_slot = -1;
  int modem_bits = 0;  // a device's lines as last read, at a yield
  long budget = -1;
  bool telnet = false;  // telnet:N: the protocol runs on this stream
  bool utf8 = false;    // HVKCHARSET=utf8, or auto and the terminal takes UTF-8
  bool plain = true;    // neither: door bytes go out as they are
  // HVKCHARSET=auto had no answer in time: one arriving until then is no key.
  bool late_answer = false;
  Clock::time_point late_answer_until{};
  TelnetFilter telnet_filter;
  Utf8Decoder utf8_decoder;
  ByteBuffer<input_capacity> input;
  ByteBuffer<output_capacity> output;
};

// What the line's output still takes: its block, and the room the last byte
// before the block is written may need.
std::size_t output_room(const HostLine& l) {
  const std::size_t limit = l.block + max_encoded_size;
  return l.output.size() >= limit ? 0 : limit - l.output.size();
}

// HVKCHARSET: the door's bytes as they are, UTF-8, or whichever the caller's
// terminal answers to when the line opens.
enum class Charset : std::uint8_t { cp437, utf8, ask };

// A drop-file run's word on a port (line_set_handoff).
struct Handoff {
  bool declared = false;
  int fd = -1;
};

HostLine lines[host_line_count + 1];
LineSetting settings[host_line_count + 1];
Handoff handoffs[host_line_count + 1];
bool settings_read = false;
Charset charset = Charset::cp437;
bool process_ready = false;

HostLine* line_of(int port) {
  if (port < 1 || port > host_line_count) return nullptr;
  return &lines[port];
}

// The wait the door is in, or the next one, ends at once: a hang-up is not
// left for the next second.
void note_hangup_signal(int) {
  line_hangup_signal = 1;
  host_wait_wake_from_signal();
}

bool cts_held_for_test = false;

// The modem's lines as MSR bits 4..7.
std::uint8_t modem_status_of(const HostLine& l) {
  if (!l.open) return 0;
  if (cts_held_for_test) return static_cast<std::uint8_t>(l.lost ? 0 : 0xA0);
  if (l.modem_lines) {
    return static_cast<std::uint8_t>(((l.modem_bits & TIOCM_CTS) ? 0x10 : 0) | ((l.modem_bits & TIOCM_DSR) ? 0x20 : 0) |
                                     ((l.modem_bits & TIOCM_RNG) ? 0x40 : 0) |
                                     (!l.lost && (l.modem_bits & TIOCM_CAR) ? 0x80 : 0));
  }
  // A stream without modem lines: the carrier is the stream itself, and CTS
  // stays up so that output never waits for a line that does not exist.
  return l.lost ? 0x10 : 0xB0;
}

// The shortcut's conditions (LineLevels): door bytes as they are, on a line
// that is still there and already waits to write, joining a block they do
// not fill and fitting the buffer's end. A text of count bytes meets them
// when count < the limit. Every call that changes the output, the line's
// loss, its encoding or its block ends in publish, so between calls the
// limit is what these conditions give.
std::size_t shortcut_limit_of(const HostLine& l) {
  const ByteBuffer<output_capacity>& out = l.output;
  if (!l.open || !l.plain || l.lost || out.size() == 0 || out.size() >= l.block) return 0;
  return std::min(l.block - out.size(), output_capacity - out.end + 1);
}

// Every call that can change a line ends here, so line_levels always shows the
// line as the last call left it.
void publish(HostLine& l) {
  ++hardware_version;
  LineLevels& v = line_levels[&l - lines];
  v.received = l.input.size();
  v.output_empty = l.output.size() == 0;
  v.modem_status = modem_status_of(l);
  v.shortcut_limit = shortcut_limit_of(l);
  v.output_bytes = l.output.bytes;
  v.output_end = &l.output.end;
}

void shut_down_all();

// A broken stream must be a lost carrier, never the end of the program; the
// host's SIGHUP and SIGTERM are the caller's line going away.
void prepare_process() {
  if (process_ready) return;
  process_ready = true;
  signal(SIGPIPE, SIG_IGN);
  host_wait_watch_signals();
  struct sigaction sa {};
  sa.sa_handler = note_hangup_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::atexit(shut_down_all);
}

bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char c = *a;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != *b) return false;
  }
  return *a == *b;
}

bool parse_charset(const char* value, Charset& c) {
  if (equal_nocase(value, "utf8") || equal_nocase(value, "utf-8")) {
    c = Charset::utf8;
    return true;
  }
  if (equal_nocase(value, "cp437")) {
    c = Charset::cp437;
    return true;
  }
  if (equal_nocase(value, "auto")) {
    c = Charset::ask;
    return true;
  }
  return false;
}

LineSetting setting_from_environment(int port) {
  char name[8];
  std::snprintf(name, sizeof name, "HVKCOM%d", port);
  return parse_line_setting(port, std::getenv(name));
}

void read_settings() {
  if (settings_read) return;
  settings_read = true;
  for (int n = 1; n <= host_line_count; ++n) settings[n] = setting_from_environment(n);
  const char* value = std::getenv("HVKCHARSET");
  charset = Charset::cp437;
  if (value == nullptr || *value == '\0') return;
  if (parse_charset(value, charset)) return;
  // A mistyped setting keeps the door's own bytes, and says so where the
  // sysop looks (a terminal on stderr is the sysop's screen: left alone).
  if (!isatty(2)) std::fprintf(stderr, "HVKCHARSET: \"%.40s\" is not utf8, cp437 or auto; cp437 is used\n", value);
}

bool descriptor_open(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

bool is_socket(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// The setting as the port's stream is bound: the forms that the drop file's
// descriptor decides take it here (an `fd` or `telnet` without one keeps -1).
LineSetting resolved(int port, LineSetting s) {
  const Handoff& h = handoffs[port];
  if (!s.handoff || !h.declared) return s;
  if (s.kind == LineKind::device) {
    // Unset: a host that hands over a socket names it (stdio is 0..2); any
    // other number, or none, leaves the caller on the door's stdio. A host
    // that runs the door on a terminal has the caller there, even when it
    // names its own socket to the caller as well (WWIV's and Magicka's
    // standard I/O modes): that socket stays the host's.
    s.path.clear();
    if (h.fd > 2 && is_socket(h.fd) && !isatty(0)) {
      s.kind = LineKind::descriptor;
      s.fd = h.fd;
    } else {
      s.kind = LineKind::stdio;
    }
    return s;
  }
  s.fd = descriptor_open(h.fd) ? h.fd : -1;
  return s;
}

bool starts_with_nocase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != *prefix) return false;
  }
  return true;
}

// A descriptor number: digits only, as fcntl would accept.
bool parse_fd(const char* text, int& fd) {
  if (!*text) return false;
  long n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    if (n > 1000000) return false;
  }
  fd = static_cast<int>(n);
  return true;
}

void update_watch(HostLine& l) {
  if (l.lost) {
    host_wait_remove(l.in_slot);
    host_wait_remove(l.out_slot);
    l.in_slot = l.out_slot = -1;
    return;
  }
  short in_events = l.input.room() > 0 ? POLLIN : 0;
  short out_events = l.output.size() > 0 ? POLLOUT : 0;
  if (l.in_slot < 0) return;
  if (l.out_slot < 0) {
    host_wait_set_events(l.in_slot, static_cast<short>(in_events | out_events));
  } else {
    host_wait_set_events(l.in_slot, in_events);
    host_wait_set_events(l.out_slot, out_events);
  }
}

// The stream is gone: bytes already received stay readable, output has no one
// left to reach and is dropped from now on.
void lose(HostLine& l) {
  l.lost = true;
  l.output.clear();
  update_watch(l);
}

// Telnet answers join the output between whole door bytes, as soon as there
// is room for them.
void move_replies(HostLine& l) {
  if (!l.telnet || l.lost || l.telnet_filter.reply_count == 0) return;
  std::uint8_t buf[sizeof l.telnet_filter.replies + 1];
  std::size_t n = telnet_take_replies(l.telnet_filter, buf, std::min(l.output.room(), sizeof buf));
  l.output.append(buf, n);
}

// Bytes from the descriptor become the kit's bytes here: the telnet commands
// come out first, then the caller's UTF-8 becomes code page 437. Both work in
// place, on the whole block read.
void take_from_host(HostLine& l, std::uint8_t* raw, std::size_t n) {
  if (l.telnet) {
    n = telnet_receive(l.telnet_filter, raw, n, raw);
    move_replies(l);
  }
  if (l.late_answer) {
    int column = -1;  // past the time: no answer is looked for any more
    if (Clock::now() < l.late_answer_until) n = take_cursor_report(raw, n, column);
    if (column != 0) l.late_answer = false;
  }
  if (l.utf8) n = cp437_of_utf8(l.utf8_decoder, raw, n, raw);
  l.input.append(raw, n);
}

// One door byte on its way out: UTF-8 first, then the telnet escapes.
void give_to_host(HostLine& l, std::uint8_t byte) {
  if (!l.utf8 && !l.telnet) {
    l.output.push(byte);
    return;
  }
  std::uint8_t chars[utf8_encoded_max];
  std::size_t count = 1;
  chars[0] = byte;
  if (l.utf8) count = utf8_of_cp437(byte, chars);
  if (!l.telnet) {
    l.output.append(chars, count);
    return;
  }
  std::uint8_t wire[utf8_encoded_max * telnet_encoded_max];
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) n += telnet_encode(l.telnet_filter, chars[i], wire + n);
  l.output.append(wire, n);
}

void read_block(HostLine& l) {
  std::size_t room = l.input.room();
  if (room == 0) return;
  std::uint8_t raw[input_capacity];
  ssize_t n = read(l.in_fd, raw, std::min(room, sizeof raw));
  if (n > 0) {
    take_from_host(l, raw, static_cast<std::size_t>(n));
  } else if (n == 0) {
    lose(l);
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    lose(l);
  }
}

void flush(HostLine& l) {
  if (!l.open || l.output.size() == 0) return;
  if (l.lost) {
    l.output.clear();
    return;
  }
  std::size_t n = l.output.size();
  if (l.budget >= 0) n = std::min(n, static_cast<std::size_t>(l.budget));
  if (n == 0) {
    l.write_blocked = true;
    return;
  }
  ssize_t w = write(l.out_fd, l.output.data(), n);
  if (w > 0) {
    l.output.consume(static_cast<std::size_t>(w));
    if (l.budget >= 0) l.budget -= w;
    if (static_cast<std::size_t>(w) < n) l.write_blocked = true;
  } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    l.write_blocked = true;
  } else if (!(w < 0 && errno == EINTR)) {
    lose(l);
  }
}

// Gives pending output up to ms to leave: at a hang-up and at the end of the
// program, so the last words reach the caller.
void flush_waiting(HostLine& l, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    l.write_blocked = false;
    flush(l);
    if (l.lost || l.output.size() == 0 || l.budget == 0) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{l.out_fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

void note_signal(HostLine& l) {
  if (line_hangup_signal && !l.lost) lose(l);
}

int read_modem_lines(int fd, int* bits) { return ioctl(fd, TIOCMGET, bits); }
ModemLinesReader modem_lines_reader = read_modem_lines;

// A device's lines are asked for at every yield and after DTR changes, not at
// every register read: between two yields the door only sends. A device
// reports no DCD change to poll(), so a door waiting on one notices a lost
// carrier at its next wake-up, which comes by the next whole second.
void refresh_modem_lines(HostLine& l) {
  if (!l.modem_lines || l.lost) return;
  int bits = 0;
  if (modem_lines_reader(l.in_fd, &bits) == 0) {
    l.modem_bits = bits;
  } else if (errno == EIO) {
    lose(l);
  }
}

void make_raw(HostLine& l) {
  if (!isatty(l.in_fd) || tcgetattr(l.in_fd, &l.tty) != 0) return;
  l.tty_saved = true;
  termios t = l.tty;
  // The door reads every byte as sent (^S, ^Q and ^K included) and sends its
  // own line ends; speed and character format stay as the host set them.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                                      IMAXBEL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD;
  // The driver watches DCD itself; the kernel must not hang the device up when
  // it drops, or the modem could not be told to go off hook afterwards.
  if (l.setting.kind == LineKind::device) t.c_cflag |= CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(l.in_fd, TCSANOW, &t);
}

int set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return -1;
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

void fail_open(HostLine& l, int port, const char* what) {
  std::snprintf(l.error, sizeof l.error, "HVKCOM%d: %s", port, what);
  // A terminal on stderr is most likely the sysop's screen; leave it alone.
  if (!isatty(2)) std::fprintf(stderr, "%s\n", l.error);
  l.in_fd = l.out_fd = -1;
  l.lost = true;
}

// How a connect: setting names its socket, for the sysop's notes.
std::string connect_name(const LineSetting& s) {
  return s.tcp_port > 0 ? "127.0.0.1:" + std::to_string(s.tcp_port) : s.path.substr(0, 80);
}

// Waits, never longer than until, for a non-blocking connect to finish;
// 0 or the error that ended it.
int finish_connect(int fd, Clock::time_point until) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return errno;
    if (line_hangup_signal) return ECONNABORTED;
    if (r <= 0) continue;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
  }
}

// connect:PORT and connect:PATH: the socket, connected, or -1 with the reason.
int connect_stream(const LineSetting& s, char* why, std::size_t size) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (s.tcp_port > 0) {
    auto& in = reinterpret_cast<sockaddr_in&>(address);
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<std::uint16_t>(s.tcp_port));
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof in;
  } else {
    auto& un = reinterpret_cast<sockaddr_un&>(address);
    if (s.path.size() >= sizeof un.sun_path) {
      std::snprintf(why, size, "connect:%.80s: the socket's path is too long", s.path.c_str());
      return -1;
    }
    un.sun_family = AF_UNIX;
    std::memcpy(un.sun_path, s.path.c_str(), s.path.size() + 1);
    length = sizeof un;
  }
  int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::snprintf(why, size, "connect:%s: %s", connect_name(s).c_str(), std::strerror(errno));
    return -1;
  }
  int err = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    err = errno;
    if (err == EINPROGRESS) err = finish_connect(fd, Clock::now() + std::chrono::milliseconds(connect_wait_ms));
  }
  if (err != 0) {
    if (err == ETIMEDOUT) {
      std::snprintf(why, size, "connect:%s: no connection within %d s", connect_name(s).c_str(),
                    connect_wait_ms / 1000);
    } else {
      std::snprintf(why, size, "connect:%s: %s", connect_name(s).c_str(), std::strerror(err));
    }
    close(fd);
    return -1;
  }
  // The line writes its own blocks; a key's echo must not wait for an ACK.
  if (s.tcp_port > 0) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

void open_stream(HostLine& l, int port) {
  const LineSetting& s = l.setting;
  if (!s.valid) {
    fail_open(l, port, "not stdio, fd:N, fd, telnet:N, telnet, connect:PORT, connect:PATH or a device path");
    return;
  }
  switch (s.kind) {
    case LineKind::stdio:
      l.in_fd = 0;
      l.out_fd = 1;
      break;
    case LineKind::descriptor:
    case LineKind::telnet:
      if (s.fd < 0) {
        // `fd` or `telnet` without a number, and no descriptor to stand for it.
        fail_open(l, port,
                  s.kind == LineKind::telnet ? "telnet: the drop file names no open descriptor"
                                             : "fd: the drop file names no open descriptor");
        return;
      }
      l.in_fd = l.out_fd = s.fd;
      break;
    case LineKind::connect: {
      char why[sizeof l.error - 16];
      int fd = connect_stream(s, why, sizeof why);
      if (fd < 0) {
        fail_open(l, port, why);
        return;
      }
      l.in_fd = l.out_fd = fd;
      l.own_fd = true;
      break;
    }
    case LineKind::device: {
      int fd = open(s.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        char why[140];
        std::snprintf(why, sizeof why, "cannot open %.80s (%s)", s.path.c_str(), std::strerror(errno));
        fail_open(l, port, why);
        return;
      }
      l.in_fd = l.out_fd = fd;
      l.own_fd = true;
      break;
    }
  }
  l.in_flags = set_nonblocking(l.in_fd);
  if (l.in_flags == -1) {
    fail_open(l, port, "the descriptor is not open");
    return;
  }
  if (l.out_fd != l.in_fd) {
    l.out_flags = set_nonblocking(l.out_fd);
    if (l.out_flags == -1) {
      fail_open(l, port, "descriptor 1 is not open");
      return;
    }
  }
  l.in_socket = is_socket(l.in_fd);
  l.out_socket = is_socket(l.out_fd);
  make_raw(l);
  if (s.kind == LineKind::device) {
    int bits = 0;
    l.modem_lines = modem_lines_reader(l.in_fd, &bits) == 0;
    l.modem_bits = bits;
    l.block = device_block;
  }
  if (l.out_fd == l.in_fd) {
    l.in_slot = host_wait_add(l.in_fd, POLLIN);
  } else {
    l.in_slot = host_wait_add(l.in_fd, POLLIN);
    l.out_slot = host_wait_add(l.out_fd, 0);
  }
}

// Puts the descriptors back as the host handed them over.
void restore_stream(HostLine& l) {
  if (l.tty_saved) tcsetattr(l.in_fd, TCSANOW, &l.tty);
  l.tty_saved = false;
  if (l.in_flags != -1) fcntl(l.in_fd, F_SETFL, l.in_flags);
  if (l.out_flags != -1) fcntl(l.out_fd, F_SETFL, l.out_flags);
  l.in_flags = l.out_flags = -1;
}

void release(HostLine& l) {
  restore_stream(l);
  host_wait_remove(l.in_slot);
  host_wait_remove(l.out_slot);
  l.in_slot = l.out_slot = -1;
  if (l.own_fd && l.in_fd >= 0) close(l.in_fd);
  l.own_fd = false;
}

// DTR low on a stream without modem lines: the caller is hung up for good.
void hang_up_stream(HostLine& l) {
  flush_waiting(l, hangup_flush_ms);
  restore_stream(l);
  if (l.in_socket) shutdown(l.in_fd, SHUT_RDWR);
  if (l.out_socket && l.out_fd != l.in_fd) shutdown(l.out_fd, SHUT_RDWR);
  if (l.own_fd) {
    close(l.in_fd);
    l.own_fd = false;
  } else {
    // The descriptor numbers stay taken (by /dev/null) so that no file opened
    // later can end up on them and receive what was meant for the caller.
    // stdio is closed outright; an inherited socket is only shut down, as the
    // host that handed it over may still want it.
    bool stdio = l.setting.kind == LineKind::stdio;
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
      if (stdio || !l.in_socket) dup2(null_fd, l.in_fd);
      if (l.out_fd != l.in_fd && (stdio || !l.out_socket)) dup2(null_fd, l.out_fd);
      close(null_fd);
    }
  }
  lose(l);
}

// A question's byte as it is, with telnet's escapes on a telnet line: it is
// already what the terminal is to see.
void send_as_is(HostLine& l, std::uint8_t byte) {
  if (!l.telnet) {
    l.output.push(byte);
    return;
  }
  std::uint8_t wire[telnet_encoded_max];
  l.output.append(wire, telnet_encode(l.telnet_filter, byte, wire));
}

// Reads what the caller sends until the terminal's cursor report comes or
// until passes; returns the report's column, 0 without one. What the caller
// sends meanwhile stays in held, telnet removed, the report taken out.
int wait_for_cursor_report(HostLine& l, ByteBuffer<input_capacity>& held, Clock::time_point until) {
  while (!l.lost && held.room() > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{l.in_fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    note_signal(l);
    if (r < 0 && errno != EINTR) return 0;
    if (r <= 0) continue;  // a signal or the end of the wait: the loop looks again
    std::uint8_t raw[input_capacity];
    ssize_t n = read(l.in_fd, raw, held.room());
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      lose(l);
      return 0;
    }
    if (n < 0) continue;
    std::size_t count = static_cast<std::size_t>(n);
    if (l.telnet) {
      // The client answers the offer meanwhile; its answers are answered at once.
      count = telnet_receive(l.telnet_filter, raw, count, raw);
      move_replies(l);
      flush(l);
    }
    held.append(raw, count);
    int column = 0;
    std::uint8_t* start = held.bytes + held.start;
    held.end = held.start + take_cursor_report(start, held.size(), column);
    if (column != 0) return column;
  }
  return 0;
}

// HVKCHARSET=auto: one character whose UTF-8 form is two bytes and a cursor
// position request tell whether the terminal takes UTF-8 (it moved one
// column); no answer, or any other, is code page 437. The question is wiped
// afterwards, and the keys typed meanwhile reach the door in order.
void choose_charset(HostLine& l) {
  const auto until = Clock::now() + std::chrono::milliseconds(charset_probe_wait_ms);
  for (std::uint8_t b : charset_probe_question) send_as_is(l, b);
  flush_waiting(l, charset_probe_wait_ms);
  ByteBuffer<input_capacity> held;
  const int column = wait_for_cursor_report(l, held, until);
  l.utf8 = column == charset_utf8_column;
  l.plain = !l.utf8 && !l.telnet;
  if (column == 0 && !l.lost) {
    l.late_answer = true;
    l.late_answer_until = Clock::now() + std::chrono::milliseconds(charset_late_answer_ms);
  }
  std::uint8_t* keys = held.bytes + held.start;
  std::size_t n = held.size();
  if (l.utf8) n = cp437_of_utf8(l.utf8_decoder, keys, n, keys);
  l.input.append(keys, n);
  if (l.lost) return;
  for (std::uint8_t b : charset_probe_wipe) give_to_host(l, b);
  flush(l);
}

void shut_down_all() {
  auto until = Clock::now() + std::chrono::milliseconds(exit_flush_ms);
  for (int n = 1; n <= host_line_count; ++n) {
    HostLine& l = lines[n];
    if (!l.open) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left > 0 && !l.lost && !line_hangup_signal) flush_waiting(l, static_cast<int>(left));
    restore_stream(l);
    publish(l);
  }
}

}  // namespace

LineLevels line_levels[host_line_count + 1];
volatile std::sig_atomic_t line_hangup_signal = 0;
std::uint64_t hardware_version = 0;

LineSetting parse_line_setting(int port_number, const char* value) {
  LineSetting s;
  if (value == nullptr || *value == '\0') {
    s.kind = LineKind::device;
    s.path = "/dev/ttyS" + std::to_string(port_number - 1);
    s.handoff = true;
  } else if (starts_with_nocase(value, "stdio") && value[5] == '\0') {
    s.kind = LineKind::stdio;
  } else if (starts_with_nocase(value, "fd:")) {
    s.kind = LineKind::descriptor;
    s.valid = parse_fd(value + 3, s.fd);
  } else if (starts_with_nocase(value, "telnet:")) {
    s.kind = LineKind::telnet;
    s.valid = parse_fd(value + 7, s.fd);
  } else if (equal_nocase(value, "fd") || equal_nocase(value, "telnet")) {
    s.kind = value[0] == 'f' || value[0] == 'F' ? LineKind::descriptor : LineKind::telnet;
    s.handoff = true;
  } else if (starts_with_nocase(value, "connect:")) {
    // Digits are a TCP port on the loopback interface; anything else is the
    // path of a Unix-domain socket.
    s.kind = LineKind::connect;
    const char* target = value + 8;
    int number = 0;
    if (*target >= '0' && *target <= '9' && std::strspn(target, "0123456789") == std::strlen(target)) {
      s.valid = parse_fd(target, number) && number >= 1 && number <= 65535;
      s.tcp_port = s.valid ? number : 0;
    } else {
      s.path = target;
      s.valid = *target != '\0';
    }
  } else {
    s.kind = LineKind::device;
    s.path = value;
  }
  return s;
}

void line_open(int port_number) {
  HostLine* l = line_of(port_number);
  if (!l || l->open) return;
  prepare_process();
  read_settings();
  *l = HostLine{};
  l->open = true;
  l->setting = resolved(port_number, settings[port_number]);
  l->utf8 = charset == Charset::utf8;
  l->plain = !l->utf8;
  open_stream(*l, port_number);
  if (l->setting.kind == LineKind::telnet && !l->lost) {
    // The offer goes out at once: the client settles its modes while the
    // door starts up.
    l->telnet = true;
    l->plain = false;
    telnet_start(l->telnet_filter);
    move_replies(*l);
    flush(*l);
  }
  if (charset == Charset::ask && (modem_status_of(*l) & 0x80)) choose_charset(*l);
  update_watch(*l);
  publish(*l);
}

void line_set_handoff(int port_number, int named_fd) {
  if (port_number < 1 || port_number > host_line_count) return;
  handoffs[port_number] = Handoff{true, named_fd < 0 ? -1 : named_fd};
}

bool line_takes_named_descriptor(int port_number) {
  if (port_number < 1 || port_number > host_line_count) return false;
  const LineSetting s = settings_read ? settings[port_number] : setting_from_environment(port_number);
  return s.handoff && (s.kind == LineKind::descriptor || s.kind == LineKind::telnet);
}

bool line_uses_stdio(int port_number) {
  HostLine* l = line_of(port_number);
  if (!l) return false;
  const LineSetting s =
      l->open ? l->setting
              : resolved(port_number, settings_read ? settings[port_number] : setting_from_environment(port_number));
  if (!s.valid) return false;
  switch (s.kind) {
    case LineKind::stdio: return true;
    case LineKind::descriptor:
    case LineKind::telnet: return s.fd == 0 || s.fd == 1;
    default: return false;
  }
}

bool line_any_stdio() {
  for (int n = 1; n <= host_line_count; ++n)
    if (line_uses_stdio(n)) return true;
  return false;
}

bool host_descriptor_open(int fd) { return descriptor_open(fd); }

bool host_descriptor_is_socket(int fd) { return is_socket(fd); }

bool line_is_open(int port_number) {
  HostLine* l = line_of(port_number);
  return l && l->open;
}

const char* line_open_error(int port_number) {
  HostLine* l = line_of(port_number);
  return l ? l->error : "";
}

std::size_t line_input_count(int port_number) {
  HostLine* l = line_of(port_number);
  return l ? l->input.size() : 0;
}

std::uint8_t line_input_take(int port_number) {
  HostLine* l = line_of(port_number);
  if (!l || l->input.size() == 0) return 0;
  bool was_full = l->input.room() == 0;
  std::uint8_t b = l->input.take();
  if (was_full) update_watch(*l);
  line_levels[port_number].received = l->input.size();
  ++hardware_version;
  return b;
}

void line_input_drop(int port_number, std::size_t count) {
  HostLine* l = line_of(port_number);
  if (!l) return;
  l->input.consume(count);
  update_watch(*l);
  publish(*l);
}

bool line_output_put(int port_number, std::uint8_t byte) { return line_output_write(port_number, &byte, 1) == 1; }

namespace {

// Everything but the usual case: a block to write, a full buffer, a lost line,
// or bytes to encode one by one.
[[gnu::noinline]] std::size_t write_output(HostLine* l, const std::uint8_t* bytes, std::size_t count) {
  note_signal(*l);
  if (l->lost) {
    publish(*l);
    return count;
  }
  const bool was_empty = l->output.size() == 0;
  bool refused = false;
  std::size_t taken = 0;
  while (taken < count) {
    if (output_room(*l) < max_encoded_size) {
      if (!l->write_blocked) flush(*l);
      if (l->lost) break;
      if (output_room(*l) < max_encoded_size) {
        refused = true;
        break;
      }
    }
    if (l->plain) {
      // As many bytes as would pass the room test one at a time, and no more
      // than complete the block that is written next.
      std::size_t n = std::min(count - taken, output_room(*l) - (max_encoded_size - 1));
      if (!l->write_blocked && l->output.size() < l->block) n = std::min(n, l->block - l->output.size());
      l->output.append(bytes + taken, n);
      taken += n;
    } else {
      give_to_host(*l, bytes[taken++]);
    }
    if (l->output.size() >= l->block && !l->write_blocked) flush(*l);
    if (l->lost) break;
  }
  // A line lost on the way takes and drops the rest, as it does every byte.
  if (l->lost) taken = count;
  if (was_empty || refused || l->lost) update_watch(*l);
  publish(*l);
  return taken;
}

}  // namespace

std::size_t line_output_write_slowly(int port_number, const std::uint8_t* bytes, std::size_t count) {
  HostLine* l = line_of(port_number);
  if (!l || !l->open) return count;
  return write_output(l, bytes, count);
}

std::size_t line_output_write_general(int port_number, const std::uint8_t* bytes, std::size_t count) {
  HostLine* l = line_of(port_number);
  if (!l || !l->open) return count;
  return write_output(l, bytes, count);
}

bool line_output_empty(int port_number) {
  HostLine* l = line_of(port_number);
  return !l || l->output.size() == 0;
}

void line_pump(int port_number) {
  HostLine* l = line_of(port_number);
  if (!l || !l->open) return;
  note_signal(*l);
  // At a wait whose poll() found nothing on the line, a read would only fail:
  // waiting at a prompt then costs one call a wake-up, not two.
  if (!l->lost && !host_wait_found_nothing(l->in_slot)) {
    const std::size_t had = l->input.size();
    read_block(*l);
    // Bytes or a hang-up taken in a wait's look before it blocks: the wait
    // must not sleep on with them unseen.
    if (l->lost || l->input.size() != had) host_wait_due_in(0);
  }
  move_replies(*l);
  l->write_blocked = false;
  flush(*l);
  refresh_modem_lines(*l);
  update_watch(*l);
  publish(*l);
}

void line_flush(int port_number) {
  HostLine* l = line_of(port_number);
  if (!l || !l->open) return;
  note_signal(*l);
  flush(*l);
  update_watch(*l);
  publish(*l);
}

ModemLines line_modem_lines(int port_number) {
  HostLine* l = line_of(port_number);
  if (!l || !l->open) return ModemLines{};
  note_signal(*l);
  publish(*l);
  std::uint8_t bits = line_levels[port_number].modem_status;
  return ModemLines{(bits & 0x10) != 0, (bits & 0x20) != 0, (bits & 0x40) != 0, (bits & 0x80) != 0};
}

bool line_carrier(int port_number) { return line_modem_lines(port_number).dcd; }

namespace {
bool pretend_modem = false;
}  // namespace

void line_pretend_modem_for_test(bool on) { pretend_modem = on; }

void line_read_modem_lines_for_test(ModemLinesReader reader) {
  modem_lines_reader = reader != nullptr ? reader : read_modem_lines;
}

void line_hold_cts_for_test(bool held) {
  cts_held_for_test = held;
  for (HostLine& l : lines) publish(l);
}

bool line_has_modem(int port_number) {
  HostLine* l = line_of(port_number);
  return l && l->open && (l->modem_lines || pretend_modem);
}

namespace {

void set_dtr(HostLine& l, bool on) {
  l.dtr = on;
  if (l.lost && !l.modem_lines) return;
  if (l.modem_lines) {
    if (!on) flush_waiting(l, hangup_flush_ms);
    int bit = TIOCM_DTR;
    ioctl(l.in_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
    refresh_modem_lines(l);
    return;
  }
  if (!on) hang_up_stream(l);
}

}  // namespace

void line_set_dtr(int port_number, bool on) {
  HostLine* l = line_of(port_number);
  if (!l || !l->open || l->dtr == on) return;
  set_dtr(*l, on);
  publish(*l);
}

void line_set_rts(int port_number, bool on) {
  HostLine* l = line_of(port_number);
  if (!l || !l->open || l->rts == on) return;
  l->rts = on;
  if (!l->modem_lines || l->lost) return;
  int bit = TIOCM_RTS;
  ioctl(l->in_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void host_line_reset() {
  for (int n = 1; n <= host_line_count; ++n) {
    if (lines[n].open) release(lines[n]);
    lines[n] = HostLine{};
    handoffs[n] = Handoff{};
    publish(lines[n]);
  }
  settings_read = false;
  charset = Charset::cp437;
  pretend_modem = false;
  cts_held_for_test = false;
  line_hangup_signal = 0;
}

void line_set_output_budget(int port_number, long bytes) {
  HostLine* l = line_of(port_number);
  if (l) l->budget = bytes < 0 ? -1 : bytes;
}
