// Rewrites that a kill cannot leave half done, and shared files that several
// nodes update at once: a child process rewrites the configuration file or
// PCBOARD.SYS in a loop and is killed at random moments; another node holding
// a shared file's guard delays the rewrites and appends until it is done, and
// the play register's update, held back past its wait, writes nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "door/pcboard_files.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/file_test_fixture.h"
#include "foundation/program_end.h"
#include "game/attempt.h"
#include "game/game_config.h"
#include "game/game_state.h"
#include "game/play_register.h"
#include "platform/host_lock_holder.h"

namespace {

std::string crlf_lines(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

class RewriteTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    session = SessionState{};
    game_config = GameConfig{};
    game = GameState{};
    session.config_file = "TUMBRX.CNF";
    session.pcboard_sys_file = "PCBOARD.SYS";
  }
  void TearDown() override {
    foundation_settings.dos_guard_wait_ms = 3000;
    FileTest::TearDown();
  }

  // A child that runs rewrite over and over, alternating between two states
  // (set_state(0) and set_state(1)), is killed at count random moments, each
  // after a random pause once it has finished one rewrite. After every kill the
  // file must be one of the two whole. Returns how often each was found.
  std::array<int, 2> kill_while_rewriting(const std::string& file, const std::string whole[2],
                                          const std::function<void(int)>& set_state,
                                          const std::function<void()>& rewrite, int count) {
    std::array<int, 2> seen{};
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause_us(0, 4000);
    for (int i = 0; i < count; ++i) {
      int started[2];
      EXPECT_EQ(pipe(started), 0);
      const pid_t child = fork();
      if (child == 0) {
        close(started[0]);
        for (int round = 0;; ++round) {
          set_state(round % 2);
          rewrite();
          if (round == 0 && write(started[1], "s", 1) != 1) _exit(1);
        }
      }
      close(started[1]);
      char c;
      pollfd p{started[0], POLLIN, 0};
      EXPECT_GT(poll(&p, 1, 5000), 0) << "the child never finished a rewrite";
      EXPECT_EQ(read(started[0], &c, 1), 1);
      close(started[0]);
      usleep(static_cast<useconds_t>(pause_us(random)));
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended on its own";
      const std::string now = read_file(file);
      if (now == whole[0]) {
        ++seen[0];
      } else if (now == whole[1]) {
        ++seen[1];
      } else {
        ADD_FAILURE() << "kill " << i << " left " << now.size() << " bytes:\n" << now;
        break;
      }
    }
    return seen;
  }

  // The scratch files that killed rewrites left behind: only ever $<pid>.TMP.
  void expect_only_scratch_files_besides(std::initializer_list<std::string> names) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string n = entry.path().filename().string();
      bool known = false;
      for (const auto& k : names) known = known || n == k;
      const bool scratch = n.size() > 5 && n[0] == '$' && n.substr(n.size() - 4) == ".TMP";
      EXPECT_TRUE(known || scratch) << n;
    }
  }
};

constexpr const char* long_prize = "a much longer prize, a silver tumbler and a cup";

void config_state(int which) {
  game_config.comm_driver = "INTERRUPT";
  game_config.prize = which == 0 ? "a golden tumbler" : long_prize;
  game_config.award_minutes = 10;
  game_config.max_number = static_cast<std::int16_t>(which == 0 ? 9 : 99);
  game_config.tries = 3;
  game_config.winners_file = "WINROLLS";
  game_config.lock_after_win = "N";
  game_config.give_hints = "Y";
  game_config.max_security = 100;
  game_config.attempts_per_run = 2;
  game_config.last_winner = which == 0 ? "ANNE WINNER" : "BARTHOLOMEW QUINCE-WINTERBOTTOM";
}

std::string config_text(int which) {
  return crlf_lines({"INTERRUPT", which == 0 ? "a golden tumbler" : long_prize, "10", which == 0 ? "9" : "99", "3",
                     "WINROLLS", "N", "Y", "100", "2", which == 0 ? "ANNE WINNER" : "BARTHOLOMEW QUINCE-WINTERBOTTOM"});
}

