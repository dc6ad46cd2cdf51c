// The play register and the winners file as a board's years and its other
// nodes leave them, with the real tumbrx on a board of several nodes (each
// caller on a socket pair, the system directories through a drive letter):
// a register past 65,536 records, a node stopped while it holds a file's
// guard, another program's lock on the whole register, a register the door
// may not write, and sixty-four nodes at once with one stopped inside a guard.
// Every caller either plays and is recorded, or is told why not and logged;
// no record or line is lost, doubled or torn.
//
// A node is stopped inside a guard the way a stalled machine would be: while
// it holds the guard it reads the file, and another process's lock on the
// bytes read keeps it there (the read is refused and tried again after a
// pause) until the test has seen the guard held and sent SIGSTOP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "door/pcboard_records.h"
#include "game/caller_records_test_support.h"
#include "game/game_test_files.h"
#include "test_support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr const char* busy_text = "The door's files are busy; please try again later.";
constexpr const char* title_text = "Compiled on 04/21/91";
constexpr const char* played_text = "You've already played today";
constexpr const char* first_digit_text = "Enter digit number one";
constexpr const char* win_text = "That's right!, You've broke into the vault!";
constexpr const char* winners_wait_text = "The winners file is busy; please wait...";

// Typed keys: the title's Enter, A at the menu; a wrong attempt given up and Q;
// the fixed combination.
constexpr const char* to_attempt = "\rA\r";
constexpr const char* lose_and_quit = "1\r2\r3\rN\rQ\r";
constexpr const char* win = "12\r34\r56\r";

std::string mmddyy(std::time_t t) {
  char buf[16];
  std::strftime(buf, sizeof buf, "%m-%d-%y", std::localtime(&t));
  return buf;
}
std::string today() { return mmddyy(std::time(nullptr)); }
std::string yesterday() { return mmddyy(std::time(nullptr) - 86400); }

// A register record as the door writes it: the length 35, then
// "MM-DD-YY,NAME" padded with spaces.
std::string play_record(const std::string& date, const std::string& name) {
  std::string text = date + "," + name;
  text.resize(35, ' ');
  return std::string(1, '\x23') + text;
}

// A register of count callers who played yesterday, "OLD CALLER n".
std::string old_register(int count) {
  std::string all;
  all.reserve(static_cast<std::size_t>(count) * 36);
  const std::string date = yesterday();
  for (int i = 0; i < count; ++i) all += play_record(date, "OLD CALLER " + std::to_string(i));
  return all;
}

std::string record_at(const std::string& dat, std::size_t r) { return dat.substr(36 * r, 36); }

// A caller-log line as the door writes it: six spaces, the text, blanks to 62.
std::string logged(const std::string& text) {
  std::string line = "      " + text;
  line.resize(62, ' ');
  return line;
}

// Another program's exclusive lock on bytes of a file (length 0: to the end
// and beyond, the whole file), held by a child process until let go.
struct ForeignLock {
  pid_t pid = -1;
  int release = -1;
};

ForeignLock take_foreign_lock(const fs::path& file, off_t start, off_t length) {
  int ready[2];
  int release[2];
  ForeignLock lock;
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) return lock;
  lock.pid = fork();
  if (lock.pid == 0) {
    // Nothing of the test but the two pipes stays open here: a caller's
    // socket held by this child would never show the door a hang-up.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != ready[1] && fd != release[0]) close(fd);
    const int fd = open(file.c_str(), O_RDWR);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    if (fd < 0 || fcntl(fd, F_SETLKW, &l) != 0) _exit(1);
    if (write(ready[1], "y", 1) != 1) _exit(1);
    char c;
    while (read(release[0], &c, 1) > 0) {}
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  lock.release = release[1];
  pollfd p{ready[0], POLLIN, 0};
  char c = 0;
  if (poll(&p, 1, 5000) <= 0 || read(ready[0], &c, 1) != 1 || c != 'y') {
    ADD_FAILURE() << "the foreign lock on " << file << " could not be taken";
    kill(lock.pid, SIGKILL);
  }
  close(ready[0]);
  return lock;
}

void let_go(ForeignLock& lock) {
  if (lock.pid <= 0) return;
  close(lock.release);
  waitpid(lock.pid, nullptr, 0);
  lock.pid = -1;
}

