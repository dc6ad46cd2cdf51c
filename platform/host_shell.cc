// The shell runs in a child of its own. When the sysop's terminal is the door's
// controlling terminal and the door holds its foreground, the child gets a
// process group of its own and the foreground, so the terminal's Ctrl-C and
// Ctrl-Z reach the shell and never the door; otherwise it starts a session of
// its own, which keeps it away from whatever terminal the door's session has
// (the caller's pty, when the caller's line is stdio).
#include "platform/host_shell.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/cp437_glyphs.h"

namespace {

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void append_utf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The terminal's own controls (line ends, tab, bell, backspace, escape) stay
// what they are; every other byte is shown as the PC shows it.
bool terminal_control(unsigned char b) {
  return b == '\r' || b == '\n' || b == '\t' || b == '\a' || b == '\b' || b == 0x1B;
}

std::string terminal_text_of(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    auto b = static_cast<unsigned char>(c);
    if (terminal_control(b)) out += c;
    else append_utf8(out, cp437_glyphs[b]);
  }
  return out;
}

void set_disposition(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

void close_from(int first, int except) {
  if (except >= first) {
    if (except > first && close_range(static_cast<unsigned>(first), static_cast<unsigned>(except - 1), 0) != 0) {
      for (int fd = first; fd < except; ++fd) close(fd);
    }
    first = except + 1;
  }
  if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  long limit = sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = first; fd < limit; ++fd) close(fd);
}

enum class Handover { foreground, own_session };

[[noreturn]] void run_child(const std::string& path, int terminal_fd, Handover handover, int report_fd) {
  if (handover == Handover::foreground) {
    setpgid(0, 0);
    set_disposition(SIGTTOU, SIG_IGN, nullptr);
    tcsetpgrp(terminal_fd, getpid());
  } else {
    setsid();
    // Succeeds only for a terminal that no session controls; the shell then
    // has job control there. Without it the shell still runs, only Ctrl-C
    // does not interrupt it.
    if (terminal_fd >= 0) ioctl(terminal_fd, TIOCSCTTY, 0);
  }
  int in = terminal_fd;
  if (in < 0) in = open("/dev/null", O_RDWR);
  if (in < 0) {
    int e = errno;
    ssize_t unused = write(report_fd, &e, sizeof e);
    (void)unused;
    _exit(127);
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if (in == fd) fcntl(fd, F_SETFD, 0);
    else dup2(in, fd);
  }
  close_from(3, report_fd);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGCHLD, SIGALRM})
    set_disposition(sig, SIG_DFL, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  execv(path.c_str(), argv);
  int e = errno;
  ssize_t unused = write(report_fd, &e, sizeof e);
  (void)unused;
  _exit(127);
}

// The door takes its terminal back. It is in the background now, so the
// change would stop it with SIGTTOU unless that is blocked.
void take_foreground_back(int terminal_fd) {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(terminal_fd, getpgrp());
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

int host_run_shell(std::string_view program, int terminal_fd, std::string_view notice) {
  if (program.empty() || program.find('\0') != std::string_view::npos) return host_shell_not_started;
  const std::string path(program);
  if (terminal_fd >= 0 && !isatty(terminal_fd)) terminal_fd = -1;
  const Handover handover =
      terminal_fd >= 0 && tcgetsid(terminal_fd) == getsid(0) && tcgetpgrp(terminal_fd) == getpgrp()
          ? Handover::foreground
          : Handover::own_session;
  if (terminal_fd >= 0 && !notice.empty()) write_all(terminal_fd, terminal_text_of(notice));

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return host_shell_not_started;
  struct sigaction old_int {
  }, old_quit{};
  set_disposition(SIGINT, SIG_IGN, &old_int);
  set_disposition(SIGQUIT, SIG_IGN, &old_quit);

  pid_t pid = fork();
  if (pid == 0) run_child(path, terminal_fd, handover, report[1]);
  close(report[1]);
  int result = host_shell_not_started;
  if (pid > 0) {
    // Both sides set the group, so whichever runs first the shell has it.
    if (handover == Handover::foreground) setpgid(pid, pid);
    int exec_error = 0;
    ssize_t n;
    do n = read(report[0], &exec_error, sizeof exec_error);
    while (n < 0 && errno == EINTR);
    bool started = n != static_cast<ssize_t>(sizeof exec_error);
    int status = 0;
    for (;;) {
      pid_t r = waitpid(pid, &status, WUNTRACED);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        started = false;
        break;
      }
      // Nothing above the shell could ever resume it: a stopped shell goes on.
      if (WIFSTOPPED(status)) {
        kill(handover == Handover::foreground ? -pid : pid, SIGCONT);
        continue;
      }
      break;
    }
    if (handover == Handover::foreground) take_foreground_back(terminal_fd);
    if (started) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    }
  }
  close(report[0]);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}
