// The daily play register TUMBRX.DAT keeps one 36-byte record per caller who
// ever started an attempt: a length byte and 35 characters, "MM-DD-YY,NAME"
// padded with spaces. Names are the key, cut to 25 characters and upper-cased.
// TUMBRX.ADJ gives the winner a new security level and expiration date.
#include "game/play_register.h"

#include <cstring>
#include <string>

#include "door/session_state.h"
#include "foundation/dos_files.h"
#include "foundation/record_file.h"
#include "foundation/text_file.h"
#include "foundation/text_helpers.h"
#include "game/game_flow.h"

namespace {

constexpr std::string_view register_file = "TUMBRX.DAT";
constexpr std::string_view upgrade_file = "TUMBRX.ADJ";
constexpr std::uint16_t record_size = 36;
constexpr std::uint16_t records_per_buffer = 5;

struct PlayRecord {
  std::uint8_t length;
  char text[35];
};
static_assert(sizeof(PlayRecord) == record_size);

std::string key_of(std::string_view name) { return upper_case(name.substr(0, 25)); }

std::string_view text_of(const PlayRecord& r) {
  return std::string_view(r.text, r.length < 35 ? r.length : 35);
}

// The name part of a record: from its tenth character on.
std::string_view name_part(std::string_view text) {
  return text.size() > 9 ? text.substr(9) : std::string_view();
}

int number_of(std::string_view digits) { return long_of_digits(digits); }

}  // namespace

bool played_today(std::string_view name) {
  const std::string key = key_of(name);
  bool found = false;
  if (!dos_exists(register_file)) return false;
  RecordFile file;
  recfile_open(file, register_file, records_per_buffer, record_size);
  recfile_seek(file, 0);
  const Text<8> today = date_text();
  while (!recfile_eof(file)) {
    PlayRecord r{};
    recfile_read(file, &r);
    std::string_view text = trim_right(text_of(r));
    if (text.substr(0, 8) == today.view() && upper_case(name_part(text)) == key) found = true;
  }
  recfile_close(file);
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
  RecordFile file;
  recfile_open(file, register_file, records_per_buffer, record_size);
  // From the scan to the write the nodes take turns, so two first plays never
  // take the same place and no rewrite lands on a record another node moved.
  const bool guarded = dos_guard(file.handle);
  recfile_seek(file, 0);
  bool matched = false;
  for (;;) {
    PlayRecord r{};
    recfile_read(file, &r);
    if (recfile_error) break;
    std::string_view part = name_part(text_of(r)).substr(0, 25);
    if (upper_case(trim_right(part)) == key) {
      matched = true;
      break;
    }
    if (recfile_eof(file)) break;
  }
  if (matched) recfile_seek(file, static_cast<std::uint16_t>(recfile_position(file) - 1));
  const Text<80> text = pad_right(date_text() + "," + key, 35);
  PlayRecord r{};
  r.length = static_cast<std::uint8_t>(text.size());
  std::memcpy(r.text, text.data, text.size());
  recfile_write(file, &r);
  recfile_flush(file);
  if (guarded) dos_unguard(file.handle);
  recfile_close(file);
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
  const DayMonthYear d = add_days(number_of(day_text()), number_of(month_text()),
                                  number_of(year_text()), days);
  session.user_record.expiry_date.put(two_digits(d.year) + two_digits(d.month) + two_digits(d.day));
}