// Whether some process holds the update guard of a file (its byte at
// 0x7FFFFFFF).
bool guard_held(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0x7FFFFFFF;
  probe.l_len = 1;
  const bool held = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return held;
}

// One node of the board with its caller.
struct Node {
  int number = 0;  // 1..64; the caller's USERS record is number + 1
  std::string name;
  std::string first;
  bool wins = false;
  int socket = -1;  // our end of the caller's line
  pid_t pid = -1;
  std::string keys;  // typed, not yet sent
  std::string received;
  std::size_t mark = 0;
  int exit_code = -1;  // 128 + signal when a signal ended it
};

struct Launch {
  std::vector<std::string> env;  // NAME=value
  // The door may not write files its mode forbids, even when the test runs
  // as root (the bounding set loses CAP_DAC_OVERRIDE before the exec).
  bool honour_file_modes = false;
};

class SharedRegisterTest : public ::testing::Test {
 protected:
  void SetUp() override { board_ = shared_demo_board(root_); }

  void TearDown() override {
    for (ForeignLock& l : locks_) let_go(l);
    for (auto& n : nodes_) end_node(*n);
    if (HasFailure()) temp_.keep();
    else std::printf("the board is kept in %s\n", root_.c_str());
  }

  fs::path dat() const { return board_ / "TUMBRX.DAT"; }
  fs::path winners() const { return board_ / "WINROLLS"; }

  // A node with its caller seated: its system directory, PCBOARD.SYS, and the
  // caller's USERS record.
  Node& seat(const std::string& name, const std::string& first, bool wins = false) {
    auto n = std::make_unique<Node>();
    n->number = static_cast<int>(nodes_.size()) + 1;
    n->name = name;
    n->first = first;
    n->wins = wins;
    TestCaller c;
    c.name = name;
    c.first = first;
    c.speed = "38400";
    const int user = n->number + 1;
    std::string users = read_file(board_ / "USERS");
    users.resize(std::max<std::size_t>(users.size(), 400u * user), '\0');
    std::memcpy(users.data() + 400 * (user - 1), user_record_of(c).data(), 400);
    write_file(board_ / "USERS", users);
    fs::create_directories(node_dir(*n));
    fs::copy_file(board_ / "PCBOARD.DAT", node_dir(*n) / "PCBOARD.DAT", fs::copy_options::overwrite_existing);
    write_file(node_dir(*n) / "PCBOARD.SYS", pcboard_sys_of(c, user));
    nodes_.push_back(std::move(n));
    return *nodes_.back();
  }

  fs::path node_dir(const Node& n) const {
    return root_ / "nodes" / ((n.number < 10 ? "NODE0" : "NODE") + std::to_string(n.number));
  }

  // The caller calls: the door starts on the node (again, after an earlier call).
  void call(Node& n, const Launch& launch = {}) {
    end_node(n);
    n.received.clear();
    n.mark = 0;
    n.keys.clear();
    n.exit_code = -1;
    // Each call is a new one: the host writes the node's PCBOARD.SYS afresh.
    TestCaller c;
    c.name = n.name;
    c.first = n.first;
    c.speed = "38400";
    write_file(node_dir(n) / "PCBOARD.SYS", pcboard_sys_of(c, n.number + 1));
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const std::string system_dir = "N:\\" + node_dir(n).filename().string();
    n.pid = fork();
    if (n.pid == 0) {
      fcntl(sv[1], F_SETFD, 0);  // the door's end alone goes through the exec
      if (chdir(board_.c_str()) != 0) _exit(120);
      setenv("HVKCOM1", ("fd:" + std::to_string(sv[1])).c_str(), 1);
      setenv("HVKCONSOLE", "none", 1);
      setenv("HVKDRIVE_N", (root_ / "nodes").c_str(), 1);
      for (const char* v : {"HVKDEBUG", "CAPFILE", "RETRY_COUNT"}) unsetenv(v);
      for (const std::string& e : launch.env) putenv(const_cast<char*>(e.c_str()));
      if (launch.honour_file_modes && geteuid() == 0 && prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0)
        _exit(123);
      execl(TUMBRX_PROGRAM, "tumbrx", "TUMBRX.CNF", system_dir.c_str(), static_cast<char*>(nullptr));
      _exit(121);
    }
    close(sv[1]);
    n.socket = sv[0];
  }

