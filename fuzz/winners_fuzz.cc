// The winners file as a win finds it: any bytes (an old roll with a Ctrl-Z in
// its last block, an empty file, no line ends) and any winner's name; the
// winner's line must go in at the file's end mark with what came before kept.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "door/session_state.h"
#include "foundation/text_helpers.h"
#include "fuzz/fuzz_harness.h"
#include "game/attempt.h"
#include "game/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const fuzz::InputScope input = fuzz::begin();
  game_config = GameConfig{};
  game_config.winners_file = "WINROLLS";
  session.full_name = in.ConsumeRandomLengthString(30);
  const bool present = in.ConsumeBool();
  const std::string roll = in.ConsumeRemainingBytesAsString();
  if (present) fuzz::write_file("WINROLLS", roll);
  if (fuzz::run([] { write_winner_line(); }) != -1) return 0;

  // The end mark: the first Ctrl-Z of the last 128-byte block, else the end.
  const std::string old = present ? roll : std::string();
  std::size_t at = old.empty() ? 0 : (old.size() - 1) / 128 * 128;
  while (at < old.size() && old[at] != '\x1a') ++at;
  const std::string line = "@X0E" + session.full_name + " @X0Cbroke the vault at@X0E " + time_text() + " @X0Con @X0E" +
                           date_text() + "@X0C.\r\n";
  const std::string expected = old.substr(0, at) + (at == 0 ? "\r\n" : "") + line;
  const std::string now = fuzz::read_file("WINROLLS");
  if (now.compare(0, expected.size(), expected) != 0) {
    std::fprintf(stderr, "the winner's line did not go in at the end mark (%zu)\n", at);
    __builtin_trap();
  }
  return 0;
}
