// Thirty-two nodes of one board at once: the real tumbrx started together for
// 32 callers, each on its own socket pair with its own node directory (the
// system directory through a drive letter), all in the one board directory
// whose play register, winners file, configuration file and caller log they
// share. Every caller plays one attempt against a fixed combination, every
// fourth one wins; afterwards no record, line or file may be lost, doubled,
// interleaved or half written.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "door/pcboard_records.h"
#include "game/caller_records_test_support.h"
#include "game/game_test_files.h"
#include "test_support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int node_count = 32;

std::string today_mmddyy() {
  const std::time_t now = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m-%d-%y", std::localtime(&now));
  return buf;
}

struct Node;
TestCaller caller_of(const Node& n);

struct Node {
  int number = 0;    // 1..32
  std::string name;  // the caller's full name
  std::string first;
  bool wins = false;
  std::string keys;  // typed ahead
  int socket = -1;   // our end of the caller's line
  pid_t pid = -1;
  std::size_t sent = 0;
  bool done = false;
  std::string received;
  int exit_code = -1;
};

TestCaller caller_of(const Node& n) {
  TestCaller c;
  c.name = n.name;
  c.first = n.first;
  c.speed = "38400";
  return c;
}

class SharedBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = shared_demo_board(root_);
    std::string users = read_file(board_ / "USERS");
    users.resize(400 * (node_count + 1), '\0');
    for (int i = 1; i <= node_count; ++i) {
      Node n;
      n.number = i;
      const std::string two = (i < 10 ? "0" : "") + std::to_string(i);
      n.name = "CALLER NUMBER " + two;
      n.first = "CALLER";
      n.wins = i % 4 == 1;
      // Title; A; the combination, or a wrong guess given up; Q back to PCBoard.
      n.keys = n.wins ? "\rA\r12\r34\r56\r" : "\rA\r1\r2\r3\rN\rQ\r";
      std::memcpy(users.data() + 400 * i, user_record_of(caller_of(n)).data(), 400);
      const fs::path dir = root_ / "nodes" / ("NODE" + two);
      fs::create_directories(dir);
      fs::copy_file(board_ / "PCBOARD.DAT", dir / "PCBOARD.DAT");
      write_file(dir / "PCBOARD.SYS", pcboard_sys_of(caller_of(n), i + 1));
      nodes_.push_back(n);
    }
    write_file(board_ / "USERS", users);
  }

  void TearDown() override {
    for (Node& n : nodes_) {
      if (n.pid > 0 && n.exit_code < 0) {
        kill(n.pid, SIGKILL);
        waitpid(n.pid, nullptr, 0);
      }
      if (n.socket >= 0) close(n.socket);
    }
    if (HasFailure()) temp_.keep();
  }

  // Starts every node's door at the same moment (the children wait on one
  // pipe that is closed when all are forked), types every caller's keys and
  // reads everything back until every line closes or the deadline passes.
  void run_all_nodes() {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    for (Node& n : nodes_) {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      n.pid = fork();
      if (n.pid == 0) {
        close(start[1]);
        close(sv[0]);
        char go;
        if (read(start[0], &go, 1) != 0) _exit(122);
        close(start[0]);
        if (chdir(board_.c_str()) != 0) _exit(120);
        const std::string line = "fd:" + std::to_string(sv[1]);
        setenv("HVKCOM1", line.c_str(), 1);
        setenv("HVKCONSOLE", "none", 1);
        setenv("HVKDRIVE_N", (root_ / "nodes").c_str(), 1);
        unsetenv("HVKDEBUG");
        unsetenv("CAPFILE");
        const std::string system_dir = "N:\\NODE" + std::string(n.number < 10 ? "0" : "") + std::to_string(n.number);
        execl(TUMBRX_PROGRAM, "tumbrx", "TUMBRX.CNF", system_dir.c_str(), static_cast<char*>(nullptr));
        _exit(121);
      }
      close(sv[1]);
      n.socket = sv[0];
    }
    close(start[0]);
    close(start[1]);  // every door goes now

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    for (;;) {
      std::vector<pollfd> fds;
      std::vector<Node*> of;
      for (Node& n : nodes_) {
        if (n.done) continue;
        const short events = static_cast<short>(POLLIN | (n.sent < n.keys.size() ? POLLOUT : 0));
        fds.push_back({n.socket, events, 0});
        of.push_back(&n);
      }
      if (fds.empty()) break;
      if (std::chrono::steady_clock::now() > deadline) {
        for (Node* n : of) ADD_FAILURE() << n->name << " did not finish; it sent:\n" << n->received;
        break;
      }
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        Node& n = *of[i];
        if (fds[i].revents & POLLOUT) {
          const ssize_t w = write(n.socket, n.keys.data() + n.sent, n.keys.size() - n.sent);
          if (w > 0) n.sent += static_cast<std::size_t>(w);
        }
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
          char buf[8192];
          const ssize_t got = read(n.socket, buf, sizeof buf);
          if (got > 0) n.received.append(buf, static_cast<std::size_t>(got));
          else n.done = true;
        }
      }
    }
    for (Node& n : nodes_) {
      if (n.done) {
        int status = 0;
        waitpid(n.pid, &status, 0);
        n.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
  }

  test_support::TempDir temp_{"tumbrx-board-"};
  fs::path root_ = temp_.path();
  fs::path board_;
  std::vector<Node> nodes_;
};

}  // namespace