  void type(Node& n, const std::string& keys) { n.keys += keys; }

  // Serves every running node for up to ms: their keys go out, what they send
  // comes in, ended doors are reaped. Returns early when something came.
  void pump(int ms) {
    std::vector<pollfd> fds;
    std::vector<Node*> of;
    for (auto& n : nodes_) {
      if (n->socket < 0) continue;
      fds.push_back({n->socket, static_cast<short>(POLLIN | (n->keys.empty() ? 0 : POLLOUT)), 0});
      of.push_back(n.get());
    }
    if (!fds.empty() && poll(fds.data(), fds.size(), ms) > 0) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        Node& n = *of[i];
        if (fds[i].revents & POLLOUT) {
          const ssize_t w = write(n.socket, n.keys.data(), n.keys.size());
          if (w > 0) n.keys.erase(0, static_cast<std::size_t>(w));
        }
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          char buf[8192];
          const ssize_t got = read(n.socket, buf, sizeof buf);
          if (got > 0) {
            n.received.append(buf, static_cast<std::size_t>(got));
          } else {
            close(n.socket);
            n.socket = -1;
          }
        }
      }
    } else if (fds.empty()) {
      poll(nullptr, 0, ms);
    }
    for (auto& n : nodes_) {
      if (n->pid <= 0 || n->exit_code >= 0) continue;
      int status = 0;
      if (waitpid(n->pid, &status, WNOHANG) == n->pid)
        n->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }

  // Waits until the caller has received text after the mark; the mark moves
  // past it. Every other node is served meanwhile.
  bool sees(Node& n, const std::string& text, Millis within = Millis(10000)) {
    const auto until = Clock::now() + within;
    for (;;) {
      const std::size_t at = n.received.find(text, n.mark);
      if (at != std::string::npos) {
        n.mark = at + text.size();
        return true;
      }
      if (Clock::now() > until || n.exit_code >= 0) return false;
      pump(50);
    }
  }

  bool ends(Node& n, Millis within = Millis(10000)) {
    const auto until = Clock::now() + within;
    while (n.exit_code < 0 && Clock::now() < until) pump(50);
    return n.exit_code >= 0;
  }

  // Waits until the guard of file is held (by the one node that can hold it).
  bool guard_held_within(const fs::path& file, Millis within) {
    const auto until = Clock::now() + within;
    while (!guard_held(file)) {
      if (Clock::now() > until) return false;
      pump(10);
    }
    return true;
  }

  void end_node(Node& n) {
    if (n.pid > 0 && n.exit_code < 0) {
      kill(n.pid, SIGKILL);
      waitpid(n.pid, nullptr, 0);
    }
    if (n.socket >= 0) close(n.socket);
    n.socket = -1;
    n.pid = -1;
  }

  std::string tail(const Node& n) const {
    std::string t = n.received.size() > 1500 ? n.received.substr(n.received.size() - 1500) : n.received;
    for (char& c : t)
      if (static_cast<unsigned char>(c) < 32 && c != '\n') c = '.';
    return t;
  }

  std::vector<std::string> caller_log() const { return lines_of(read_file(board_ / "CALLER")); }
  int logged_count(const std::string& text) const {
    const auto log = caller_log();
    return static_cast<int>(std::count(log.begin(), log.end(), logged(text)));
  }

  ForeignLock& lock_foreign(const fs::path& file, off_t start, off_t length) {
    locks_.push_back(take_foreign_lock(file, start, length));
    return locks_.back();
  }

  test_support::TempDir temp_{"tumbrx-register-"};
  fs::path root_ = temp_.path();
  fs::path board_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::deque<ForeignLock> locks_;  // references to them stay good
};

#define ASSERT_SEES(node, text)                                                                                \
  ASSERT_TRUE(sees(node, text)) << (node).name << " waited in vain for \"" << (text) << "\"; received last:\n" \
                                << tail(node)
#define ASSERT_ENDS(node) \
  ASSERT_TRUE(ends(node)) << (node).name << "'s door did not end; received last:\n" << tail(node)

}  // namespace

// --- Row by row: what a board's years and its neighbours do ----------------------

