// Each page covers columns 1 to 79 of both status rows; column 80 of the last
// row is never written, so the screen never scrolls under the status lines.
#include "console/status_line.h"

#include <string>
#include <string_view>

#include "caller_io/input.h"
#include "caller_io/output.h"
#include "door/pcboard_files.h"
#include "door/session_state.h"
#include "foundation/text_helpers.h"
#include "screen/local_screen.h"

namespace {

// The last column a page fills with blanks.
constexpr int last_status_column = 79;

void fill_to_last_column() { local_move_to_column(last_status_column + 1); }

void line_end() { local_write("\r\n"); }

void write_node_part() {
  if (session.pcb_dat.network) {
    local_bright_white_on_black();
    local_write(session.pcb_dat.node_id.view());
    local_write_blank();
    local_black_on_light_grey();
  } else {
    local_write_blank();
  }
}

void write_help_page() {
  local_write("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v");
  local_write("3.4");
  fill_to_last_column();
  line_end();
  local_write("  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ");
}

// The password is never shown: only as many stars as the field has places.
void write_details_page() {
  const UserRecord& user = session.user_record;
  write_node_part();
  local_write_blank();
  local_write(visible_text(user.data_phone.view()));
  local_write(" /  ");
  local_write(visible_text(user.home_phone.view()));
  local_write("  E/D: ");
  local_write(visible_text(user.expiry_date.view()));
  local_write("  P/W: ");
  local_write(std::string(sizeof user.password.c, '*'));
  fill_to_last_column();
  line_end();
  local_write("  C1: ");
  local_write(visible_text(user.comment1.view()));
  local_write("   C2: ");
  local_write(visible_text(user.comment2.view()));
  fill_to_last_column();
}

// The kit knows only the main board, conference 0, and every caller PCBoard
// let in is registered there.
void write_areas_page() {
  write_node_part();
  local_write("      M");
  fill_to_last_column();
  line_end();
  local_write(" Areas: ");
  local_write("0");
  fill_to_last_column();
}

void write_caller_page() {
  const PcbSysRecord& sys = session.pcb_sys;
  const UserRecord& user = session.user_record;
  write_node_part();
  local_write("(");
  local_write(session.connect_speed.view());
  if (sys.error_corrected.view() == "-1") local_write("E");
  local_write(") ");
  local_write(visible_text(session.full_name.view()));
  local_write(" - ");
  local_write(visible_text(user.city.view()));
  local_move_to_column(67 - static_cast<int>(session.door_name.size()));
  local_write(session.door_name.view());
  local_write_blank();
  local_write(sys.logon_time.view());
  local_blinking_black_on_light_grey();
  local_write(sys.sysop_flag.view());
  local_black_on_light_grey();
  local_write(time_text().view());
  local_write_blank();
  line_end();

  std::string figures;
  if (session.security_level > 0) {
    figures = " (" + visible_text(date_of_yymmdd(user.last_date_on.view()).view()) +
              ")  #On=" + text_of_word(user.times_on.word()) + "  Sec" + text_of_integer(session.conference) + "=" +
              text_of_integer(session.security_level) + "  Up=" + text_of_word(user.uploads.word()) + "/" +
              k_text(user.total_up_bytes) + "  Dn=" + text_of_word(user.downloads.word()) + "/" +
              k_text(user.total_down_bytes);
  }
  std::string switches = "  (";
  if (sys.printer_on.on()) switches += 'P';
  if (sys.page_bell_on.on()) switches += 'B';
  if (sys.caller_alarm_on.on()) switches += 'A';
  switches += ')';
  if (print_output) switches += 'P';
  if (session.capture_open) switches += 'F';
  // Past column 79 of the last row the screen would scroll: the largest
  // figures give up their end instead.
  std::string line = figures + switches;
  if (line.size() > static_cast<std::size_t>(last_status_column)) line.resize(last_status_column);
  local_write(line);
  local_move_to_column(66);
  local_write_char(activity_code);
  local_write(" (Home)=Help ");
}

}  // namespace

void show_status(int page) {
  local_save_attribute();
  check_carrier();
  int column = local_cursor_column();
  int row = local_cursor_row();
  // A cursor parked below the screen (the display was off) comes back home.
  if (row > local_screen_rows()) {
    column = 1;
    row = 1;
  } else if (row > caller_rows) {
    row = caller_rows;
  }

  local_window_whole();
  local_goto(1, caller_rows + 1);
  local_black_on_light_grey();

  const bool display_on = session.pcb_sys.display_on.on();
  if (!display_on) {
    local_bright_white_on_black();
    local_clear_window();
  } else if (page == status_page_help) {
    write_help_page();
  } else if (page == status_page_details) {
    write_details_page();
  } else if (page == status_page_areas) {
    write_areas_page();
  } else {
    write_caller_page();
  }

  local_window_caller();
  // Parked after the window is set, which would otherwise show it again.
  if (display_on) local_goto(column, row);
  else local_park_cursor();
  local_restore_attribute();
}

void status_init() {
  if (local_cursor_row() > caller_rows) local_write("\r\n\r\n");
  local_window_caller();
  local_goto(1, caller_rows);
  show_status(status_page_caller);
}

void status_close() {
  local_window_whole();
  local_goto(1, caller_rows + 2);
  local_clear_eol();
  local_goto(1, caller_rows + 1);
  local_clear_eol();
  local_goto(1, caller_rows);
}
