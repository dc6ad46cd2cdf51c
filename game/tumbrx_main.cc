// tumbrx: the door program, Tumbrix on the Halvek kit. --help and --version,
// each as the only argument, answer on standard output before anything of the
// kit starts (no console, no $door.err); every other command line is the kit's.
#include "access/display_access.h"
#include "console/console_install.h"
#include "door/door_main.h"
#include "door/kit_reset.h"
#include "door/program_flags.h"
#include "game/game_flow.h"
#include "game/game_state.h"

namespace {

constexpr const char* help_text =
    "Usage: tumbrx CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]\n"
    "       tumbrx CONFIG_FILE DROP_FILE_OR_NODE_DIR [MODE] [LOCAL]\n"
    "       tumbrx --help | --version\n"
    "\n"
    "The Tumbrix door for one caller on one node: the caller guesses the three\n"
    "numbers of a vault's combination. Start it in the door's own directory.\n"
    "\n"
    "  CONFIG_FILE    the game's configuration file (TUMBRX.CNF, written by tumbcfg)\n"
    "  SYSTEM_DIR     PCBoard's system directory, holding PCBOARD.SYS and PCBOARD.DAT\n"
    "  DROP_FILE_OR_NODE_DIR\n"
    "                 a host's DOOR32.SYS or DOOR.SYS, or the node directory holding it\n"
    "  MODE           optional: the mode letter first; a second character G: non-stop\n"
    "  LOCAL          last, in capitals: the sysop plays at this console\n"
    "  --help         show this help and exit\n"
    "  --version      show the game's, the door kit's and the build's versions and exit\n"
    "\n"
    "The caller's line, the sysop's screen and the DOS drives come from HVK...\n"
    "settings in the environment (HVKCOM1, HVKCONSOLE, HVKDRIVE_C, HVKCHARSET).\n"
    "Exit code 0 after an ordinary run, 99 after a fatal error ($door.err).\n"
    "See tumbrx(1) and tumbcfg(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (const char* flag = program_flag(argc, argv)) return answer_program_flag("tumbrx", flag, help_text);
  // The sysop's console and the secured display access behind the kit's hooks,
  // and the game's own state reset with the kit's at the start of each run.
  console_install();
  access_install();
  kit_add_reset_hook(game_reset);
  DoorOptions options;
  options.unseen_screen_kept = false;
  return door_main(argc, argv, game_main, options);
}
