/*
 * Builds the files a caller's session starts from. prepare_node checks the source board's
 * PCBOARD.DAT, copies the tree, appends one USERS record and writes PCBOARD.SYS with the same user
 * number. A bad PCBOARD.DAT is found before the copy and leaves node_dir untouched; a later
 * failure leaves it partly filled. Both record builders take the time as an argument, so the two
 * files agree on it.
 */
#include "tools/serve_node.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "door/pcboard_records.h"

namespace fs = std::filesystem;

namespace {

std::string two_digits(int n) {
  char buf[8];
  // tm_year counts from 1900: 2025 arrives as 125 and leaves as 25.
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

std::string yymmdd(const std::tm& t) {
  // tm_mon counts from zero, hence the 1: 5 March 2025 gives 250305.
  return two_digits(t.tm_year) + two_digits(t.tm_mon + 1) + two_digits(t.tm_mday);
}

std::string hh_mm(const std::tm& t) { return two_digits(t.tm_hour) + ":" + two_digits(t.tm_min); }

// Fills the whole field: longer text is cut at N bytes, shorter text is padded with spaces, and no
// ending zero is stored.
template <std::size_t N>
void put_bytes(std::uint8_t (&field)[N], const char* text) {
  std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i < N; ++i) field[i] = i < n ? static_cast<std::uint8_t>(text[i]) : ' ';
}

// The lines of a DOS text file, without their line ends.
std::vector<std::string> read_lines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // getline takes off only the line feed, so the carriage return of a DOS line end is still
    // there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The door finds names without regard to case: so does the host, so that the
// record is added to the very file the door will read.
fs::path find_in(const fs::path& dir, const std::string& name) {
  // An exact match wins over names that differ in case. When nothing matches, the exact path comes
  // back, so a caller that writes creates the file under that name.
  fs::path exact = dir / name;
  if (fs::exists(exact)) return exact;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (upper(e.path().filename().string()) == upper(name)) return e.path();
  return exact;
}

// Gives back false so that a caller can record the reason and leave in one statement.
bool fail(PreparedNode& node, const std::string& why) {
  node.error = why;
  return false;
}

// Copies are the node's own: the door writes into them even when the board
// came from read-only sample files.
bool copy_board(const fs::path& from, const fs::path& to, PreparedNode& node) {
  std::error_code ec;
  // Without an overwrite option, a file already present in the target is an error, so the
  // directory has to start empty.
  fs::copy(from, to, fs::copy_options::recursive, ec);
  if (ec) return fail(node, "cannot copy the board " + from.string() + " to " + to.string() + ": " + ec.message());
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(to, ec))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  return true;
}

}  // namespace

std::array<std::uint8_t, 144> demo_pcboard_sys(int user_number, const std::tm& now) {
  PcbSysRecord r;
  // Spaces suit the text but not the numbers: a two-byte number left unset would read as 0x2020,
  // or 8224. That is why the zero ones below are assigned too.
  std::memset(r.bytes(), ' ', pcb_sys_size);
  r.display_on.put("-1");
  r.printer_on.put(" 0");
  r.page_bell_on.put(" 0");
  r.caller_alarm_on.put("-1");
  r.sysop_flag.put(" ");
  r.error_corrected.put("-1");
  r.graphics.put("Y");
  r.dte_speed.put("38400");
  r.connect_speed_field.put("38400");  // a remote caller: not "Local"
  r.user_number = user_number;
  r.first_name_field.put(demo_first_name);
  // Minutes since midnight: 13:05 is 785.
  r.logon_minute = now.tm_hour * 60 + now.tm_min;
  r.day_adjust = 0;
  r.logon_time.put(hh_mm(now));
  r.time_allowed = demo_minutes_allowed;
  r.download_k = demo_download_k;
  r.conference_add = 0;
  r.credit_minutes = 0;
  r.language_field.put("");
  r.full_name_field.put(demo_full_name);
  r.minutes_left_field = demo_minutes_allowed;
  r.last_conference = 0;
  std::array<std::uint8_t, 144> out;
  std::memcpy(out.data(), r.bytes(), out.size());
  return out;
}