TEST_F(SharedRegisterTest, RegisterPast65536Records_ReadToItsEndAtOnce) {
  // Records 0..65,535 are old callers; 65,536 (the first a 16-bit number
  // cannot name) is Bob's of yesterday, 65,537 Ann's of today.
  std::string all = old_register(65536);
  all += play_record(yesterday(), "BOB LATECOMER");
  all += play_record(today(), "ANN EARLYBIRD");
  write_file(dat(), all);

  Node& bob = seat("BOB LATECOMER", "BOB");
  const auto t0 = Clock::now();
  call(bob);
  ASSERT_SEES(bob, title_text);
  EXPECT_LT(Clock::now() - t0, Millis(1000)) << "start to title";
  type(bob, std::string(to_attempt) + lose_and_quit);
  ASSERT_SEES(bob, first_digit_text);
  ASSERT_ENDS(bob);
  EXPECT_EQ(bob.exit_code, 0);
  // Bob's own record, past the 16-bit wrap, has today's date; nothing else moved.
  std::string expected = all;
  expected.replace(36 * 65536, 36, play_record(today(), "BOB LATECOMER"));
  EXPECT_TRUE(read_file(dat()) == expected) << "TUMBRX.DAT changed elsewhere than record 65,536";

  // Ann's record of today, the last of the register, is found.
  Node& ann = seat("ANN EARLYBIRD", "ANN");
  call(ann);
  ASSERT_SEES(ann, played_text);
  type(ann, "\r");
  ASSERT_ENDS(ann);
  EXPECT_EQ(ann.exit_code, 0);
  EXPECT_TRUE(read_file(dat()) == expected);
  EXPECT_EQ(logged_count("ANN EARLYBIRD had already played today!"), 1);
}

TEST_F(SharedRegisterTest, RegisterOf65536Records_AHangUpOrSigtermAtTheTitleEndsTheCall) {
  write_file(dat(), old_register(65536));
  for (const int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal == 0 ? "the line closed" : "SIGTERM");
    Node& n = signal == 0 ? seat("CAROL CLOSER", "CAROL") : seat("TERRY TERMINATED", "TERRY");
    const auto t0 = Clock::now();
    call(n);
    ASSERT_SEES(n, title_text);
    EXPECT_LT(Clock::now() - t0, Millis(1000)) << "start to title";
    const auto hung_up = Clock::now();
    if (signal == 0) {
      close(n.socket);
      n.socket = -1;
    } else {
      kill(n.pid, signal);
    }
    ASSERT_TRUE(ends(n, Millis(10000)));
    EXPECT_EQ(n.exit_code, 0);
    EXPECT_LT(Clock::now() - hung_up, Millis(5000));
  }
  EXPECT_EQ(fs::file_size(dat()), 36u * 65536);
}

TEST_F(SharedRegisterTest, NodeStoppedHoldingTheRegistersGuard_AnotherCallerIsTurnedAwayAndNoPlayIsLost) {
  write_file(dat(), old_register(1000));
  Node& sam = seat("SAM STALLED", "SAM");
  Node& ted = seat("TED WAITING", "TED");

  // Sam's node takes the guard for his play and stops inside it.
  call(sam);
  ASSERT_SEES(sam, title_text);
  ForeignLock& backup = lock_foreign(dat(), 36 * 500, 36);
  type(sam, to_attempt);
  ASSERT_TRUE(guard_held_within(dat(), Millis(10000))) << tail(sam);
  kill(sam.pid, SIGSTOP);
  let_go(backup);
  const std::string before = read_file(dat());

  // Ted plays meanwhile: after the bounded wait he is told, and logged, and
  // nothing of his is written.
  call(ted);
  ASSERT_SEES(ted, title_text);
  type(ted, to_attempt);
  ASSERT_SEES(ted, busy_text);
  EXPECT_EQ(ted.received.find(first_digit_text), std::string::npos) << "Ted played unrecorded";
  type(ted, "\r");
  ASSERT_ENDS(ted);
  EXPECT_EQ(ted.exit_code, 0);
  EXPECT_EQ(logged_count("TED WAITING turned away: TUMBRX.DAT busy"), 1);
  EXPECT_TRUE(read_file(dat()) == before);

  // Sam's node resumes where it stopped and records his play after the rest.
  kill(sam.pid, SIGCONT);
  ASSERT_SEES(sam, first_digit_text);
  type(sam, lose_and_quit);
  ASSERT_ENDS(sam);
  EXPECT_EQ(sam.exit_code, 0);
  std::string dat_now = read_file(dat());
  ASSERT_EQ(dat_now.size(), 36u * 1001);
  EXPECT_EQ(dat_now.substr(0, 36 * 1000), before);
  EXPECT_EQ(record_at(dat_now, 1000), play_record(today(), "SAM STALLED"));

  // Ted calls again and plays; his record comes after Sam's, and both are
  // refused as having played today on their next call.
  call(ted);
  type(ted, std::string(to_attempt) + lose_and_quit);
  ASSERT_SEES(ted, first_digit_text);
  ASSERT_ENDS(ted);
  dat_now = read_file(dat());
  ASSERT_EQ(dat_now.size(), 36u * 1002);
  EXPECT_EQ(record_at(dat_now, 1000), play_record(today(), "SAM STALLED"));
  EXPECT_EQ(record_at(dat_now, 1001), play_record(today(), "TED WAITING"));
  for (Node* n : {&sam, &ted}) {
    call(*n);
    ASSERT_SEES(*n, played_text);
    type(*n, "\r");
    ASSERT_ENDS(*n);
  }
}

