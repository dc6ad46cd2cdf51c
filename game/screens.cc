// The game's screens: the framed title, the status board with its picture of
// the vault, and the prize and instruction files the sysop supplies. The art
// is written here as UTF-8 and stored as code page 437 at compile time.
#include "game/screens.h"

#include <string>

#include "caller_io/display_file.h"
#include "caller_io/input.h"
#include "caller_io/output.h"
#include "door/caller_log.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/text_helpers.h"
#include "game/attempt.h"
#include "game/game_flow.h"
#include "game/game_state.h"
#include "platform/cp437.h"
#include "screen/local_screen.h"

namespace {

// The title in outline capitals, six rows a band: TUM from column 22 on rows 2
// to 7, BRIX from column 13 on rows 8 to 13, both centred on column 40.
constexpr auto title_art = std::to_array({
    cp437<64>(u8"┌─────────┐  ┌─┐     ┌─┐  ┌─┐ ┌─┐ ┌─┐"),
    cp437<64>(u8"└───┐ ┌───┘  │ │     │ │  │ └─┘ └─┘ │"),
    cp437<64>(u8"    │ │      │ │     │ │  │ ┌─┐ ┌─┐ │"),
    cp437<64>(u8"    │ │      │ │     │ │  │ │ └─┘ │ │"),
    cp437<64>(u8"    │ │      │ └─────┘ │  │ │     │ │"),
    cp437<64>(u8"    └─┘      └─────────┘  └─┘     └─┘"),
    cp437<64>(u8"┌───────┐       ┌───────┐       ┌─────┐     ┌──┐   ┌──┐"),
    cp437<64>(u8"│ ┌───┐ └┐      │ ┌───┐ └┐      └─┐ ┌─┘     └┐ └┐ ┌┘ ┌┘"),
    cp437<64>(u8"│ └───┘ ┌┘      │ └───┘ ┌┘        │ │        └┐ └─┘ ┌┘"),
    cp437<64>(u8"│ ┌───┐ └┐      │ ┌───┐ └┐        │ │        ┌┘ ┌─┐ └┐"),
    cp437<64>(u8"│ └───┘ ┌┘      │ │   └┐ └┐     ┌─┘ └─┐     ┌┘ ┌┘ └┐ └┐"),
    cp437<64>(u8"└───────┘       └─┘    └──┘     └─────┘     └──┘   └──┘"),
});

// centre_text cuts whatever runs past its width, so these three texts stay whole only up to the 78
// columns title_screen asks for; they are 35, 71 and 26 characters long.
constexpr std::string_view version_line = "[Version 3.3; Compiled on 04/21/91]";
constexpr std::string_view title_notice = "Three numbers stand between you and the prize. Can you crack the vault?";
constexpr std::string_view press_enter = "Press (Enter) to continue:";

// The vault: a brick wall in yellow on red with the vault door in bright white
// on blue; the dial (σ) stands at column 48 of row 7.
constexpr auto vault_row_1 = cp437(u8"@X4E┌─────┬─────┬─────┬─────┬─────┬─────┬─────┐");
constexpr auto vault_row_2 = cp437(u8"@X4E├──┬──┴──┬──┴──┬──┴─────┴──┬──┴──┬──┴──┬──┤");
// The door rows are 16 columns of wall, 11 of door and 16 of wall, 43 in all like the plain rows;
// the @X codes are not counted. A change in width would shift the right-hand wall.
constexpr auto vault_row_3 = cp437(u8"@X4E├──┴──┬──┴──┬──┤@X1F╔═════════╗@X4E├──┬──┴──┬──┴──┤");
constexpr auto vault_row_4 = cp437(u8"@X4E├──┬──┴──┬──┴──┤@X1F║╔═══════╗║@X4E├──┴──┬──┴──┬──┤");
constexpr auto vault_row_5 = cp437(u8"@X4E├──┴──┬──┴──┬──┤@X1F║║       ║║@X4E├──┬──┴──┬──┴──┤");
constexpr auto vault_row_6 = cp437(u8"@X4E├──┬──┴──┬──┴──┤@X1F║║       ║║@X4E├──┴──┬──┴──┬──┤");
constexpr auto vault_row_7 = cp437(u8"@X4E├──┴──┬──┴──┬──┤@X1F║║     σ ║║@X4E├──┬──┴──┬──┴──┤");
constexpr auto vault_row_10 = cp437(u8"@X4E├──┬──┴──┬──┴──┤@X1F║╚═══════╝║@X4E├──┴──┬──┴──┬──┤");
constexpr auto vault_row_11 = cp437(u8"@X4E├──┴──┬──┴──┬──┤@X1F╚═════════╝@X4E├──┬──┴──┬──┴──┤");
constexpr auto vault_row_12 = cp437(u8"@X4E└─────┴─────┴──┴───────────┴──┴─────┴─────┘");

// Rows 8 and 9 reuse rows 6 and 5, which keeps the brick joints alternating down to row 10 and
// leaves the dial on row 7 alone.
constexpr std::string_view vault_rows[12] = {
    vault_row_1, vault_row_2, vault_row_3, vault_row_4,  vault_row_5,  vault_row_6,
    vault_row_7, vault_row_6, vault_row_5, vault_row_10, vault_row_11, vault_row_12,
};

// Single code page 437 bytes, since emit_char puts out one character at a time.
constexpr char frame_side = '\xBA';          // ║
constexpr char frame_top = '\xCD';           // ═
constexpr char frame_top_left = '\xC9';      // ╔
constexpr char frame_top_right = '\xBB';     // ╗
constexpr char frame_bottom_left = '\xC8';   // ╚
constexpr char frame_bottom_right = '\xBC';  // ╝

// The value is narrowed to 16 bits first, so only -32768 to 32767 print as given; 40000 would
// print as -25536.
std::string number(int value) { return std::string(text_of_integer(static_cast<std::int16_t>(value)).view()); }

// Each screen calls this before it clears or prints, so a session already aborting goes to
// leave_game first.
void guard() {
  if (session.aborting) leave_game();
}

// Fills columns 2 to 78 and leaves 1 and 79 for the corners, which the caller draws.
void frame_edge(std::uint8_t row) {
  goto_xy(2, row);
  for (int column = 2; column <= 78; ++column) emit_char(frame_top);
}

}  // namespace