std::array<std::uint8_t, 400> demo_user_record(int user_number, const std::tm& now) {
  UserRecord r;
  // The base here is zero, not the spaces of demo_pcboard_sys, so the text fields are put one by
  // one, the empty ones included.
  std::memset(r.bytes(), 0, user_record_size);
  put_bytes(r.unnamed0, demo_full_name);
  r.city.put("Loopback, NET");
  r.password.put("");  // none: the stand-in host asks for nothing
  r.data_phone.put("");
  r.home_phone.put("");
  r.last_date_on.put(yymmdd(now));
  r.last_time_on.put(hh_mm(now));
  r.expert.put("N");
  r.unnamed99[0] = 'Z';  // default protocol
  std::string today = yymmdd(now);
  // yymmdd gives six characters, so this fills unnamed99[2] to unnamed99[7]; unnamed99[1] keeps
  // its zero.
  for (std::size_t i = 0; i < today.size(); ++i) r.unnamed99[2 + i] = static_cast<std::uint8_t>(today[i]);  // last scan
  r.security = demo_security;
  r.times_on = 1;
  r.page_length = 23;
  r.comment1.put("Demo caller of tumbserve");
  r.comment2.put("");
  r.minutes_today = 0;
  r.expiry_date.put("000000");  // never expires
  r.expired_security = 10;
  r.unnamed193[0] = 0x01;  // registered in conference 0
  r.unnamed224[0] = ' ';   // not marked for deletion
  r.scratch_number = static_cast<std::uint8_t>(user_number);
  std::array<std::uint8_t, 400> out;
  std::memcpy(out.data(), r.bytes(), out.size());
  return out;
}

bool prepare_node(const std::string& board_dir, const std::string& node_dir, const std::tm& now, PreparedNode& node) {
  // Clears what an earlier call left, so an old error or number cannot pass for this one's.
  node = PreparedNode{};
  fs::path board(board_dir), dir(node_dir);
  fs::path dat = find_in(board, "PCBOARD.DAT");
  if (!fs::is_regular_file(dat)) return fail(node, "the board " + board.string() + " has no PCBOARD.DAT");
  std::vector<std::string> lines = read_lines(dat);
  if (lines.size() < 52) return fail(node, dat.string() + " ends before line 52");

  std::string users_name = trim_right(lines[28]);
  // A separator or drive colon could lead outside the copy, where the record is appended: USERS
  // passes, C:USERS does not.
  if (users_name.empty() || users_name.find_first_of("/\\:") != std::string::npos)
    return fail(node, "line 29 of " + dat.string() + " names the USERS file \"" + users_name +
                          "\": a served board must name it relative to the board");
  std::string port = upper(trim_right(lines[51]));
  // The length is tested first, so port[3] exists. After upper, com5 passes and gives 5; COM9 and
  // COM10 are refused.
  if (port.size() != 4 || port.compare(0, 3, "COM") != 0 || port[3] < '1' || port[3] > '8')
    return fail(node, "line 52 of " + dat.string() + " names no port COM1..COM8 (\"" + port + "\")");
  node.com_port = port[3] - '0';

  if (!copy_board(board, dir, node)) return false;

  fs::path users = find_in(dir, users_name);
  std::error_code ec;
  // A missing USERS file counts as empty, and the append below creates it with the demo caller as
  // user 1.
  std::uintmax_t size = fs::exists(users) ? fs::file_size(users, ec) : 0;
  if (ec || size % user_record_size != 0)
    return fail(node, users.string() + " is not a whole number of 400-byte records");
  // Records are numbered from 1: a file of 1200 bytes holds three, so the new caller is number 4.
  node.user_number = static_cast<int>(size / user_record_size) + 1;
  if (node.user_number > 32767) return fail(node, users.string() + " has no room for another caller");
  {
    std::ofstream out(users, std::ios::binary | std::ios::app);
    std::array<std::uint8_t, 400> record = demo_user_record(node.user_number, now);
    out.write(reinterpret_cast<const char*>(record.data()), record.size());
    // The stream buffers its output, so a full disk may show only at the flush; left to the
    // destructor, the failure would go unnoticed.
    if (!out.flush()) return fail(node, "cannot add the demo caller to " + users.string());
  }
  {
    // The copied board may hold a PCBOARD.SYS of its own, in whatever case. find_in picks that
    // file rather than adding a second, and trunc drops its old contents, leaving exactly 144
    // bytes.
    fs::path sys_path = find_in(dir, "PCBOARD.SYS");
    std::ofstream out(sys_path, std::ios::binary | std::ios::trunc);
    std::array<std::uint8_t, 144> sys = demo_pcboard_sys(node.user_number, now);
    out.write(reinterpret_cast<const char*>(sys.data()), sys.size());
    if (!out.flush()) return fail(node, "cannot write " + sys_path.string());
  }
  return true;
}
