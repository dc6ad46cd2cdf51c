// Macro expansion of the lines the door shows most, and @X translation of a
// display line, each beside the plainest code that gives the same bytes: a
// find-and-replace of the same names with their values worked out beforehand,
// and a single pass with a table of the 256 colour sequences.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bench_session.h"
#include "caller_io/macros.h"
#include "caller_io/output.h"

namespace {

struct Line {
  const char* name;
  std::string_view text;
};

// The time prompt of every input, the status words of a menu line, and a line
// that carries no macro at all.
constexpr Line lines[] = {
    {"prompt", "$YELLOW$Enter your guess for the first number $GREEN$(1-20)$YELLOW$: "},
    {"status", "$YELLOW$($GREEN$@TIMELEFT@ left$YELLOW$) $GREEN$Your Command, $FIRST$? "},
    {"plain", "Behind a wall of red bricks sits a steel safe, and in that safe sits the"},
};

constexpr std::string_view at_x_line =
    "@X0E    HOW @X0FTO@X0E CRACK @X1FTHE@X0E TUMBRIX @X0CVAULT@X07 and @X0Awin@X07 a prize";

std::string replaced(std::string s, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    for (std::size_t at = s.find(name); at != std::string::npos; at = s.find(name, at + value.size()))
      s.replace(at, name.size(), value);
  }
  return s;
}

// The plainest expansion: the names of this line replaced by values computed
// once, before the loop.
std::vector<std::pair<std::string, std::string>> values_of(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const char* name : {"$YELLOW$", "$GREEN$", "@TIMELEFT@", "$FIRST$"}) {
    if (text.find(name) == std::string_view::npos) continue;
    Str255 one = name;
    expand_macros(one);
    values.emplace_back(name, one.str());
  }
  return values;
}

void BM_ExpandMacros(benchmark::State& state) {
  bench::Session s;
  const Line& line = lines[state.range(0)];
  state.SetLabel(line.name);
  for (auto _ : state) {
    Str255 t = line.text;
    expand_macros(t);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.text.size()));
}
BENCHMARK(BM_ExpandMacros)->DenseRange(0, 2);

void BM_ExpandMacros_Plain(benchmark::State& state) {
  bench::Session s;
  const Line& line = lines[state.range(0)];
  state.SetLabel(line.name);
  const auto values = values_of(line.text);
  Str255 check = line.text;
  expand_macros(check);
  if (replaced(std::string(line.text), values) != check.str()) state.SkipWithError("the plain form differs");
  for (auto _ : state) {
    std::string t(line.text);
    if (t.find('$') != std::string::npos || t.find('@') != std::string::npos) t = replaced(std::move(t), values);
    Str255 out = t;
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.text.size()));
}
BENCHMARK(BM_ExpandMacros_Plain)->DenseRange(0, 2);

// A display line's @X codes go through the macro expansion (display_line).
void BM_AtXLine(benchmark::State& state) {
  bench::Session s;
  for (auto _ : state) {
    Str255 t = at_x_line;
    expand_macros(t);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * at_x_line.size()));
}
BENCHMARK(BM_AtXLine);

void BM_AtXLine_Plain(benchmark::State& state) {
  bench::Session s;
  std::string table[256];
  const char digits[] = "0123456789ABCDEF";
  for (int b = 0; b < 16; ++b)
    for (int f = 0; f < 16; ++f) {
      const char code[] = {'@', 'X', digits[b], digits[f]};
      table[b * 16 + f] = at_x_text(std::string_view(code, 4)).str();
    }
  auto translate = [&](std::string_view in) {
    std::string out;
    out.reserve(255);
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] == '@' && i + 3 < in.size() && in[i + 1] == 'X') {
        int b = in[i + 2] <= '9' ? in[i + 2] - '0' : in[i + 2] - 'A' + 10;
        int f = in[i + 3] <= '9' ? in[i + 3] - '0' : in[i + 3] - 'A' + 10;
        out += table[b * 16 + f];
        i += 3;
      } else {
        out += in[i];
      }
    }
    return Str255(out);
  };
  Str255 check = at_x_line;
  expand_macros(check);
  if (translate(at_x_line) != check) state.SkipWithError("the plain form differs");
  for (auto _ : state) {
    Str255 t = translate(at_x_line);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * at_x_line.size()));
}
BENCHMARK(BM_AtXLine_Plain);

}  // namespace

BENCHMARK_MAIN();
