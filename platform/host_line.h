// The caller's line on the host: the byte stream that HVKCOMn binds to port n
// (stdio, an inherited descriptor, a telnet socket, a socket it connects to,
// or a serial device; in a drop-file run also the descriptor that the host's
// drop file names), its carrier, DTR and CTS, the host-side buffers that move
// bytes in blocks, and on them the telnet protocol (telnet:N) and the caller's
// character set (HVKCHARSET, which may be found out from the caller's
// terminal when the line opens). The UART and BIOS models stand on this;
// nothing else of the kit calls it but line_flush, and, at start-up, the
// drop-file run (line_set_handoff) and the sysop's screen (line_any_stdio).
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/byte_moves.h"
#include "platform/hardware_version.h"

constexpr int host_line_count = 8;  // COM1 .. COM8

// How a port's setting reads: `stdio`, `fd:N` or `fd`, `telnet:N` or
// `telnet`, `connect:PORT` (TCP to 127.0.0.1) or `connect:PATH` (a Unix-domain
// stream socket), or a device path (unset: /dev/ttyS<n-1>).
enum class LineKind : std::uint8_t { stdio, descriptor, telnet, device, connect };

struct LineSetting {
  LineKind kind = LineKind::device;
  int fd = -1;       // descriptor and telnet; -1 in `fd` and `telnet`
  std::string path;  // device; connect to a Unix-domain socket
  int tcp_port = 0;  // connect to 127.0.0.1 on this port (0: to path)
  // The drop file's descriptor decides the stream when one is declared
  // (line_set_handoff): `fd`, `telnet`, and an unset HVKCOMn.
  bool handoff = false;
  bool valid = true;  // false: a malformed fd:N or connect:, the line never has carrier
};

// Reads one HVKCOMn value (nullptr: unset) for port n, as written: the
// hand-off decides the forms marked handoff only when the line opens.
LineSetting parse_line_setting(int port_number, const char* value);

// A drop-file run: the descriptor that the host's drop file names for the
// caller (DOOR32.SYS line 2), or -1 when it names none. Declared before the
// port's line opens; it decides what an unset HVKCOMn and the forms `fd` and
// `telnet` without a number bind to. host_line_reset forgets it.
//   unset: named_fd > 2 and an open socket, and no terminal on fd 0: that
//          descriptor, spoken plain (as fd:N); anything else: the caller is
//          on stdio (as `stdio`).
//   `fd`, `telnet`: the named descriptor, plain or speaking telnet; with none
//          named, or one that is not open, a line that cannot be opened.
void line_set_handoff(int port_number, int named_fd);
// Port n's stream is (or, not yet open, will be) fd 0 and 1, as its setting
// and the hand-off choose it; a descriptor form that names fd 0 or 1 counts
// too, as the caller is on the door's standard input or output then.
bool line_uses_stdio(int port_number);
// Any of the ports 1..8 uses stdio.
bool line_any_stdio();
// Port n's setting is `fd` or `telnet` without a number: the line is the
// descriptor that the hand-off names.
bool line_takes_named_descriptor(int port_number);
// The descriptor is open in this process, and whether it is a socket.
bool host_descriptor_open(int fd);
bool host_descriptor_is_socket(int fd);

// The modem's lines as the UART's modem status register shows them.
struct ModemLines {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool dcd = false;
};

// Opens port n's stream on first use (reading all HVKCOMn settings and
// HVKCHARSET the first time any line opens). A telnet stream makes its offer
// at once. connect: waits at most 5 s for the connection. With
// HVKCHARSET=auto a line with carrier then asks the caller's terminal whether
// it takes UTF-8 (waiting at most half a second for the answer, which never
// reaches the door as keys) and speaks utf8 or cp437 on the answer for good.
// A stream that cannot be opened is a line without carrier that takes and
// drops whatever is sent. Ports outside 1..8: nothing.
void line_open(int port_number);
bool line_is_open(int port_number);
// Why the stream could not be opened ("" when it could), for the sysop's notes.
const char* line_open_error(int port_number);

// Received bytes, already read from the host (telnet removed, in code page
// 437), that the models have not taken.
std::size_t line_input_count(int port_number);
// The next received byte; 0 when none.
std::uint8_t line_input_take(int port_number);
// Drops up to count received bytes (a receive FIFO reset).
void line_input_drop(int port_number, std::size_t count);

// Hands one door byte to the host (as UTF-8 and with telnet's escapes when the
// line speaks them). False when the host cannot take more yet (the
// transmitter is busy); a line without carrier takes and drops every byte.
bool line_output_put(int port_number, std::uint8_t byte);
// Hands door bytes to the host as line_output_put does each in turn, and
// returns how many it took: all of them, or those before the first one the
// host could not take yet. Output is written in blocks of 4 KiB. (Defined
// below, with its shortcut for the usual text.)
inline std::size_t line_output_write(int port_number, const std::uint8_t* bytes, std::size_t count);
// line_output_write without its shortcut for the usual text (door bytes as
// they are, joining a block they do not fill): every text takes the general
// path. Tests hold the shortcut to it.
std::size_t line_output_write_general(int port_number, const std::uint8_t* bytes, std::size_t count);
// Nothing is held on the host side any more.
bool line_output_empty(int port_number);

