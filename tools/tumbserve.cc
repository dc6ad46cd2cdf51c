// tumbserve: a stand-in host for trying the door over telnet. It listens on the
// loopback address and, for each connection, prepares a node (a fresh copy of
// the board with a demo caller logged on) and starts the door there on the
// caller's socket, as a BBS that hands doors its callers' sockets would.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "tools/loopback_listener.h"
#include "tools/serve_node.h"

namespace fs = std::filesystem;

namespace {

// The door always finds its caller's socket here.
constexpr int door_socket_fd = 3;
// Seconds the doors get to finish their logoff when tumbserve is stopped, as
// a host gives between SIGTERM and SIGKILL.
constexpr int stop_grace_seconds = 10;

struct Options {
  int port = 2323;
  std::string board;
  std::string door;
  std::string work;
  std::string charset;  // empty: the door's environment decides
  int nodes = 8;
};

struct Node {
  int number;
  std::string dir;
};

int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t stop_requested = 0;

void on_signal(int sig) {
  if (sig != SIGCHLD) stop_requested = 1;
  int saved = errno;
  char c = 0;
  (void)!write(signal_pipe[1], &c, 1);
  errno = saved;
}

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: tumbserve [--port N] [--board DIR] [--door PATH] [--work DIR]\n"
               "                 [--charset utf8|cp437] [--nodes N]\n"
               "Listens on 127.0.0.1 only and runs the door for each telnet caller.\n");
}

