/*
 * Starts the door as a child process on one of several kinds of line and plays the caller at the
 * other end. start_door makes the descriptors, forks and executes the program, and leaves the
 * caller's ends in DoorProcess. From then on pump does the reading: it appends what arrives to
 * received and, through take_plain, to plain. The waiting functions are loops of short pumps
 * against a steady-clock deadline, so the door's output keeps draining while a test waits for
 * something else. A descriptor of -1 means none is held, which lets the destructor follow hang_up
 * without closing anything twice.
 */
#include "e2e/door_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The reset to -1 makes a second call do nothing. A closed number left in place could by then
// belong to another file.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The door's environment: ours without any HVK setting, then the launch's.
std::vector<std::string> door_environment(const DoorLaunch& launch, const std::string& line) {
  std::vector<std::string> env;
  // The comparison takes in the '=', so a launch setting of TERM=ansi replaces TERM=xterm but
  // leaves TERMINFO=... alone.
  const auto replaced = [&launch](const char* e) {
    for (const std::string& mine : launch.env) {
      std::size_t eq = mine.find('=');
      if (eq != std::string::npos && std::strncmp(e, mine.c_str(), eq + 1) == 0) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "HVK", 3) != 0 && std::strncmp(*e, "CAPFILE=", 8) != 0 && !replaced(*e)) env.emplace_back(*e);
  // A null com1 takes the line's own setting. An empty string from either source adds no HVKCOM1
  // entry at all, which differs from an entry with an empty value.
  const std::string com1 = launch.com1 ? launch.com1 : line;
  if (!com1.empty()) env.push_back("HVKCOM1=" + com1);
  if (launch.charset) env.push_back(std::string("HVKCHARSET=") + launch.charset);
  if (launch.console) env.push_back(std::string("HVKCONSOLE=") + launch.console);
  for (const std::string& mine : launch.env) env.push_back(mine);
  return env;
}

// A listening TCP socket on 127.0.0.1 at a port the system picks.
int loopback_listener(int& port, std::string& why) {
  int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  // The chain stops at the first call that fails, so errno still belongs to that call when why is
  // built, before close can change it. getsockname comes last because the port is known only after
  // bind has chosen it.
  if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 4) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    why = std::string("loopback listener: ") + std::strerror(errno);
    if (l >= 0) close(l);
    return -1;
  }
  port = ntohs(a.sin_port);
  return l;
}

// Both ends of a TCP connection over the loopback interface, as a host's
// socket to a caller (or to itself) is.
bool loopback_pair(int& ours, int& theirs, std::string& why) {
  int port = 0;
  int l = loopback_listener(port, why);
  if (l < 0) return false;
  int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  int accepted = -1;
  // One thread can do both steps: the kernel completes the connection into the listener's backlog,
  // so connect returns before accept4 is called.
  if (c >= 0 && connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
    accepted = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  close(l);
  if (accepted < 0) {
    why = std::string("loopback connection: ") + std::strerror(errno);
    if (c >= 0) close(c);
    return false;
  }
  ours = c;
  theirs = accepted;
  return true;
}

// A fresh pty as openpty leaves it (the kernel's cooked defaults), the size a
// caller's terminal has; both ends close at exec.
bool open_terminal(int& master, int& slave, std::string& why) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    why = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  // openpty takes no close-on-exec flag, so it is set afterwards. A door that inherited the master
  // would keep the terminal alive after the test closed its own copy.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return true;
}

// Gives the caller the master of a new pty and records the slave's path, which becomes the door's
// HVKCOM1 setting. grantpt and unlockpt must come before the slave is opened. One descriptor
// serves both directions, so to_door and from_door are equal here.
bool open_pty(DoorProcess& door, std::string& why) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    why = std::string("no pty: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) {
    why = "ptsname failed";
    close(master);
    return false;
  }
  door.pty_path = name;
  // Held open so that the master reads no hang-up before the door opens the
  // device; never read, and not inherited by the door.
  door.pty_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  door.to_door = door.from_door = master;
  return true;
}

