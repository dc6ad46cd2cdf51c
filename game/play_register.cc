// The daily play register TUMBRX.DAT keeps one 36-byte record per caller who
// ever started an attempt: a length byte and 35 characters, "MM-DD-YY,NAME"
// padded with spaces. Names are the key, cut to 25 characters and upper-cased.
// The register only grows, so its scans are long after years of callers: they
// keep the caller's line in view. A register this node cannot read or write
// turns the caller away rather than letting a play go unrecorded.
// TUMBRX.ADJ gives the winner a new security level and expiration date.
#include "game/play_register.h"

#include <cstring>
#include <string>

#include "caller_io/input.h"
#include "caller_io/output.h"
#include "door/caller_log.h"
#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/record_file.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "game/game_flow.h"
#include "game/game_state.h"
#include "platform/host_wait.h"

namespace {

constexpr std::string_view register_file = "TUMBRX.DAT";
constexpr std::string_view upgrade_file = "TUMBRX.ADJ";
constexpr std::uint16_t record_size = 36;
constexpr std::uint16_t records_per_buffer = 5;
// How often a scan looks at the caller's line: a thousand records take well
// under a millisecond to read, and a look costs a poll of the line.
constexpr std::uint32_t records_between_line_checks = 1024;

struct PlayRecord {
  std::uint8_t length;
  char text[35];
};
static_assert(sizeof(PlayRecord) == record_size);

std::string key_of(std::string_view name) { return upper_case(name.substr(0, 25)); }

std::string_view text_of(const PlayRecord& r) { return std::string_view(r.text, r.length < 35 ? r.length : 35); }

// The name part of a record: from its tenth character on.
std::string_view name_part(std::string_view text) { return text.size() > 9 ? text.substr(9) : std::string_view(); }

int number_of(std::string_view digits) { return long_of_digits(digits); }

// Between two records of a scan: true while the caller is still on the line.
// The line is pumped without waiting, so a hang-up or SIGTERM is seen.
bool caller_still_there(std::uint32_t scanned) {
  if (scanned % records_between_line_checks != 0) return true;
  host_yield(0);
  check_carrier();
  return !session.aborting;
}

// The register could not be read or written: the caller is told and logged,
// and leaves without a play the register would not know of. On the status
// board of an attempt the words go below the guess prompts' rows.
[[noreturn]] void turn_away(std::string_view why, bool on_board = false) {
  if (session.aborting) leave_game();
  if (on_board) goto_xy(1, 20);
  new_line();
  display_line("@X0CThe door's files are busy; please try again later.");
  game.attempts_used = 0;
  log_line(session.full_name + " turned away: " + std::string(register_file) + " " + std::string(why), false);
  new_line();
  wait_for_enter();
  leave_game();
}

}  // namespace

bool played_today(std::string_view name) {
  const std::string key = key_of(name);
  if (!dos_exists(register_file)) return false;
  RecordFile file;
  // Read only: a register this node may not write is still read through.
  recfile_open(file, register_file, records_per_buffer, record_size, 0);
  if (recfile_error) {
    // Gone since the test (a sysop's cleaning): no one has played. A name
    // that stands for no regular file is refused as missing, yet is there.
    if (dos_regs.last_error == dos_error_file_not_found && !dos_exists(register_file)) return false;
    turn_away("unreadable");
  }
  recfile_seek(file, 0);
  const Text<8> today = date_text();
  bool found = false;
  for (std::uint32_t scanned = 1; !found; ++scanned) {
    PlayRecord r{};
    recfile_read(file, &r);
    if (recfile_error) break;
    std::string_view text = trim_right(text_of(r));
    found = text.substr(0, 8) == today.view() && upper_case(name_part(text)) == key;
    if (!caller_still_there(scanned)) break;
  }
  // A record that could not be read may be this caller's of today.
  const bool failed = file.failed && !found;
  recfile_close(file);
  if (session.aborting) leave_game();
  if (failed) turn_away("busy");
  return found;
}

void record_play(std::string_view name) {
  const std::string key = key_of(name);
  // Made new, never truncated: another node may have made it and written its
  // caller's record since the test.
  if (!dos_exists(register_file)) {
    const std::int16_t made = dos_create_new(register_file);
    if (made != -1) dos_close(made);
  }
  // From the scan to the write the nodes take turns, so two first plays never
  // take the same place and no rewrite lands on a record another node moved:
  // the place is found under the guard, and without the guard nothing is
  // written.
  RecordFile file;
  recfile_open_guarded(file, register_file, records_per_buffer, record_size);
  if (recfile_error) turn_away(dos_regs.last_error == dos_error_lock_violation ? "busy" : "unwritable", true);
  recfile_seek(file, 0);
  bool matched = false;
  for (std::uint32_t scanned = 1; !matched; ++scanned) {
    PlayRecord r{};
    recfile_read(file, &r);
    if (recfile_error) break;
    std::string_view part = name_part(text_of(r)).substr(0, 25);
    matched = upper_case(trim_right(part)) == key;
    if (!matched && !caller_still_there(scanned)) break;
  }
  // A record that could not be read may be this caller's, and the end of the
  // register is not known: no place to write.
  if (file.failed || session.aborting) {
    recfile_close(file);
    turn_away("busy", true);
  }
  if (matched) recfile_seek(file, recfile_position(file) - 1);
  const Text<80> text = pad_right(date_text() + "," + key, 35);
  PlayRecord r{};
  r.length = static_cast<std::uint8_t>(text.size());
  std::memcpy(r.text, text.data, text.size());
  recfile_write(file, &r);
  recfile_flush(file);
  const bool written = !recfile_error && !file.failed;
  recfile_close(file);
  if (!written) turn_away("unwritable", true);
}

void upgrade_winner() {
  if (!dos_exists(upgrade_file)) return;
  if (session.aborting) leave_game();
  TextFile file;
  assign_text_file(file, upgrade_file);
  text_open_input_checked(file);
  const std::int16_t days = static_cast<std::int16_t>(text_read_number_checked(file));
  text_skip_line_checked(file);
  const std::int16_t level = static_cast<std::int16_t>(text_read_number_checked(file));
  text_skip_line_checked(file);
  text_close_checked(file);
  session.user_record.security = static_cast<std::uint8_t>(level & 0xFF);
  const DayMonthYear d = add_days(number_of(day_text()), number_of(month_text()), number_of(year_text()), days);
  session.user_record.expiry_date.put(two_digits(d.year) + two_digits(d.month) + two_digits(d.day));
}
