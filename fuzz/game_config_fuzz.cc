// The game configuration file: read_game_config with any bytes (a run-time
// error is the door's fatal path), then, as after a win, the values in memory
// written back, which must read again as the same values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "door/session_state.h"
#include "foundation/text_helpers.h"
#include "fuzz/fuzz_harness.h"
#include "game/game_config.h"
#include "game/game_state.h"

namespace {

// Start-up's clamps and defaults (game_main steps 12, 13 and 15).
void clamp(GameConfig& c) {
  if (c.max_number > 99) c.max_number = 99;
  if (c.tries < 3) c.tries = 3;
  if (c.tries > 6) c.tries = 6;
  if (c.last_winner.empty()) c.last_winner = "No one yet!";
  upper_case(c.give_hints);
  upper_case(c.lock_after_win);
}

// A Ctrl-Z ends a text file, so a text holding one cannot come back whole.
bool holds_ctrl_z(const GameConfig& c) {
  for (std::string_view t : {c.comm_driver.view(), c.prize.view(), c.winners_file.view(), c.lock_after_win.view(),
                             c.give_hints.view(), c.last_winner.view()})
    if (t.find('\x1a') != std::string_view::npos) return true;
  return false;
}

bool same(const GameConfig& a, const GameConfig& b) {
  return a.comm_driver == b.comm_driver && a.prize == b.prize && a.award_minutes == b.award_minutes &&
         a.max_number == b.max_number && a.tries == b.tries && a.winners_file == b.winners_file &&
         a.lock_after_win == b.lock_after_win && a.give_hints == b.give_hints && a.max_security == b.max_security &&
         a.attempts_per_run == b.attempts_per_run && a.last_winner == b.last_winner;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope input = fuzz::begin({"TUMBRX.CNF", fuzz::temp_dir(), "-", "LOCAL"});
  fuzz::write_file("TUMBRX.CNF", std::string_view(reinterpret_cast<const char*>(data), size));
  game_config = GameConfig{};
  if (fuzz::run([] { read_game_config(); }) != -1) return 0;
  clamp(game_config);
  const GameConfig held = game_config;
  if (fuzz::run([] { write_game_config(); }) != -1) __builtin_trap();
  game_config = GameConfig{};
  if (fuzz::run([] { read_game_config(); }) != -1) {
    std::fprintf(stderr, "the configuration file written back does not read (error %d)\n", fuzz::last_runtime_code);
    __builtin_trap();
  }
  if (!holds_ctrl_z(held) && !same(held, game_config)) {
    std::fprintf(stderr, "the configuration file written back reads otherwise\n");
    __builtin_trap();
  }
  return 0;
}