TEST_F(SharedRegisterTest, NodeStoppedHoldingTheWinnersGuard_TheNextWinnerWaitsAndBothLinesGoInWhole) {
  write_file(winners(), "\r\n@X0EOLD WINNER @X0Cbroke the vault at@X0E 09:00 @X0Con @X0E01-01-91@X0C.\r\n");
  const std::string rolls_before = read_file(winners());
  Node& sam = seat("SAM STALLED", "SAM", true);
  Node& wendy = seat("WENDY WINNER", "WENDY", true);

  call(sam);
  ASSERT_SEES(sam, title_text);
  ForeignLock& backup = lock_foreign(winners(), 0, static_cast<off_t>(rolls_before.size()));
  type(sam, std::string(to_attempt) + win);
  ASSERT_SEES(sam, win_text);
  ASSERT_TRUE(guard_held_within(winners(), Millis(10000))) << tail(sam);
  kill(sam.pid, SIGSTOP);
  let_go(backup);

  // Wendy wins meanwhile and waits for the file, told so, past the bounded
  // wait and well beyond it.
  call(wendy);
  type(wendy, std::string(to_attempt) + win);
  ASSERT_SEES(wendy, win_text);
  ASSERT_SEES(wendy, winners_wait_text);
  const auto until = Clock::now() + Millis(2000);
  while (Clock::now() < until) pump(50);
  EXPECT_LT(wendy.exit_code, 0) << "Wendy's door ended while the file was not to be had";
  EXPECT_EQ(read_file(winners()), rolls_before);

  kill(sam.pid, SIGCONT);
  ASSERT_ENDS(sam);
  ASSERT_ENDS(wendy);
  EXPECT_EQ(sam.exit_code, 0);
  EXPECT_EQ(wendy.exit_code, 0);
  const std::vector<std::string> rolls = lines_of(read_file(winners()));
  ASSERT_EQ(rolls.size(), 4u) << read_file(winners());
  EXPECT_EQ(rolls[1], lines_of(rolls_before)[1]);
  EXPECT_EQ(rolls[2].find("@X0ESAM STALLED @X0Cbroke the vault at@X0E "), 0u) << rolls[2];
  EXPECT_EQ(rolls[3].find("@X0EWENDY WINNER @X0Cbroke the vault at@X0E "), 0u) << rolls[3];
  for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(rolls[i].substr(rolls[i].size() - 13), today() + "@X0C.");
}