void pcboard_sys_state(int which) {
  std::memset(session.pcb_sys.bytes(), which == 0 ? 'a' : 'b', 144);
  std::memset(session.pcb_sys.extension, which == 0 ? 'x' : 'y', sizeof session.pcb_sys.extension);
  session.pcb_sys.main_count = 144;
  session.pcb_sys.extension_count = 1000;
  session.user_record.last_conference_byte = static_cast<std::uint8_t>(which == 0 ? 0 : 7);
}

std::string pcboard_sys_of(int which) {
  pcboard_sys_state(which);
  session.pcb_sys.last_conference = session.user_record.last_conference_byte;
  return std::string(reinterpret_cast<const char*>(session.pcb_sys.bytes()), 144) +
         std::string(reinterpret_cast<const char*>(session.pcb_sys.extension), 1000);
}

}  // namespace

TEST_F(RewriteTest, Config_KilledAtRandomMomentsOfItsRewrite_IsAlwaysOneWholeFile) {
  const std::string whole[2] = {config_text(0), config_text(1)};
  write_file("tumbrx.cnf", whole[0]);
  const auto seen = kill_while_rewriting("tumbrx.cnf", whole, config_state, write_game_config, 150);
  // The kills fell on both sides of the rewrites, not always on one.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  expect_only_scratch_files_besides({"tumbrx.cnf"});
}

TEST_F(RewriteTest, PcboardSys_KilledAtRandomMomentsOfItsRewrite_IsAlwaysOneWholeFile) {
  const std::string whole[2] = {pcboard_sys_of(0), pcboard_sys_of(1)};
  write_file("PCBOARD.SYS", whole[0]);
  const auto seen = kill_while_rewriting("PCBOARD.SYS", whole, pcboard_sys_state, write_pcboard_sys, 150);
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  expect_only_scratch_files_besides({"PCBOARD.SYS"});
}

TEST_F(RewriteTest, Config_ReadByAnotherNodeDuringRewrites_IsAlwaysOneWholeFile) {
  write_file("tumbrx.cnf", config_text(0));
  const pid_t writer = fork();
  if (writer == 0) {
    for (int round = 0;; ++round) {
      config_state(round % 2);
      write_game_config();
    }
  }
  int reads = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) {
    game_config = GameConfig{};
    read_game_config();
    ++reads;
    const bool first = game_config.last_winner == "ANNE WINNER" && game_config.max_number == 9 &&
                       game_config.prize == "a golden tumbler";
    const bool second = game_config.last_winner == "BARTHOLOMEW QUINCE-WINTERBOTTOM" && game_config.max_number == 99 &&
                        game_config.attempts_per_run == 2;
    if (!first && !second) {
      ADD_FAILURE() << "read " << reads << " found a mixed or partial file: " << game_config.last_winner.str();
      break;
    }
  }
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  EXPECT_GT(reads, 10);
}

TEST_F(RewriteTest, LockVault_WritesTheLockWholeAndLeavesNoScratch) {
  write_file("TUMBRX.LCK", "Vault Locked at 09:00\r\n");
  lock_vault();
  const std::string lock = read_file("TUMBRX.LCK");
  ASSERT_EQ(lock.size(), 23u);
  EXPECT_EQ(lock.substr(0, 16), "Vault Locked at ");
  EXPECT_EQ(lock.substr(21), "\r\n");
  expect_only_scratch_files_besides({"TUMBRX.LCK"});
  EXPECT_FALSE(std::filesystem::exists("$" + std::to_string(getpid()) + ".TMP"));
}

TEST_F(RewriteTest, Config_RewriteWaitsForTheNodeHoldingItsGuard) {
  write_file("tumbrx.cnf", config_text(0));
  const int holder = host_start_lock_holder(host("tumbrx.cnf"), dos_guard_offset, 1);
  ASSERT_GT(holder, 0);
  foundation_settings.dos_guard_wait_ms = 250;
  config_state(1);
  const auto t0 = std::chrono::steady_clock::now();
  write_game_config();  // waits its time, then goes on without the guard
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  host_stop_lock_holder(holder);
  EXPECT_EQ(read_file("tumbrx.cnf"), config_text(1));
}