// One exchange with the host, without blocking: a block is read when the
// descriptor has data, pending output is written, and the idle wait is told
// which events to watch (POLLOUT only while output waits).
void line_pump(int port_number);
// Writes pending output now, without waiting.
void line_flush(int port_number);

// A device's lines are read at every yield (line_pump) and after DTR changes.
ModemLines line_modem_lines(int port_number);
bool line_carrier(int port_number);
// The line is a device with modem lines (a serial port with a modem behind
// it), not a socket, a pipe or a pty.
bool line_has_modem(int port_number);
// Tests: a socket line that answers as if a modem were behind it.
void line_pretend_modem_for_test(bool on);
// Tests: a device line's modem lines (TIOCM_CAR, TIOCM_CTS, ...) are read
// through this function rather than TIOCMGET, so a pty can stand for a serial
// port whose DCD drops; nullptr reads the device again.
using ModemLinesReader = int (*)(int fd, int* bits);
void line_read_modem_lines_for_test(ModemLinesReader reader);
// Tests: every line shows CTS down (a modem holding the door's output back)
// until released.
void line_hold_cts_for_test(bool held);
// DTR low hangs up: a device with modem lines drops DTR; any other stream is
// shut down for good (the caller sees end of file). DTR high again reaches only
// a device with modem lines.
void line_set_dtr(int port_number, bool on);
void line_set_rts(int port_number, bool on);

// What the UART model reads at every register access, per port: the line as
// the last call into it left it (each call that changes a line brings its
// entry up to date before it returns), so reading it costs no call. A hang-up
// signal is the one change that comes between calls: while
// line_hangup_signal is set, line_modem_lines notes it first.
struct LineLevels {
  std::size_t received = 0;       // as line_input_count
  bool output_empty = true;       // as line_output_empty
  std::uint8_t modem_status = 0;  // CTS 10h, DSR 20h, RI 40h, DCD 80h: the MSR's lines
  // The usual text's shortcut (line_output_write): door bytes as they are,
  // joining a block they do not fill, on a line that is still there and
  // already waits to write. A text of fewer bytes than shortcut_limit goes
  // to output_bytes + *output_end, the end of the line's output buffer, as
  // it is; 0: every text takes the general path. The shortcut takes what it
  // appends off the limit, which is what the line would give again.
  std::size_t shortcut_limit = 0;
  std::uint8_t* output_bytes = nullptr;
  std::size_t* output_end = nullptr;
};
// Whenever an entry's received, output_empty or modem_status may have changed
// (the shortcut's own fields aside), hardware_version moves on.
extern LineLevels line_levels[host_line_count + 1];
extern volatile std::sig_atomic_t line_hangup_signal;

// line_output_write past its shortcut.
std::size_t line_output_write_slowly(int port_number, const std::uint8_t* bytes, std::size_t count);

// The text goes through the shortcut: line_output_write takes it whole at
// once. A hang-up signal comes between calls, so the shortcut looks at it
// itself.
inline bool line_output_takes_whole(int port_number, std::size_t count) {
  return port_number >= 1 && port_number <= host_line_count && count < line_levels[port_number].shortcut_limit &&
         !line_hangup_signal;
}

// The shortcut itself, for a text that line_output_takes_whole said it takes.
// The buffer's end moves before the copy, so that a caller with nothing more
// to do ends in the copy.
inline void line_output_append(int port_number, const std::uint8_t* bytes, std::size_t count) {
  LineLevels& v = line_levels[port_number];
  std::uint8_t* at = v.output_bytes + *v.output_end;
  *v.output_end += count;
  v.shortcut_limit -= count;
  if (count <= 16) {
    text_bytes::move_short(at, bytes, count);
  } else {
    std::memcpy(at, bytes, count);
  }
}

// The shortcut saves a tenth of the instructions of BM_DisplayFile_1MiB/0
// (bench/display_file_perftest.cc), and taking it without a call into the
// line another 2 %; a test of host_line_test.cc holds it to the general
// path.
inline std::size_t line_output_write(int port_number, const std::uint8_t* bytes, std::size_t count) {
  if (!line_output_takes_whole(port_number, count)) return line_output_write_slowly(port_number, bytes, count);
  line_output_append(port_number, bytes, count);
  return count;
}

// --- Tests -------------------------------------------------------------------
// Closes what the lines opened, forgets every stream, every hand-off and the
// test switches (a pretended modem, CTS held), and reads HVKCOMn and
// HVKCHARSET afresh at the next line_open: a run after it binds its ports as
// a new process would.
void host_line_reset();
// The host takes at most this many more bytes of output (negative: no limit),
// so a test can play a slow caller.
void line_set_output_budget(int port_number, long bytes);