bool parse_number(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

// The board and the door default to the ones of this build: the source
// tree's demo board and the tumbrx beside this program.
std::string program_dir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "tumbserve: %s wants a value\n", a.c_str());
      return false;
    }
    const char* v = argv[++i];
    if (a == "--port") {
      if (!parse_number(v, 0, 65535, o.port)) {
        std::fprintf(stderr, "tumbserve: --port wants a number 0..65535\n");
        return false;
      }
    } else if (a == "--nodes") {
      if (!parse_number(v, 1, 250, o.nodes)) {
        std::fprintf(stderr, "tumbserve: --nodes wants a number 1..250\n");
        return false;
      }
    } else if (a == "--board") {
      o.board = v;
    } else if (a == "--door") {
      o.door = v;
    } else if (a == "--work") {
      o.work = v;
    } else if (a == "--charset") {
      o.charset = v;
      if (o.charset != "utf8" && o.charset != "cp437") {
        std::fprintf(stderr, "tumbserve: --charset is utf8 or cp437\n");
        return false;
      }
    } else {
      std::fprintf(stderr, "tumbserve: unknown option %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

bool settle_paths(Options& o) {
  std::error_code ec;
  if (o.board.empty()) o.board = TUMBSERVE_DEFAULT_BOARD;
  if (o.door.empty()) o.door = program_dir() + "/tumbrx";
  o.board = fs::absolute(o.board, ec).lexically_normal().string();
  o.door = fs::absolute(o.door, ec).lexically_normal().string();
  if (!fs::is_directory(o.board)) {
    std::fprintf(stderr, "tumbserve: no board directory %s (--board)\n", o.board.c_str());
    return false;
  }
  if (access(o.door.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "tumbserve: the door %s cannot be run (--door): %s\n", o.door.c_str(), std::strerror(errno));
    return false;
  }
  if (o.work.empty()) {
    // A directory of its own under the temporary directory, made so that no
    // one else can have prepared it.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tumbserve-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::fprintf(stderr, "tumbserve: cannot make a work directory: %s\n", std::strerror(errno));
      return false;
    }
    o.work = pattern;
  } else {
    fs::create_directories(o.work, ec);
    o.work = fs::absolute(o.work, ec).lexically_normal().string();
    if (!fs::is_directory(o.work)) {
      std::fprintf(stderr, "tumbserve: cannot make the work directory %s\n", o.work.c_str());
      return false;
    }
  }
  return true;
}

// A node directory that no earlier connection or run has used: earlier nodes
// stay as they were left, for the sysop to look into.
int new_node_dir(const std::string& work, int& next, std::string& dir) {
  for (int tries = 0; tries < 100000; ++tries) {
    int n = next++;
    dir = work + "/node" + std::to_string(n);
    if (mkdir(dir.c_str(), 0755) == 0) return n;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void tell_caller(int fd, const char* text) { (void)!write(fd, text, std::strlen(text)); }

std::string peer_of(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "?";
  char ip[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

// The door's process: its own process group (the terminal's Ctrl-C is
// tumbserve's), the caller's socket on descriptor 3, no console, and its
// output in the node's door.log.
[[noreturn]] void run_door(const Options& o, const std::string& dir, int sock, int com_port) {
  setpgid(0, 0);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  int high = fcntl(sock, F_DUPFD_CLOEXEC, 10);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int log = open((dir + "/door.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (high < 0 || null_fd < 0 || log < 0) _exit(127);
  dup2(null_fd, 0);
  dup2(log, 1);
  dup2(log, 2);
  dup2(high, door_socket_fd);
  if (chdir(dir.c_str()) != 0) _exit(127);
  std::string com = "HVKCOM" + std::to_string(com_port);
  setenv(com.c_str(), ("telnet:" + std::to_string(door_socket_fd)).c_str(), 1);
  setenv("HVKCONSOLE", "none", 1);
  if (!o.charset.empty()) setenv("HVKCHARSET", o.charset.c_str(), 1);
  char cnf[] = "TUMBRX.CNF";
  char here[] = ".";
  char* args[] = {const_cast<char*>(o.door.c_str()), cnf, here, nullptr};
  execv(o.door.c_str(), args);
  std::fprintf(stderr, "tumbserve: cannot start %s: %s\n", o.door.c_str(), std::strerror(errno));
  tell_caller(door_socket_fd, "\r\nThe door could not be started. Goodbye.\r\n");
  _exit(127);
}

void serve_connection(const Options& o, int sock, int& next_node, std::map<pid_t, Node>& doors) {
  int on = 1;
  // Keys and their echoes are single bytes: they must not wait for company.
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::string peer = peer_of(sock);
  if (static_cast<int>(doors.size()) >= o.nodes) {
    std::printf("caller from %s turned away: all %d nodes are busy\n", peer.c_str(), o.nodes);
    tell_caller(sock, "\r\nAll nodes are busy. Please call again later.\r\n");
    return;
  }
  std::string dir;
  int number = new_node_dir(o.work, next_node, dir);
  if (number < 0) {
    std::printf("caller from %s turned away: no node directory under %s (%s)\n", peer.c_str(), o.work.c_str(),
                std::strerror(errno));
    tell_caller(sock, "\r\nThe board is not available. Please call again later.\r\n");
    return;
  }
  std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  PreparedNode node;
  if (!prepare_node(o.board, dir, now, node)) {
    std::printf("node %d: %s\n", number, node.error.c_str());
    tell_caller(sock, "\r\nThe board is not available. Please call again later.\r\n");
    return;
  }
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    std::printf("node %d: cannot start the door: %s\n", number, std::strerror(errno));
    tell_caller(sock, "\r\nThe board is not available. Please call again later.\r\n");
    return;
  }
  if (pid == 0) run_door(o, dir, sock, node.com_port);
  doors[pid] = Node{number, dir};
  std::printf("node %d: caller from %s, COM%d, in %s\n", number, peer.c_str(), node.com_port, dir.c_str());
}

void reap(std::map<pid_t, Node>& doors) {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    auto it = doors.find(pid);
    if (it == doors.end()) continue;
    if (WIFEXITED(status))
      std::printf("node %d: door ended with exit code %d\n", it->second.number, WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      std::printf("node %d: door ended by signal %d\n", it->second.number, WTERMSIG(status));
    doors.erase(it);
  }
}

void drain_signal_pipe() {
  char buf[64];
  while (read(signal_pipe[0], buf, sizeof buf) > 0) {}
}

// Every door is told to hang up, as a host does, and given its grace time to
// write its files back; what is still running then is ended.
void stop_doors(std::map<pid_t, Node>& doors) {
  for (auto& [pid, node] : doors) kill(pid, SIGTERM);
  std::time_t until = std::time(nullptr) + stop_grace_seconds;
  while (!doors.empty() && std::time(nullptr) < until) {
    pollfd p{signal_pipe[0], POLLIN, 0};
    poll(&p, 1, 200);
    drain_signal_pipe();
    reap(doors);
  }
  for (auto& [pid, node] : doors) {
    std::printf("node %d: door did not end, killed\n", node.number);
    kill(pid, SIGKILL);
  }
  while (!doors.empty()) {
    int status;
    pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) break;
    doors.erase(pid);
  }
}

void install_signals() {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("tumbserve: pipe");
    std::exit(1);
  }
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) {
    usage(stderr);
    return 2;
  }
  if (!settle_paths(o)) return 1;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  install_signals();

  int port = 0;
  std::string error;
  int listener = listen_on_loopback(o.port, port, error);
  if (listener < 0) {
    std::fprintf(stderr, "tumbserve: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on 127.0.0.1:%d (loopback only)\n", port);
  std::printf("board %s, door %s, nodes in %s%s%s\n", o.board.c_str(), o.door.c_str(), o.work.c_str(),
              o.charset.empty() ? "" : ", charset ", o.charset.c_str());
  std::printf("try: telnet 127.0.0.1 %d\n", port);

  std::map<pid_t, Node> doors;
  int next_node = 1;
  while (!stop_requested) {
    pollfd p[2] = {{listener, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) break;
    if (p[1].revents) drain_signal_pipe();
    reap(doors);
    if (stop_requested) break;
    if (p[0].revents & POLLIN) {
      int sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (sock < 0) continue;
      serve_connection(o, sock, next_node, doors);
      // The door has its own copy; the caller hears the door's hang-up only
      // when no copy is left open here.
      close(sock);
    }
  }
  close(listener);
  if (!doors.empty()) std::printf("stopping: %zu door(s) told to hang up\n", doors.size());
  stop_doors(doors);
  return 0;
}