// Text longer than width is cut first, then the padding is split. For 35 characters in 78 the
// padding is 43: 21 spaces go left and 22 right.
Text<128> centre_text(std::string_view text, int width) {
  std::string s(text.substr(0, width < 0 ? 0 : static_cast<std::size_t>(width)));
  int pad = width - static_cast<int>(s.size());
  int left = pad / 2;
  int right = pad - left;
  return std::string(left, ' ') + s + std::string(right, ' ');
}

// The frame is drawn last because the padded prompt on row 21 starts at column 1 and would
// otherwise blank the left side there.
void title_screen() {
  guard();
  clear_screen();
  for (std::size_t i = 0; i < title_art.size(); ++i) {
    std::uint8_t row = static_cast<std::uint8_t>(2 + i);
    goto_xy(i < 6 ? 22 : 13, row);
    display_text("@X09" + std::string(title_art[i].view()));
  }
  new_line();
  new_line();
  display_line("@X0F" + centre_text(version_line, 78));
  new_line();
  display_text("@X0A" + centre_text(title_notice, 78));
  new_line();
  new_line();
  // An absolute position, so the prompt's row does not depend on the line feeds above.
  goto_xy(1, 21);
  display_line("@X0E" + centre_text(press_enter, 78));
  for (std::uint8_t row = 2; row <= 21; ++row) {
    display_text("@X0C");
    goto_xy(1, row);
    emit_char(frame_side);
    goto_xy(79, row);
    emit_char(frame_side);
  }
  // The edges and corners set no colour of their own; they rely on the @X0C sent in the loop
  // above.
  frame_edge(1);
  frame_edge(22);
  goto_xy(1, 1);
  emit_char(frame_top_left);
  goto_xy(79, 1);
  emit_char(frame_top_right);
  goto_xy(1, 22);
  emit_char(frame_bottom_left);
  goto_xy(79, 22);
  emit_char(frame_bottom_right);
  read_line();
  session.command_line.clear();
}

// count_attempt must come first: guard then sees an abort set during it, and the games left are
// printed as they stand after it.
void draw_status_board() {
  count_attempt();
  guard();
  clear_screen();
  // The wall takes columns 25 to 67 of rows 1 to 12, which leaves 1 to 24 for the labels and 71
  // onward for the guesses.
  for (int i = 0; i < 12; ++i) {
    goto_xy(25, static_cast<std::uint8_t>(i + 1));
    display_text(vault_rows[i]);
  }
  goto_xy(71, 1);
  display_text("@X0AGuesses:");
  goto_xy(1, 1);
  display_text("@X0ELast Winner:");
  goto_xy(1, 3);
  display_text("@X0A");
  // The name goes out in a call of its own, whereas the prize below is joined to its colour code
  // and passes through display_text with it.
  display_raw(game_config.last_winner.view());
  goto_xy(1, 5);
  display_text("@X0ECurrent Player:");
  goto_xy(1, 7);
  display_text("@X0A$NAME$");
  goto_xy(1, 9);
  // The zero is fixed text and the next line shows the full number of tries, so the board suits
  // only the start of an attempt.
  display_text("@X0BGuesses used: @X0D0");
  goto_xy(1, 10);
  display_text("@X06Guesses left:@X0D " + number(game_config.tries));
  goto_xy(1, 11);
  display_text("@X09Games left  :@X0D " + number(game.attempts_left));
  // The sysop's line: on the local screen only, never to the caller.
  goto_xy(1, 17);
  if (session.pcb_sys.display_on[0] == '-') {
    local_write("SysOp, the combination is: " + number(game.combination[0]) + " " + number(game.combination[1]) + " " +
                number(game.combination[2]) + "\r\n");
  }
  // Positioning again here keeps the remaining lines in place whether or not the local line, with
  // its line feed, was written.
  goto_xy(1, 15);
  display_text("@X06The combination is between@X0C 1 @X06and @X0C" + number(game_config.max_number) + "@X06.");
  goto_xy(1, 16);
  display_text("@X0BToday's prize is: " + game_config.prize);
}

// A missing file does not stop the game: the caller gets a message, the log a line, and both paths
// wait for Enter.
void show_prize_info() {
  guard();
  if (dos_exists("TUMBRX.SCR")) {
    show_file("TUMBRX.SCR");
  } else {
    display_line("@X06No Information file Online, please notify the SysOp.");
    log_line("TUMBRX.SCR not found!", false);
    new_line();
  }
  wait_for_enter();
}

void show_instructions() {
  guard();
  if (dos_exists("TUMBRX.HLP")) {
    show_file("TUMBRX.HLP");
    wait_for_enter();
  } else {
    display_line("No help file found!");
    log_line("TUMBRX.HLP not found!", false);
    wait_for_enter();
  }
  new_line();
}