// The states of the plain-text filter.
enum Strip { text, escape, csi, iac, iac_option, subnegotiation, subnegotiation_iac };

// Appends to plain what is left after the escape sequences and, on a telnet line, the telnet
// commands are dropped. The state lives in the DoorProcess, so a sequence may be split between
// reads: ESC [ 1 at the end of one and "mA" at the start of the next add just "A". Since plain
// only grows, mark stays valid.
void take_plain(DoorProcess& door, const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    switch (door.strip_state) {
      case text:
        if (b == 0x1B) door.strip_state = escape;
        else if (b == 0xFF && door.telnet) door.strip_state = iac;
        else door.plain += static_cast<char>(b);
        break;
      // Only ESC [ opens a longer sequence. After any other byte the escape is over, and both
      // bytes are dropped.
      case escape: door.strip_state = b == '[' ? csi : text; break;
      case csi:
        // Parameters such as "0;1;33" lie below 0x40, so they keep the state; the final letter,
        // 'm' for a colour, ends it and is itself dropped.
        if (b >= 0x40 && b <= 0x7E) door.strip_state = text;
        break;
      // After IAC, a second 0xFF is one data byte, 0xFB to 0xFE (WILL, WONT, DO, DONT) take one
      // option byte more, and 0xFA opens a subnegotiation of any length. Other commands end here.
      case iac:
        if (b == 0xFF) {
          door.plain += static_cast<char>(b);
          door.strip_state = text;
        } else if (b >= 0xFB && b <= 0xFE) door.strip_state = iac_option;
        else if (b == 0xFA) door.strip_state = subnegotiation;
        else door.strip_state = text;
        break;
      case iac_option: door.strip_state = text; break;
      case subnegotiation:
        if (b == 0xFF) door.strip_state = subnegotiation_iac;
        break;
      // Only IAC SE (0xFF 0xF0) closes a subnegotiation. A 0xFF followed by anything else, a
      // doubled 0xFF included, is part of its data.
      case subnegotiation_iac: door.strip_state = b == 0xF0 ? text : subnegotiation; break;
    }
  }
}

// For the child: a copy above every place the door's descriptors go, so no
// dup2 below lands on a descriptor still to be moved, and none is a no-op
// that would keep close-on-exec. The copies close at exec.
int out_of_the_way(int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 100); }

// The flags are read first so that the others on the descriptor are kept.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// There is no default case, so a compiler can warn about a line kind added without a name. The "?"
// is left for values outside the enum.
const char* line_name(CallerLine line) {
  switch (line) {
    case CallerLine::socket_fd: return "SocketFd";
    case CallerLine::telnet_fd: return "TelnetFd";
    case CallerLine::stdio_socket: return "StdioSocket";
    case CallerLine::stdio_pipes: return "StdioPipes";
    case CallerLine::pty: return "Pty";
    case CallerLine::host_socket: return "HostSocket";
    case CallerLine::host_telnet: return "HostTelnet";
    case CallerLine::stdio_pty: return "StdioPty";
    case CallerLine::connect_tcp: return "ConnectTcp";
  }
  return "?";
}

// A door already reaped is not signalled, since its pid may belong to another process by then.
// Otherwise waitpid follows the kill so that no zombie stays behind. On all lines but the pipes
// from_door and to_door are one descriptor, which must be closed once.
DoorProcess::~DoorProcess() {
  if (pid > 0 && !exited) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (from_door != to_door) close_fd(from_door);
  close_fd(to_door);
  from_door = -1;
  close_fd(pty_slave);
  close_fd(terminal);
  close_fd(stray);
}