TEST_F(SharedRegisterTest, ForeignLockOnTheWholeRegister_PlayedTodayFailsClosed) {
  std::string all = old_register(10);
  all.replace(36 * 3, 36, play_record(today(), "ANN EARLYBIRD"));
  write_file(dat(), all);
  Node& ann = seat("ANN EARLYBIRD", "ANN");
  Node& bob = seat("BOB NEWCOMER", "BOB");
  ForeignLock& backup = lock_foreign(dat(), 0, 0);
  const Launch quick{{"RETRY_COUNT=1"}};
  // Neither the caller who played nor one who did not gets past a register
  // that cannot be read.
  for (Node* n : {&ann, &bob}) {
    call(*n, quick);
    ASSERT_SEES(*n, busy_text);
    EXPECT_EQ(n->received.find(title_text), std::string::npos) << n->name << " was let in";
    type(*n, "\r");
    ASSERT_ENDS(*n);
    EXPECT_EQ(n->exit_code, 0);
    EXPECT_EQ(logged_count(n->name + " turned away: TUMBRX.DAT busy"), 1) << n->name;
  }
  let_go(backup);
  EXPECT_TRUE(read_file(dat()) == all);
  call(ann);
  ASSERT_SEES(ann, played_text);
  type(ann, "\r");
  ASSERT_ENDS(ann);
  EXPECT_TRUE(read_file(dat()) == all);
}

