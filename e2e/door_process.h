// The door as a host starts it: tumbrx in a board directory with the caller's
// line bound to a socket pair (fd:N), to stdio (one socket, or two pipes), to
// a pty used as a serial device, or handed over as BBS hosts do with a drop
// file (a loopback socket the file names, the caller's telnet socket, a cooked
// pty on stdio, a connection the door makes), and the caller's side held here.
// Every wait is bounded; a door still running when the test ends is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using Millis = std::chrono::milliseconds;

enum class CallerLine {
  socket_fd,     // HVKCOM1=fd:N on one end of a socket pair
  telnet_fd,     // HVKCOM1=telnet:N on one end of a socket pair
  stdio_socket,  // HVKCOM1=stdio, fd 0 and 1 one end of a socket pair
  stdio_pipes,   // HVKCOM1=stdio, fd 0 and 1 two pipes
  pty,           // HVKCOM1=/dev/pts/N, the test holding the master
  // The hand-offs of drop-file runs, where the drop file names the line:
  host_socket,  // a loopback TCP connection on DoorLaunch::door_fd, HVKCOM1
                // unset; fd 0 and 1 /dev/null
  host_telnet,  // the same, HVKCOM1=telnet: the caller's side speaks telnet
  stdio_pty,    // fd 0-2 a fresh cooked pty that is the door's controlling
                // terminal (setsid, TIOCSCTTY), HVKCOM1 unset; the test holds
                // the master
  connect_tcp,  // HVKCOM1=connect:PORT: the door connects to the test's
                // listener on 127.0.0.1; fd 0-2 a cooked pty as for stdio_pty,
                // which the test holds and drains
};

const char* line_name(CallerLine line);

// The descriptor number the door finds its socket on with fd:N.
constexpr int door_line_fd = 5;

struct DoorLaunch {
  CallerLine line = CallerLine::socket_fd;
  const char* charset = nullptr;  // HVKCHARSET; nullptr leaves it unset
  const char* console = "none";   // HVKCONSOLE; nullptr leaves it unset
  std::vector<std::string> args = {"TUMBRX.CNF", "."};
  // pty only: called with the device before the door starts, as the host sets
  // it up; false stops the start.
  std::function<bool(int device)> set_up_device;
  // Socket lines: the door's send buffer in bytes (0: the system's), so a
  // caller who stops reading stalls the door's output quickly.
  int door_send_buffer = 0;
  // HVKCOM1: nullptr gives the line kind's own setting, "" leaves it unset.
  const char* com1 = nullptr;
  // host_socket and host_telnet: the descriptor the door finds the caller's
  // socket on (the drop file's line 2 names it).
  int door_fd = door_line_fd;
  // A socket the host leaves open at this descriptor besides the caller's
  // line (WWIV's STDIO mode keeps the caller's own socket there); -1 for none.
  // The test holds its other end as DoorProcess::stray.
  int stray_socket_fd = -1;
  // More environment, NAME=value, in place of ours of the same name.
  std::vector<std::string> env;
  // stdio_pty and connect_tcp: called with the pty's slave before the door
  // starts; false stops the start.
  std::function<bool(int terminal)> set_up_terminal;
};

struct DoorProcess {
  pid_t pid = -1;
  CallerLine line = CallerLine::socket_fd;
  int to_door = -1;    // the caller's keys
  int from_door = -1;  // what the caller receives (the same descriptor but for pipes)
  int pty_slave = -1;  // held until the door has opened the device itself
  std::string pty_path;
  std::filesystem::path stderr_path;
  std::string received;  // every byte, as sent
  // What the caller reads: received without ANSI sequences (and without
  // telnet commands on a telnet line), so texts match across colour changes.
  std::string plain;
  std::size_t mark = 0;  // expect_text looks in plain from here on
  bool telnet = false;
  int strip_state = 0;
  bool closed = false;  // the caller's side has seen end of file or a hang-up
  bool reading = true;  // false: the caller stops reading what the door sends
  bool exited = false;
  int exit_code = -1;  // 128 + signal when a signal ended it
  // connect_tcp: the pty master of the door's fd 0-2, and what came on it.
  int terminal = -1;
  std::string terminal_received;
  int stray = -1;  // the test's end of DoorLaunch::stray_socket_fd

  DoorProcess() = default;
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;
  ~DoorProcess();
};

// Starts the door in dir. False with why set when it could not be started.
bool start_door(DoorProcess& door, const std::filesystem::path& dir, const DoorLaunch& launch, std::string& why);
// Reads what the door sent for at most wait (returns early when bytes came).
void pump(DoorProcess& door, Millis wait);
// Types keys to the door within a bounded time; false if they did not all go.
bool send_keys(DoorProcess& door, std::string_view keys, Millis within = Millis(2000));
// Waits until text has arrived after the mark, as the caller reads it (colour
// and cursor sequences removed); the mark then moves past it.
bool expect_text(DoorProcess& door, std::string_view text, Millis within = Millis(5000));
// Reads until the door has sent nothing for quiet (at most within): the
// screen it was drawing is then complete.
void settle(DoorProcess& door, Millis quiet = Millis(250), Millis within = Millis(3000));
// Waits until the caller's side sees the line closed.
bool wait_closed(DoorProcess& door, Millis within);
// Waits for the door to end, reading its output meanwhile; false if it had not
// ended within the time (it is then killed, as a host would, and its code is
// 128 + SIGKILL, unless kill_when_late is false).
bool wait_exit(DoorProcess& door, Millis within, bool kill_when_late = true);
// The caller hangs up: the caller's descriptors are closed.
void hang_up(DoorProcess& door);
// Waits until bytes have arrived, searched in everything received from the
// first byte on (escape sequences and telnet commands included).
bool expect_bytes(DoorProcess& door, std::string_view bytes, Millis within = Millis(5000));
// Reads what has come on the stray socket so far, without waiting.
std::string stray_received(DoorProcess& door);
// The caller's bytes without telnet commands (IAC IAC is a 0xFF byte).
std::string without_telnet(const std::string& wire);
// What the door wrote to its standard error, for failure messages.
std::string door_stderr(const DoorProcess& door);
// The tail of what the caller received, printable, for failure messages.
std::string received_tail(const DoorProcess& door, std::size_t bytes = 1500);
