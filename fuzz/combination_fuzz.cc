// TUMBRX.CMB, the fixed combination: new_combination with the file present.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/session_state.h"
#include "fuzz/fuzz_harness.h"
#include "game/attempt.h"
#include "game/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::InputScope input = fuzz::begin();
  fuzz::write_file("TUMBRX.CMB", std::string_view(reinterpret_cast<const char*>(data), size));
  // The globals outlive an input, so both are reset to keep one run from colouring the next.
  game_config = GameConfig{};
  game = GameState{};
  // Only a run that returns -1 goes on to the checks.
  if (fuzz::run([] { new_combination(); }) != -1) return 0;
  // Starting from the first number rather than 0 keeps the maximum right even if all are negative.
  std::int16_t highest = game.combination[0];
  for (std::int16_t n : game.combination) {
    if (n > 99) __builtin_trap();
    if (n > highest) highest = n;
  }
  if (game_config.max_number != highest) __builtin_trap();
  if (game.award_draw < 0 || game.award_draw > 8 || game.guesses_used != 0) __builtin_trap();
  return 0;
}
