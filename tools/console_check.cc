// console_check: a look at the local console as the sysop sees it. It draws a
// code-page-437 box with colours and the two status rows, then shows the code
// of every key pressed. q ends normally, e through end_program with code 99,
// c by a memory fault; the terminal must come back as it was every time.
#include <csignal>
#include <cstdint>
#include <string>

#include "foundation/multitasker.h"
#include "foundation/program_end.h"
#include "platform/cp437.h"
#include "platform/host_screen.h"
#include "screen/local_screen.h"

namespace {

constexpr auto box_top = cp437(u8"\x1b[1;1H\x1b[1;33;44m╔══════ Tumbrix console check ══════╗");
constexpr auto box_middle = cp437(u8"\x1b[2;1H║ ░▒▓█ ┌─┬─┐ ├─┼─┤ └─┴─┘ ½ é ß π ≥ ║");
constexpr auto box_bottom = cp437(u8"\x1b[3;1H╚═══════════════════════════════════╝");

void run() {
  console_init();
  if (!host_screen_on_terminal()) end_program(1);
  local_window_caller();
  local_write("\x1b[2J");
  local_write(box_top);
  local_write(box_middle);
  local_write(box_bottom);
  local_write("\x1b[0m\x1b[5;1H\x1b[31mred \x1b[32mgreen \x1b[1;36mbright cyan\x1b[0m \x01\x18\x19");
  local_write("\x1b[0m\x1b[6;1H\x1b[5;37;41mblinking\x1b[0m");

  local_save_attribute();
  local_window_whole();
  local_goto(1, caller_rows + 1);
  local_black_on_light_grey();
  local_write(" Status line one");
  local_move_to_column(80);
  local_goto(1, caller_rows + 2);
  local_write(" Status line two");
  local_move_to_column(80);
  local_window_caller();
  local_restore_attribute();

  local_goto(1, 8);
  local_write("Press keys, q to quit: ready");
  local_goto(1, 9);
  std::string codes = "Keys:";
  for (;;) {
    while (!local_key_ready()) give_up_time_slice();
    std::uint8_t key = local_read_key();
    if (key == 'q') return;
    if (key == 'e') end_program(99);
    if (key == 'c') std::raise(SIGSEGV);
    codes += ' ';
    codes += std::to_string(key);
    local_goto(1, 9);
    local_write(codes);
    local_clear_eol();
  }
}

}  // namespace

int main() {
  try {
    run();
  } catch (const ProgramEnd& e) {
    return e.code;
  }
  return 0;
}