TEST_F(RewriteTest, Register_GuardHeldPastTheWait_WritesNothingAndTurnsTheCallerAway) {
  record_play("ANNE CALLER");
  const std::string before = read_file("TUMBRX.DAT");
  const int holder = host_start_lock_holder(host("TUMBRX.DAT"), dos_guard_offset, 1);
  ASSERT_GT(holder, 0);
  foundation_settings.dos_guard_wait_ms = 250;
  // Readers pass the guard at once.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(played_today("BOB CALLER"));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
  // The update waits its time, then the caller leaves and nothing is written.
  t0 = std::chrono::steady_clock::now();
  EXPECT_THROW(record_play("BOB CALLER"), ProgramEnd);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  host_stop_lock_holder(holder);
  EXPECT_EQ(read_file("TUMBRX.DAT"), before);
  session = SessionState{};
  EXPECT_FALSE(played_today("BOB CALLER"));
  record_play("BOB CALLER");
  EXPECT_EQ(std::filesystem::file_size("TUMBRX.DAT"), 72u);
  EXPECT_TRUE(played_today("bob caller"));
}

TEST_F(RewriteTest, WinnersFile_BeginsWithOneEmptyLineThenALinePerWin) {
  game_config.winners_file = "WINROLLS";
  struct Case {
    const char* before;  // nullptr: no file yet
    const char* first_lines;
  } cases[] = {
      {nullptr, "\r\n"},               // the first win on a system
      {"", "\r\n"},                    // a file with no line yet gets the same start
      {"\r\nOLD\r\n", "\r\nOLD\r\n"},  // later wins add their line only
  };
  for (const Case& c : cases) {
    std::filesystem::remove("WINROLLS");
    if (c.before) write_file("WINROLLS", c.before);
    session.full_name = "ANNE WINNER";
    write_winner_line();
    session.full_name = "BOB WINNER";
    write_winner_line();
    const std::string rolls = read_file("WINROLLS");
    const std::string start = c.first_lines;
    ASSERT_EQ(rolls.substr(0, start.size()), start) << (c.before ? c.before : "(none)");
    const std::string rest = rolls.substr(start.size());
    EXPECT_EQ(rest.find("@X0EANNE WINNER @X0Cbroke the vault at@X0E "), 0u) << rest;
    const std::size_t second = rest.find("\r\n") + 2;
    EXPECT_EQ(rest.find("@X0EBOB WINNER @X0Cbroke the vault at@X0E "), second) << rest;
    // Two whole lines, nothing more.
    EXPECT_EQ(rest.find("\r\n", second), rest.size() - 2) << rest;
    EXPECT_EQ(rest.substr(rest.size() - 7), "@X0C.\r\n") << rest;
  }
}

TEST_F(RewriteTest, WinnersFile_AppendWaitsForTheNodeHoldingItsGuardHoweverLong) {
  game_config.winners_file = "WINROLLS";
  write_file("WINROLLS", "\r\n");
  const int holder = host_start_lock_holder(host("WINROLLS"), dos_guard_offset, 1);
  ASSERT_GT(holder, 0);
  foundation_settings.dos_guard_wait_ms = 250;
  session.pcb_sys.time_allowed = 2000;  // the winner's time does not run out meanwhile
  session.full_name = "ANNE WINNER";
  // The holder lets go only well past the bounded wait; nothing is written
  // before it does.
  std::thread other_node([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    host_stop_lock_holder(holder);
  });
  const auto t0 = std::chrono::steady_clock::now();
  write_winner_line();
  const auto waited = std::chrono::steady_clock::now() - t0;
  other_node.join();
  EXPECT_GE(waited, std::chrono::milliseconds(800));
  EXPECT_EQ(read_file("WINROLLS").find("\r\n@X0EANNE WINNER "), 0u);
}
