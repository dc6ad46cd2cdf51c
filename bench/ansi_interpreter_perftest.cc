// The local ANSI interpreter drawing a screenful of colour and cursor
// sequences on the in-memory PC screen, beside the plainest form of the same
// drawing: the same screen calls made directly, with nothing to parse.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_session.h"
#include "platform/host_screen.h"
#include "screen/ansi_interpreter.h"
#include "screen/local_screen.h"

namespace {

// One coloured piece of a row: an SGR sequence, the PC attribute it gives,
// and the text.
struct Piece {
  std::string sgr;
  std::uint8_t attribute;
  std::string text;
};

struct Row {
  int row;
  std::vector<Piece> pieces;
};

// A clear, then 23 rows each placed with ESC [row;1f and drawn in four
// colours, as the door's title and status screens are.
std::vector<Row> screenful() {
  const Piece kinds[] = {
      {"\x1b[0;1;34m", 0x09, "\xda\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xbf "},
      {"\x1b[0;1;33m", 0x0E, "Three numbers stand between "},
      {"\x1b[0;1;36;44m", 0x1B, "you and the prize. "},
      {"\x1b[0m", 0x07, "Can you crack it?     "},
  };
  std::vector<Row> rows;
  for (int r = 1; r <= 23; ++r) rows.push_back({r, {kinds[0], kinds[1], kinds[2], kinds[3]}});
  return rows;
}

std::string as_ansi(const std::vector<Row>& rows) {
  std::string s = "\x1b[2J";
  for (const Row& r : rows) {
    s += "\x1b[" + std::to_string(r.row) + ";1f";
    for (const Piece& p : r.pieces) s += p.sgr + p.text;
    s += "\x1b[K";
  }
  return s;
}

void BM_AnsiInterpreter_Screenful(benchmark::State& state) {
  bench::Session s;
  const std::string text = as_ansi(screenful());
  local_window_caller();
  for (auto _ : state) {
    local_write(text);
    benchmark::DoNotOptimize(host_screen_cell(1, 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AnsiInterpreter_Screenful);

void BM_AnsiInterpreter_Screenful_Plain(benchmark::State& state) {
  bench::Session s;
  const std::vector<Row> rows = screenful();
  const std::string text = as_ansi(rows);
  local_window_caller();
  auto draw = [&] {
    host_screen_clear_window();
    for (const Row& r : rows) {
      host_screen_goto(1, r.row);
      for (const Piece& p : r.pieces) {
        host_screen_set_attribute(p.attribute);
        host_screen_write(p.text);
      }
      host_screen_clear_eol();
    }
    host_screen_flush_if_due();
  };
  // Both forms leave the same screen.
  local_write(text);
  std::string by_ansi;
  for (int r = 1; r <= 23; ++r) by_ansi += host_screen_row_text(r);
  draw();
  std::string direct;
  for (int r = 1; r <= 23; ++r) direct += host_screen_row_text(r);
  if (by_ansi != direct) state.SkipWithError("the plain form differs");
  for (auto _ : state) {
    draw();
    benchmark::DoNotOptimize(host_screen_cell(1, 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AnsiInterpreter_Screenful_Plain);

// What a LOCAL display of a display file hands the local screen, text by text:
// each line with its colour sequences (as the @X codes become), then a CR and
// an LF as two texts of their own; box lines of 77 double bars. The screen is
// the whole 25 rows, so every line end scrolls.
struct DisplayText {
  std::string text;
  std::vector<Piece> pieces;  // the same line as attributes and runs
};

std::vector<DisplayText> display_texts() {
  const std::string yellow = "\x1b[0;1;33m", grey = "\x1b[0m", white = "\x1b[0;1m", cyan = "\x1b[0;1;36m";
  const std::string green = "\x1b[0;1;32m", red = "\x1b[0;1;31m", blue = "\x1b[0;1;34m";
  const std::vector<std::vector<Piece>> lines = {
      {{blue, 0x09, std::string(77, '\xcd')}},
      {{yellow, 0x0E, "    HOW TO CRACK THE TUMBRIX VAULT"}},
      {{grey, 0x07, "Behind a wall of red bricks sits a steel safe, and in that safe sits the"}},
      {{grey, 0x07, "prize.  Break the vault and the "},
       {white, 0x0F, "prize"},
       {grey, 0x07, " is yours, along with a place on"}},
      {{cyan, 0x0B, "the roll.  You have "},
       {yellow, 0x0E, "five"},
       {cyan, 0x0B, " guesses for each of three numbers; after each"}},
      {{grey, 0x07, "guess the dial tells you "},
       {green, 0x0A, "higher"},
       {grey, 0x07, " or "},
       {red, 0x0C, "lower"},
       {grey, 0x07, "."}},
      {},
      {{green, 0x0A, "JOHN, you have "}, {yellow, 0x0E, "1234"}, {green, 0x0A, " minutes left for this call."}},
  };
  std::vector<DisplayText> texts;
  for (const auto& pieces : lines) {
    DisplayText t;
    for (const Piece& p : pieces) t.text += p.sgr + p.text;
    t.pieces = pieces;
    texts.push_back(t);
  }
  return texts;
}

std::size_t bytes_of(const std::vector<DisplayText>& texts) {
  std::size_t n = 0;
  for (const DisplayText& t : texts) n += t.text.size() + 2;
  return n;
}

void BM_LocalWrite_DisplayTexts(benchmark::State& state) {
  bench::Session s;
  const std::vector<DisplayText> texts = display_texts();
  for (auto _ : state) {
    for (const DisplayText& t : texts) {
      if (!t.text.empty()) local_write(t.text);
      local_write("\r");
      local_write("\n");
    }
    benchmark::DoNotOptimize(host_screen_cell(1, 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_of(texts)));
  state.counters["texts"] = static_cast<double>(texts.size() * 3 - 1);
}
BENCHMARK(BM_LocalWrite_DisplayTexts);

// The plainest form: the attributes set and the runs written straight to the
// screen, nothing parsed.
void BM_LocalWrite_DisplayTexts_Plain(benchmark::State& state) {
  bench::Session s;
  const std::vector<DisplayText> texts = display_texts();
  for (auto _ : state) {
    for (const DisplayText& t : texts) {
      for (const Piece& p : t.pieces) {
        host_screen_set_attribute(p.attribute);
        host_screen_write(p.text);
      }
      host_screen_write("\r");
      host_screen_write("\n");
    }
    benchmark::DoNotOptimize(host_screen_cell(1, 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_of(texts)));
}
BENCHMARK(BM_LocalWrite_DisplayTexts_Plain);

}  // namespace

BENCHMARK_MAIN();
