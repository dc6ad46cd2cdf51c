// Chat wraps by the local screen's cursor column: a word that would pass
// column 78 moves to a new line, and after a blank anything beyond column 68
// starts one, so words are not broken at the edge.
#include "console/chat.h"

#include <string>
#include <string_view>

#include "caller_io/display_file.h"
#include "caller_io/input.h"
#include "caller_io/macros.h"
#include "caller_io/output.h"
#include "caller_io/output_state.h"
#include "door/caller_log.h"
#include "door/session_state.h"
#include "foundation/record_file.h"
#include "foundation/text_helpers.h"
#include "screen/local_screen.h"

ChatState chat_state;

namespace {

constexpr std::uint8_t key_backspace = 8;
constexpr std::uint8_t key_line_feed = 10;
constexpr std::uint8_t key_enter = 13;
constexpr std::uint8_t key_ctrl_z = 26;
constexpr std::uint8_t key_escape = 27;
constexpr std::uint8_t key_delete = 127;

constexpr std::int32_t seconds_per_day = 86400;

std::string_view node_status_text(char code) {
  switch (code) {
    case ' ': return "No Caller this Node";
    case 'A': return "Available for Chat";
    case 'D': return "Out of Code in Door";
    case 'L': return "Auto Logoff Pending";
    case 'R': return "Chat Request Sent";
    case 'U': return "Unavailable for Chat";
    case 'T': return "Transferring a File";
    case 'E': return "Entering a Message";
    case 'G': return "Chatting with Group";
    case 'X': return "Drop to DOS Pending";
    default: return "Chatting with Node ";
  }
}

bool in_use(const NodeRecord& r) { return r.node_number[0] != ' '; }

// Shows one key of the chat; previous is the key before it.
void show_chat_key(std::uint8_t key, std::uint8_t previous) {
  const int column = local_cursor_column();
  switch (key) {
    case key_line_feed:
    case key_ctrl_z:
    case key_escape:
    case no_key:
    case lost_key: return;
    case ' ':
      if (column > 78) new_line();
      else emit_space();
      return;
    case key_backspace:
    case key_delete:
      if (column > 1) display_raw("\b \b");
      return;
    case key_enter: new_line(); return;
    default:
      if ((previous == ' ' && column > 68) || column > 78) new_line();
      emit_char(static_cast<char>(key));
      return;
  }
}

void show_node(const NodeRecord& r) {
  macro_arg2 = r.node_number.view();
  display_text("$RED$ $2$    ");
  display_text("$GREEN$" + pad_right(node_status_text(r.head[0]), 21));
  macro_arg3 = visible_text(trim_right(r.name.view()));
  display_text("   $CYAN$$3$");
  session.param = visible_text(trim_right(r.city.view()));
  if (!session.param.empty() && session.param.front() != ' ') display_raw(" - " + session.param);
  clear_eol();
  new_line();
}

void announce_request(const NodeRecord& r, const RecordFile& file) {
  erase_prompt(0);
  macro_arg3 = visible_text(trim_right(r.name.view()));
  macro_arg5 = recfile_position(file);
  display_text("$RED$($3$) on node ($5W$) wants to CHAT with you!");
  beep();
  new_line();
  show_file("HVKREQ");
  chat_requests_on = false;
  request_redisplay();
}

}  // namespace

void sysop_chat() {
  if (session.chat_active) return;
  session.chat_active = true;
  session.pcb_sys.display_on.put("-1");
  new_line();
  new_line();
  local_write("Press (ESC) to exit chat mode.  ");
  log_line("Sysop CHAT active at @SYSTIME@", true);
  show_file("HVKCHAT");
  std::uint8_t key = '?';
  for (;;) {
    line_count = line_count_first_line;
    set_activity('7');
    const std::uint8_t previous = key;
    // A key typed locally while output ran waits in type_ahead, which get_key
    // takes first; it is the sysop's, whatever side typed last.
    const bool from_type_ahead = !type_ahead.empty();
    key = get_key();
    const bool from_sysop = from_type_ahead || !key_from_caller;
    display_text(from_sysop ? "$GREEN$" : "$WHITE$");
    show_chat_key(key, previous);
    if (key == lost_key) break;
    if (key == key_escape && from_sysop) break;
  }
  new_line();
  log_line("Sysop CHAT ended at @SYSTIME@", true);
  new_line();
  session.chat_active = false;
}

void show_nodes() {
  RecordFile file;
  recfile_open(file, session.pcb_dat.node_status_file.view(), node_records_per_buffer, node_record_size);
  if (recfile_error) return;
  new_line();
  display_line("Node          Status                     Caller");
  display_raw_line("----   ---------------------   -------------------------");
  NodeRecord r{};
  for (;;) {
    recfile_read(file, &r);
    if (recfile_error) break;
    if (!in_use(r)) continue;
    // Past a No at the More prompt the rest is read but not shown.
    if (more_check()) continue;
    show_node(r);
  }
  recfile_close(file);
}

void poll_node_chat() {
  const PcbDatConfig& dat = session.pcb_dat;
  if (!dat.network || !chat_requests_on) return;
  std::int32_t now = seconds_since_midnight();
  if (now < last_poll) now += seconds_per_day;  // midnight has passed
  if (last_poll + dat.node_poll_seconds > now) return;
  // Kept as seconds since midnight, so the rule holds across every midnight.
  last_poll = now % seconds_per_day;

  RecordFile file;
  recfile_open(file, dat.node_status_file.view(), node_records_per_buffer, node_record_size);
  if (recfile_error) return;
  const std::int16_t own = integer_of_text(dat.node_id.view());
  NodeRecord r{};
  for (;;) {
    recfile_read(file, &r);
    if (recfile_error) break;
    // There is no node 0: a record without a number in its first two bytes
    // is no request, whatever this node's number reads as.
    if (own == 0 || !in_use(r)) continue;
    if (integer_of_text(std::string_view(r.head, 2)) != own) continue;
    announce_request(r, file);
  }
  recfile_close(file);
}

void reset_chat_state() { chat_state = ChatState{}; }