TEST_F(SharedRegisterTest, RegisterTheDoorMayNotWrite_IsALoggedErrorNotAFreeGame) {
  std::string all = old_register(10);
  all.replace(36 * 4, 36, play_record(yesterday(), "RITA READONLY"));
  write_file(dat(), all);
  fs::permissions(dat(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Node& rita = seat("RITA READONLY", "RITA");
  const Launch modes{{}, true};
  // Every call the same: read through to the title, then turned away before
  // the first guess.
  for (int call_number = 1; call_number <= 2; ++call_number) {
    call(rita, modes);
    const bool titled = sees(rita, title_text);
    if (!titled && rita.exit_code == 123) GTEST_SKIP() << "root, and CAP_DAC_OVERRIDE cannot be dropped";
    ASSERT_TRUE(titled) << tail(rita);
    type(rita, to_attempt);
    ASSERT_SEES(rita, busy_text);
    EXPECT_EQ(rita.received.find(first_digit_text), std::string::npos) << "a free game";
    type(rita, "\r");
    ASSERT_ENDS(rita);
    EXPECT_EQ(rita.exit_code, 0);
    EXPECT_EQ(logged_count("RITA READONLY turned away: TUMBRX.DAT unwritable"), call_number);
  }
  EXPECT_EQ(logged_count("RITA READONLY used 0 attempt(s)"), 2);
  EXPECT_TRUE(read_file(dat()) == all);
}

TEST_F(SharedRegisterTest, RegisterThatIsNoFile_TurnsTheCallerAwayAsUnreadable) {
  Node& una = seat("UNA UNREAD", "UNA");
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a directory");
    fs::remove_all(dat());
    if (fifo) ASSERT_EQ(mkfifo(dat().c_str(), 0644), 0);
    else fs::create_directory(dat());
    call(una, Launch{{"RETRY_COUNT=1"}});
    ASSERT_SEES(una, busy_text);
    EXPECT_EQ(una.received.find(title_text), std::string::npos);
    type(una, "\r");
    ASSERT_ENDS(una);
    EXPECT_EQ(una.exit_code, 0);
  }
  EXPECT_EQ(logged_count("UNA UNREAD turned away: TUMBRX.DAT unreadable"), 2);
}

// --- Sixty-four nodes at once ---------------------------------------------------------

TEST_F(SharedRegisterTest, SixtyFourNodes_OneStoppedTenSecondsInsideAGuard_EveryCallerPlayedAndRecordedOrToldWhyNot) {
  constexpr int node_count = 64;
  write_file(dat(), old_register(500));
  const std::string old = read_file(dat());
  for (int i = 1; i <= node_count; ++i) {
    const std::string two = (i < 10 ? "0" : "") + std::to_string(i);
    seat("CALLER NUMBER " + two, "CALLER", i % 2 == 1);
  }
  const auto t0 = Clock::now();
  // Node 1, a winner, stops inside the register's guard for ten seconds.
  Node& stalled = *nodes_[0];
  call(stalled);
  ASSERT_SEES(stalled, title_text);
  ForeignLock& backup = lock_foreign(dat(), 36 * 250, 36);
  type(stalled, std::string(to_attempt) + win);
  ASSERT_TRUE(guard_held_within(dat(), Millis(10000))) << tail(stalled);
  kill(stalled.pid, SIGSTOP);
  const auto stopped_at = Clock::now();
  let_go(backup);

  // The other callers come over fourteen seconds, keys typed ahead: the
  // first ones while the node stands, the last ones after it went on.
  bool resumed = false;
  const auto serve_until = [&](Clock::time_point until) {
    while (Clock::now() < until) {
      pump(20);
      if (!resumed && Clock::now() - stopped_at >= Millis(10000)) {
        kill(stalled.pid, SIGCONT);
        resumed = true;
      }
    }
  };
  for (int i = 1; i < node_count; ++i) {
    serve_until(stopped_at + Millis(220 * i));
    Node& n = *nodes_[static_cast<std::size_t>(i)];
    call(n);
    type(n, std::string(to_attempt) + (n.wins ? win : lose_and_quit));
  }
  serve_until(stopped_at + Millis(10000));
  const auto deadline = Clock::now() + Millis(30000);
  for (auto& n : nodes_) {
    while (n->exit_code < 0 && Clock::now() < deadline) pump(50);
    EXPECT_EQ(n->exit_code, 0) << n->name << " received last:\n" << tail(*n);
  }
  EXPECT_LT(Clock::now() - t0, Millis(60000));
  ASSERT_FALSE(HasFailure());

  // Every caller either played (and is recorded) or was told why not.
  const std::string dat_now = read_file(dat());
  ASSERT_EQ(dat_now.size() % 36, 0u);
  ASSERT_EQ(dat_now.substr(0, old.size()), old);
  std::map<std::string, int> recorded;
  for (std::size_t r = 500; r < dat_now.size() / 36; ++r) {
    const std::string record = record_at(dat_now, r);
    EXPECT_EQ(record[0], '\x23') << "record " << r;
    EXPECT_EQ(record.substr(1, 9), today() + ",") << "record " << r;
    std::string name = record.substr(10);
    name.erase(name.find_last_not_of(' ') + 1);
    ++recorded[name];
  }
  std::vector<std::string> winners_expected;
  int turned_away = 0;
  for (auto& n : nodes_) {
    const bool told = n->received.find(busy_text) != std::string::npos;
    const bool played = n->received.find(first_digit_text) != std::string::npos;
    EXPECT_NE(told, played) << n->name;
    EXPECT_EQ(recorded[n->name], played ? 1 : 0) << n->name;
    EXPECT_EQ(logged_count(n->name + " turned away: TUMBRX.DAT busy"), told ? 1 : 0) << n->name;
    EXPECT_EQ(logged_count(n->name + " used " + (played ? "1" : "0") + " attempt(s)"), 1) << n->name;
    if (told) ++turned_away;
    if (!played || !n->wins) continue;
    EXPECT_NE(n->received.find(win_text), std::string::npos) << n->name;
    EXPECT_EQ(logged_count(n->name + " broke the vault!"), 1) << n->name;
    winners_expected.push_back(n->name);
  }
  EXPECT_EQ(dat_now.size() / 36 - 500, static_cast<std::size_t>(node_count - turned_away));
  // The callers of the stop's first seconds were turned away, the last ones
  // played, the stopped node's own caller among them.
  EXPECT_GT(turned_away, 0);
  EXPECT_LT(turned_away, node_count - 1);
  EXPECT_EQ(recorded[stalled.name], 1);

  // The winners file: its empty first line, then one whole line per winner.
  const std::vector<std::string> rolls = lines_of(read_file(winners()));
  ASSERT_EQ(rolls.size(), winners_expected.size() + 1) << read_file(winners());
  EXPECT_EQ(rolls[0], "");
  std::map<std::string, int> rolled;
  for (std::size_t i = 1; i < rolls.size(); ++i) {
    const std::string& line = rolls[i];
    const std::size_t name_end = line.find(" @X0Cbroke the vault at@X0E ");
    ASSERT_NE(name_end, std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 13), today() + "@X0C.") << line;
    ++rolled[line.substr(4, name_end - 4)];
  }
  for (const std::string& w : winners_expected) EXPECT_EQ(rolled[w], 1) << w;

  // The caller log: every line whole, 62 columns and CR LF.
  const std::string log = read_file(board_ / "CALLER");
  ASSERT_EQ(log.size() % 64, 0u);
  for (std::size_t at = 0; at < log.size(); at += 64) EXPECT_EQ(log.substr(at + 62, 2), "\r\n") << at;
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();
}