TEST_F(SharedBoardTest, ThirtyTwoNodesAtOnce_LoseNothingAndTearNothing) {
  const auto t0 = std::chrono::steady_clock::now();
  run_all_nodes();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(40));
  ASSERT_FALSE(HasFailure());

  std::vector<std::string> winners;
  for (const Node& n : nodes_) {
    EXPECT_EQ(n.exit_code, 0) << n.name << " received:\n" << n.received;
    const bool won = n.received.find("That's right!, You've broke into the vault!") != std::string::npos;
    EXPECT_EQ(won, n.wins) << n.name;
    if (n.wins) winners.push_back(n.name);
  }
  const std::string today = today_mmddyy();

  // The play register: exactly one record of today for every caller, none lost
  // or doubled, every one whole.
  const std::string dat = read_file(board_ / "TUMBRX.DAT");
  ASSERT_EQ(dat.size(), 36u * node_count);
  std::map<std::string, int> recorded;
  for (int r = 0; r < node_count; ++r) {
    const std::string record = dat.substr(36 * r, 36);
    EXPECT_EQ(static_cast<unsigned char>(record[0]), 35) << "record " << r;
    EXPECT_EQ(record.substr(1, 9), today + ",") << "record " << r;
    std::string name = record.substr(10);
    name.erase(name.find_last_not_of(' ') + 1);
    ++recorded[name];
  }
  for (const Node& n : nodes_) EXPECT_EQ(recorded[n.name], 1) << n.name;

  // The winners file: the empty first line once, then one whole line per winner.
  const std::vector<std::string> rolls = lines_of(read_file(board_ / "WINROLLS"));
  ASSERT_EQ(rolls.size(), winners.size() + 1);
  EXPECT_EQ(rolls[0], "");
  std::map<std::string, int> rolled;
  for (std::size_t i = 1; i < rolls.size(); ++i) {
    const std::string& line = rolls[i];
    const std::size_t name_end = line.find(" @X0Cbroke the vault at@X0E ");
    ASSERT_NE(name_end, std::string::npos) << line;
    ASSERT_EQ(line.substr(0, 4), "@X0E") << line;
    const std::string rest = line.substr(name_end);
    // " @X0Cbroke the vault at@X0E " HH:MM " @X0Con @X0E" MM-DD-YY "@X0C."
    EXPECT_EQ(rest.size(), 28u + 5 + 12 + 8 + 5) << line;
    EXPECT_EQ(rest.substr(33, 12), " @X0Con @X0E") << line;
    EXPECT_EQ(rest.substr(45), today + "@X0C.") << line;
    ++rolled[line.substr(4, name_end - 4)];
  }
  for (const std::string& w : winners) EXPECT_EQ(rolled[w], 1) << w;

  // The caller log: every line 62 columns and CR LF, one per event, whole.
  const std::string log = read_file(board_ / "CALLER");
  ASSERT_EQ(log.size() % 64, 0u) << log;
  std::map<std::string, int> logged;
  for (std::size_t at = 0; at < log.size(); at += 64) {
    const std::string line = log.substr(at, 64);
    EXPECT_EQ(line.substr(62), "\r\n") << line;
    EXPECT_EQ(line.substr(0, 62).find_first_of("\r\n\x1a"), std::string::npos) << line;
    std::string text = line.substr(0, 62);
    text.erase(text.find_last_not_of(' ') + 1);
    ++logged[text];
  }
  for (const Node& n : nodes_) {
    EXPECT_EQ(logged["      " + n.name + " used 1 attempt(s)"], 1) << n.name;
    EXPECT_EQ(logged["      " + n.name + " broke the vault!"], n.wins ? 1 : 0) << n.name;
  }
  EXPECT_EQ(log.size() / 64, static_cast<std::size_t>(node_count) + winners.size()) << log;

  // The configuration file: eleven whole lines, the last winner one of them.
  const std::vector<std::string> config = lines_of(read_file(board_ / "TUMBRX.CNF"));
  ASSERT_EQ(config.size(), 11u);
  const std::vector<std::string> first_ten = {
      "INTERRUPT", "a golden tumbler", "0", "56", "3", "WINROLLS", "N", "Y", "100", "1"};
  EXPECT_EQ(std::vector<std::string>(config.begin(), config.begin() + 10), first_ten);
  EXPECT_NE(std::find(winners.begin(), winners.end(), config[10]), winners.end()) << config[10];

  // Every node's PCBOARD.SYS came back whole for its own caller, and no
  // scratch file of a rewrite stayed behind anywhere.
  for (const Node& n : nodes_) {
    const fs::path dir = root_ / "nodes" / ("NODE" + std::string(n.number < 10 ? "0" : "") + std::to_string(n.number));
    const std::string sys = read_file(dir / "PCBOARD.SYS");
    ASSERT_EQ(sys.size(), static_cast<std::size_t>(pcb_sys_size)) << n.name;
    EXPECT_EQ(sys.substr(84, n.name.size()), n.name);
  }
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();
}