// The order matters: first the descriptors and the line setting, then every string and array the
// child will need, then the fork. The child only moves descriptors and executes; the parent drops
// the door's ends and, for connect_tcp, waits for the connection.
bool start_door(DoorProcess& door, const std::filesystem::path& dir, const DoorLaunch& launch, std::string& why) {
  door.line = launch.line;
  // On other lines take_plain keeps 0xFF as an ordinary character.
  door.telnet = launch.line == CallerLine::telnet_fd || launch.line == CallerLine::host_telnet;
  int child_in = -1, child_out = -1;  // the door's ends
  int child_terminal = -1;            // the pty slave on the door's fd 0-2
  int child_stray = -1;
  int listener = -1;  // connect_tcp: the door connects to this
  std::string line_setting;
  if (launch.stray_socket_fd >= 0) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      why = std::string("socketpair: ") + std::strerror(errno);
      return false;
    }
    door.stray = sv[0];
    child_stray = sv[1];
    set_nonblocking(door.stray);
  }
  switch (launch.line) {
    case CallerLine::socket_fd:
    case CallerLine::telnet_fd:
    case CallerLine::stdio_socket: {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        why = std::string("socketpair: ") + std::strerror(errno);
        return false;
      }
      door.to_door = door.from_door = sv[0];
      child_in = child_out = sv[1];
      // Set on the door's end, because its own writes fill this buffer.
      if (launch.door_send_buffer > 0)
        setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &launch.door_send_buffer, sizeof launch.door_send_buffer);
      line_setting = launch.line == CallerLine::stdio_socket ? "stdio"
                     : launch.line == CallerLine::telnet_fd  ? "telnet:" + std::to_string(door_line_fd)
                                                             : "fd:" + std::to_string(door_line_fd);
      break;
    }
    case CallerLine::stdio_pipes: {
      // Element 0 of a pipe is its read end: the door reads keys[0] and writes screen[1], and the
      // caller holds the other two.
      int keys[2], screen[2];
      if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(screen, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return false;
      }
      door.to_door = keys[1];
      door.from_door = screen[0];
      child_in = keys[0];
      child_out = screen[1];
      line_setting = "stdio";
      break;
    }
    case CallerLine::pty:
      if (!open_pty(door, why)) return false;
      // Terminal settings belong to the device and not to one descriptor, so what is set through
      // the held slave is what the door finds when it opens the path itself.
      if (launch.set_up_device && !launch.set_up_device(door.pty_slave)) {
        why = "the device could not be set up";
        return false;
      }
      line_setting = door.pty_path;
      break;
    case CallerLine::host_socket:
    case CallerLine::host_telnet:
      if (!loopback_pair(door.to_door, child_in, why)) return false;
      door.from_door = door.to_door;
      child_out = child_in;
      line_setting = launch.line == CallerLine::host_telnet ? "telnet" : "";
      break;
    case CallerLine::stdio_pty:
    case CallerLine::connect_tcp: {
      int master = -1;
      if (!open_terminal(master, child_terminal, why)) return false;
      if (launch.set_up_terminal && !launch.set_up_terminal(child_terminal)) {
        close(master);
        close(child_terminal);
        why = "the terminal could not be set up";
        return false;
      }
      if (launch.line == CallerLine::stdio_pty) {
        door.to_door = door.from_door = master;
        line_setting = "";
      } else {
        door.terminal = master;
        set_nonblocking(master);
        int port = 0;
        // Listening starts before the fork: the port must be known for the door's environment, and
        // an early connection waits in the backlog instead of being refused.
        listener = loopback_listener(port, why);
        if (listener < 0) {
          close(child_terminal);
          return false;
        }
        line_setting = "connect:" + std::to_string(port);
      }
      break;
    }
  }
  // pump reads until EAGAIN and send_keys gives up at a deadline, so the caller's ends must not
  // block. The door's ends are separate open descriptions and keep their blocking mode. For
  // connect_tcp both are still -1 here.
  if (door.to_door >= 0) set_nonblocking(door.to_door);
  if (door.from_door >= 0) set_nonblocking(door.from_door);

  door.stderr_path = dir / "door.stderr";
  int err = open(door.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  std::vector<std::string> env = door_environment(launch, line_setting);
  // These pointers lead into the strings of env, as those of argv do into args, so neither vector
  // may change between here and execve.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {"tumbrx"};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dir_text = dir.string();

  pid_t pid = fork();
  if (pid < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    if (chdir(dir_text.c_str()) != 0) _exit(120);
    bool stdio = launch.line == CallerLine::stdio_socket || launch.line == CallerLine::stdio_pipes;
    bool host_socket = launch.line == CallerLine::host_socket || launch.line == CallerLine::host_telnet;
    int in = out_of_the_way(child_in), out = out_of_the_way(child_out);
    int nothing = out_of_the_way(null_fd), diagnostics = out_of_the_way(err);
    int terminal = out_of_the_way(child_terminal), stray = out_of_the_way(child_stray);
    // This branch serves stdio_pty and connect_tcp. The latter has no line descriptor to pass on,
    // since the door makes its own connection.
    if (terminal >= 0) {
      // A session of its own with the pty as its controlling terminal, as
      // forkpty and node-pty start a door: closing the master hangs it up.
      setsid();
      // Only a session leader without a controlling terminal can take one, so setsid has to come
      // first.
      ioctl(terminal, TIOCSCTTY, 0);
      dup2(terminal, 0);
      dup2(terminal, 1);
      dup2(terminal, 2);
    } else if (stdio) {
      dup2(in, 0);
      dup2(out, 1);
    } else {
      // dup2 clears close-on-exec on the new number, so the door keeps this descriptor while the
      // high copies vanish at exec. On the pty line in is -1 and nothing is passed, as the door
      // opens the device by its path.
      if (in >= 0) dup2(in, host_socket ? launch.door_fd : door_line_fd);
      dup2(nothing, 0);
      dup2(nothing, 1);
    }
    // A door on a terminal keeps its standard error there. On those lines door.stderr stays empty,
    // and the messages arrive in received for stdio_pty or in terminal_received for connect_tcp.
    if (terminal < 0 && diagnostics >= 0) dup2(diagnostics, 2);
    if (stray >= 0) dup2(stray, launch.stray_socket_fd);
    // execve returns only on failure. Status 121 then reaches the test as the exit code, as 120
    // does for a failed chdir. _exit skips the exit handlers and stream buffers copied from the
    // test process.
    execve(TUMBRX_PROGRAM, argv.data(), envp.data());
    _exit(121);
  }
  door.pid = pid;
  // The parent must drop its copies of the door's ends. While it held one, the line would stay
  // open after the door had ended, and pump would never see end of file.
  if (child_in >= 0) close(child_in);
  if (child_out >= 0 && child_out != child_in) close(child_out);
  if (child_terminal >= 0) close(child_terminal);
  if (child_stray >= 0) close(child_stray);
  if (err >= 0) close(err);
  if (null_fd >= 0) close(null_fd);
  if (listener >= 0) {
    // The caller is whoever the door connects to; a door that never does
    // fails the start (a bounded wait that also sees the door end).
    auto until = Clock::now() + Millis(10000);
    while (door.to_door < 0 && Clock::now() < until) {
      pollfd p{listener, POLLIN, 0};
      // The poll is cut into 50 ms slices so that the end of the door is noticed between them. The
      // accepted socket is made non-blocking here because the earlier set_nonblocking calls came
      // before it existed.
      if (poll(&p, 1, 50) > 0) door.to_door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      int status = 0;
      if (door.to_door < 0 && waitpid(door.pid, &status, WNOHANG) == door.pid) {
        door.exited = true;
        // waitpid can report a child's end only once, so the result is stored for wait_exit, which
        // then returns at once. A door ended by SIGSEGV (11) gets 139.
        door.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
    }
    close(listener);
    if (door.to_door < 0) {
      why = door.exited ? "the door ended (exit code " + std::to_string(door.exit_code) + ") without connecting to " +
                              line_setting
                        : "the door did not connect to " + line_setting + " within 10 s";
      return false;
    }
    door.from_door = door.to_door;
  }
  return true;
}

namespace {

// The connect_tcp pty: whatever the door writes there is kept, so it never
// blocks on a full terminal.
void drain_terminal(DoorProcess& door) {
  if (door.terminal < 0) return;
  char buf[4096];
  ssize_t n;
  // The master does not block, so the loop ends with an error once nothing is waiting, or when no
  // slave is open any more.
  while ((n = read(door.terminal, buf, sizeof buf)) > 0)
    door.terminal_received.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

// The terminal is drained first, even when the line is closed or the caller has stopped reading.
// In those two cases the call still sleeps for wait, so loops built on it do not spin. With
// reading false the door's output stays in the kernel's buffers until its writes stall.
void pump(DoorProcess& door, Millis wait) {
  drain_terminal(door);
  if (door.closed || door.from_door < 0 || !door.reading) {
    if (wait.count() > 0) poll(nullptr, 0, static_cast<int>(wait.count()));
    return;
  }
  pollfd p{door.from_door, POLLIN, 0};
  // A hang-up also makes poll return, so the read below gets to see the end of the line. A wait of
  // 0 only checks what is there now.
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
  for (;;) {
    char buf[8192];
    ssize_t n = read(door.from_door, buf, sizeof buf);
    if (n > 0) {
      door.received.append(buf, static_cast<std::size_t>(n));
      take_plain(door, buf, static_cast<std::size_t>(n));
      // The door has the device open once it has written to it.
      if (door.line == CallerLine::pty) close_fd(door.pty_slave);
      continue;
    }
    // EAGAIN means everything available has been taken. After an interrupted read nothing is lost,
    // as the next pump goes on from there.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // End of file, or EIO from a pty master whose slave side is closed.
    door.closed = true;
    return;
  }
}

// A write may take only part of the keys, and sent carries the rest into the next try. The
// deadline is looked at after a write that took nothing, so even a limit of 0 makes one attempt.
bool send_keys(DoorProcess& door, std::string_view keys, Millis within) {
  auto until = Clock::now() + within;
  std::size_t sent = 0;
  while (sent < keys.size()) {
    if (door.to_door < 0) return false;
    ssize_t n = write(door.to_door, keys.data() + sent, keys.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (Clock::now() > until) return false;
    pump(door, Millis(10));  // the door may be waiting for us to read
  }
  return true;
}

// The search comes before the check for a closed line, so text in the door's last output is still
// found. With "Menu> Menu> " in plain and mark at 0, a first wait for "Menu>" moves mark to 5, and
// a second finds the text at 6 and moves it to 11. A failed wait leaves mark where it was.
bool expect_text(DoorProcess& door, std::string_view text, Millis within) {
  auto until = Clock::now() + within;
  for (;;) {
    std::size_t at = door.plain.find(text, door.mark);
    if (at != std::string::npos) {
      door.mark = at + text.size();
      return true;
    }
    if (door.closed || Clock::now() > until) return false;
    pump(door, Millis(20));
  }
}

// Quiet is counted from the call itself, so a door that sends nothing costs one quiet period. The
// size of received is watched rather than that of plain, because a colour change or cursor move
// also shows that drawing goes on.
void settle(DoorProcess& door, Millis quiet, Millis within) {
  auto until = Clock::now() + within;
  auto last_change = Clock::now();
  std::size_t seen = door.received.size();
  while (!door.closed && Clock::now() < until && Clock::now() - last_change < quiet) {
    pump(door, Millis(20));
    if (door.received.size() != seen) {
      seen = door.received.size();
      last_change = Clock::now();
    }
  }
}

// After hang_up this is true at once. While reading is false pump never reaches end of file, so an
// open line then runs to the time limit.
bool wait_closed(DoorProcess& door, Millis within) {
  auto until = Clock::now() + within;
  while (!door.closed) {
    if (door.from_door < 0 || Clock::now() > until) return false;
    pump(door, Millis(20));
  }
  return true;
}

// The door is polled without blocking and pumped in between, because one stuck writing to a full
// line could never end.
bool wait_exit(DoorProcess& door, Millis within, bool kill_when_late) {
  if (door.exited) return true;
  auto until = Clock::now() + within;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(door.pid, &status, WNOHANG);
    if (r == door.pid) {
      door.exited = true;
      door.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // The door's last bytes may still be in the line, and this takes them in so that later
      // searches find them.
      pump(door, Millis(0));
      return true;
    }
    if (Clock::now() > until) {
      if (!kill_when_late) return false;
      kill(door.pid, SIGKILL);
      // This wait can block because SIGKILL cannot be caught or ignored. The result is false
      // although exited is now set, so a late door can be told from one that ended by itself.
      waitpid(door.pid, &status, 0);
      door.exited = true;
      door.exit_code = 128 + SIGKILL;
      return false;
    }
    pump(door, Millis(20));
  }
}

// What arrived earlier stays in received and plain and can still be searched. The connect_tcp
// terminal and the stray socket remain open, so only the line itself is lost to the door.
void hang_up(DoorProcess& door) {
  if (door.from_door != door.to_door) close_fd(door.from_door);
  close_fd(door.to_door);
  door.from_door = -1;
  close_fd(door.pty_slave);
  door.closed = true;
}

// This neither uses nor moves mark, so bytes that came before an earlier expect_text match as
// well, and repeated calls find the same place again.
bool expect_bytes(DoorProcess& door, std::string_view bytes, Millis within) {
  auto until = Clock::now() + within;
  for (;;) {
    if (door.received.find(bytes) != std::string::npos) return true;
    if (door.closed || Clock::now() > until) return false;
    pump(door, Millis(20));
  }
}

// Each call returns only what came since the one before, because reading takes the bytes off the
// socket.
std::string stray_received(DoorProcess& door) {
  std::string got;
  if (door.stray < 0) return got;
  char buf[4096];
  ssize_t n;
  while ((n = read(door.stray, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  return got;
}

// A file that cannot be opened gives an empty string.
std::string door_stderr(const DoorProcess& door) {
  std::ifstream in(door.stderr_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The cut is made by bytes and may fall inside an escape sequence. A line feed is written as its
// escape and then as a real line break, which keeps the door's lines apart; bytes from 0x7F up
// appear in hex, such as \xC9.
std::string received_tail(const DoorProcess& door, std::size_t bytes) {
  std::string tail = door.received.size() > bytes ? door.received.substr(door.received.size() - bytes) : door.received;
  std::string out;
  for (unsigned char c : tail) {
    if (c == 0x1B) out += "\\e";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n\n";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out;
}

// Works on a whole capture, with no state between calls, and leaves ANSI sequences in. For FF FB
// 01 41 the index moves by 2 at the command, the loop's own step passes the option byte, and "A"
// is what remains. A single 0xFF at the very end is dropped.
std::string without_telnet(const std::string& wire) {
  std::string out;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(wire[i]);
    if (b != 0xFF) {
      out += wire[i];
      continue;
    }
    if (i + 1 >= wire.size()) break;
    unsigned char cmd = static_cast<unsigned char>(wire[i + 1]);
    if (cmd == 0xFF) {
      out += wire[i];
      ++i;
    } else if (cmd >= 0xFB && cmd <= 0xFE) {
      i += 2;
    } else if (cmd == 0xFA) {
      std::size_t end = wire.find("\xFF\xF0", i);
      // end + 1 is the closing 0xF0, which the loop's step then passes. A subnegotiation that is
      // never closed swallows the rest.
      i = end == std::string::npos ? wire.size() : end + 1;
    } else {
      ++i;
    }
  }
  return out;
}
