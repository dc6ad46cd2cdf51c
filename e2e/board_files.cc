/*
 * Makes the files a board hands to the door and reads back what is on disk afterwards.
 * pcboard_sys_of and user_record_of lay out fixed-offset records in memory through put_text and
 * put_le16, and seat_caller writes both to a board directory. A test calls make_board first, then
 * the functions that rewrite its files, then the readers, and remove_board last. The functions
 * share no state but the files on disk, and each writer replaces a whole file through write_file.
 * The DOOR.SYS functions work on lines in memory and leave the writing to their caller.
 */
#include "e2e/board_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// Fills exactly width bytes: shorter text is padded with spaces, longer text is cut. "UNNAMED40.."
// in a field of 12 gets one space. Nothing checks the range, so offset + width must lie inside
// bytes.
void put_text(std::string& bytes, std::size_t offset, std::size_t width, const std::string& text) {
  for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = i < text.size() ? text[i] : ' ';
}

// Low byte first: 1440 is 0x05A0 and is stored as A0 05. Bits above the sixteenth are dropped.
void put_le16(std::string& bytes, std::size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

std::tm now_tm() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// The remainder keeps the result at two digits and also turns tm_year, which counts from 1900,
// into a two-digit year: 126 gives "26".
std::string two(int n) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

}  // namespace

// At 10:05 (minute 605) with minutes_ago 30 the logon is minute 575, "09:35"; at 00:10 it is held
// at minute 0, "00:00". The text is made from the minute, so the two forms in PCBOARD.SYS agree.
SeatedCaller caller_logged_on(int minutes_ago) {
  SeatedCaller c;
  int now = minute_of_day_now();
  c.logon_minute = now >= minutes_ago ? now - minutes_ago : 0;
  c.logon_time = two(c.logon_minute / 60) + ":" + two(c.logon_minute % 60);
  return c;
}

// The fields follow one another without a gap from byte 0 to byte 143, so changing a width means
// moving every offset after it.
std::string pcboard_sys_of(const SeatedCaller& c) {
  std::string s(144 + c.extension_size, ' ');
  put_text(s, 0, 2, "-1");  // display on
  put_text(s, 2, 2, " 0");  // printer off
  put_text(s, 4, 2, " 0");  // page bell off
  put_text(s, 6, 2, "-1");  // caller alarm on
  put_text(s, 8, 1, " ");   // sysop flag
  put_text(s, 9, 2, "-1");  // error corrected
  s[11] = c.graphics;
  s[12] = 'x';  // an unnamed byte: carried unchanged
  put_text(s, 13, 5, c.dte_speed);
  put_text(s, 18, 5, c.connect_speed);
  put_le16(s, 23, c.user_number);
  put_text(s, 25, 15, c.first_name);
  put_text(s, 40, 12, "UNNAMED40..");
  put_le16(s, 52, c.logon_minute);
  put_le16(s, 54, 0);
  put_text(s, 56, 5, c.logon_time);
  put_le16(s, 61, c.time_allowed);
  put_le16(s, 63, 1024);
  put_text(s, 65, 11, "UNNAMED65..");
  put_le16(s, 76, 0);
  put_le16(s, 78, 0);
  put_text(s, 80, 4, "");
  put_text(s, 84, 25, c.full_name);
  // The pcb::minutes_left field starts at 60, whatever time_allowed holds.
  put_le16(s, 109, 60);
  put_text(s, 111, 31, "unnamed bytes from 111 to 141..");
  put_le16(s, 142, 0);
  // The extension repeats the alphabet, so 16 bytes read "abcdefghijklmnop". A size of 0 leaves
  // the bare 144 bytes.
  for (std::size_t i = 0; i < c.extension_size; ++i) s[144 + i] = static_cast<char>('a' + i % 26);
  return s;
}

// Starts from zero bytes, not spaces: text fields are padded with spaces by put_text, while bytes
// that no line sets, such as 99 to 106, stay zero.
std::string user_record_of(const SeatedCaller& c) {
  std::string r(400, '\0');
  put_text(r, 0, 25, c.full_name);
  put_text(r, 25, 24, "SPRINGFIELD, IL");
  put_text(r, 49, 12, "");
  put_text(r, 61, 13, "555-010-0001");
  put_text(r, 74, 13, "555-010-0002");
  put_text(r, 87, 6, c.last_date_on);
  put_text(r, 93, 5, "09:15");
  r[98] = 'N';
  // One byte holds the level, so a reader must go through unsigned char to get levels above 127
  // back.
  r[107] = static_cast<char>(c.security);
  put_le16(r, 108, 7);
  r[110] = 23;
  put_text(r, 123, 30, "first comment");
  put_text(r, 153, 30, "second comment");
  put_le16(r, 183, c.minutes_today);
  put_text(r, 185, 6, "000000");
  r[191] = 10;
  r[192] = 0;
  // Unnamed bytes: a pattern the door has no business changing.
  for (std::size_t i = 224; i < 393; ++i) r[i] = static_cast<char>(0x30 + i % 40);
  // Holds the low byte of the number; user 2 gives 2. It lies outside the pattern, which ends at
  // byte 392.
  r[394] = static_cast<char>(c.user_number);
  return r;
}

// create_directories accepts a directory that already exists, so a fresh one depends on the two
// random numbers in the name.
fs::path make_temp_dir(const std::string& tag) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / (tag + "-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(dir);
  return dir;
}

fs::path make_board() {
  fs::path board = make_temp_dir("tumbrx-e2e");
  fs::copy(DEMO_BOARD, board, fs::copy_options::recursive);
  // The copies take over the modes of the demo files, which may be read-only. Without the owner's
  // write permission, seat_caller and the other writers could not replace them.
  for (const fs::directory_entry& e : fs::directory_iterator(board))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  return board;
}

// The error_code overload keeps a failed clean-up from throwing; what could not be removed stays
// behind.
void remove_board(const fs::path& board) {
  std::error_code ignored;
  fs::remove_all(board, ignored);
}

// Record n starts at (n - 1) * 400, so user 2 occupies bytes 400 to 799. The number must be at
// least 1. The records before and after it are kept.
void seat_caller(const fs::path& board, const SeatedCaller& c) {
  std::string users = read_file(board / "USERS");
  std::size_t at = static_cast<std::size_t>(c.user_number - 1) * 400;
  // A file that is too short grows with zero bytes up to the end of this record, so replace has
  // its full 400 bytes to overwrite.
  if (users.size() < at + 400) users.resize(at + 400, '\0');
  users.replace(at, 400, user_record_of(c));
  write_file(board / "USERS", users);
  write_file(board / "PCBOARD.SYS", pcboard_sys_of(c));
}

void set_pcboard_dat_line(const fs::path& board, int n, const std::string& text) {
  std::string dat = read_file(board / "PCBOARD.DAT");
  std::size_t start = 0;
  for (int line = 1; line < n; ++line) start = dat.find("\r\n", start) + 2;
  std::size_t end = dat.find("\r\n", start);
  dat.replace(start, end - start, text);
  write_file(board / "PCBOARD.DAT", dat);
}

void write_config(const fs::path& board, std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  write_file(board / "TUMBRX.CNF", text);
}

// Binary mode keeps each CR LF as it is on disk. A file that cannot be opened reads as an empty
// string, the same as an empty file.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed when the function returns, so a read_file that follows sees the new bytes.
// A failed open or write is not reported.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A record cut short at the end of the file counts as none.
std::string users_record(const fs::path& board, int user_number) {
  std::string users = read_file(board / "USERS");
  std::size_t at = static_cast<std::size_t>(user_number - 1) * 400;
  return users.size() >= at + 400 ? users.substr(at, 400) : std::string();
}

std::vector<std::string> caller_log_lines(const fs::path& board) { return crlf_lines(board / "CALLER"); }

// "a\r\nb" gives "a" and "b<no CR LF>". A CR LF at the very end adds no empty line, while one in
// the middle of the text keeps its blank line.
std::vector<std::string> crlf_lines(const fs::path& file) {
  std::string log = read_file(file);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(log.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string today_mmddyy() {
  std::tm t = now_tm();
  return two(t.tm_mon + 1) + "-" + two(t.tm_mday) + "-" + two(t.tm_year);
}

// Year first, the form that SeatedCaller::last_date_on has.
std::string today_yymmdd() {
  std::tm t = now_tm();
  return two(t.tm_year) + two(t.tm_mon + 1) + two(t.tm_mday);
}

// Runs from 0 to 1439, the scale of SeatedCaller::logon_minute.
int minute_of_day_now() {
  std::tm t = now_tm();
  return t.tm_hour * 60 + t.tm_min;
}

// Each byte passes through unsigned char, since a signed char of 0x80 or more would spread its
// sign into the high bits. A0 05 gives 1440.
std::uint16_t le16(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

void copy_game_files(const fs::path& dir) {
  fs::create_directories(dir);
  for (const char* name : {"TUMBRX.CNF", "TUMBRX.HLP", "TUMBRX.SCR", "adopt.dat"}) {
    fs::copy_file(fs::path(DEMO_BOARD) / name, dir / name, fs::copy_options::overwrite_existing);
    fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  }
}

std::vector<fs::path> files_named(const fs::path& root, const std::string& name) {
  // toupper needs a value in the range of unsigned char, hence the lambda's parameter type.
  const auto upper = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
  };
  std::vector<fs::path> found;
  std::error_code ec;
  // Errors end the walk instead of throwing: a missing root gives an empty list, and a later
  // failure returns what was found so far.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (upper(it->path().filename().string()) == upper(name)) found.push_back(it->path());
  return found;
}

std::vector<std::string> door_sys_lines(const DoorSysCaller& c, bool icy_board) {
  std::vector<std::string> lines = {
      "COM1:",                 // 1 port
      "38400",                 // 2 baud
      "8",                     // 3 data bits
      std::to_string(c.node),  // 4 node
      "38400",                 // 5 DTE rate
      "Y",
      "N",
      "N",
      "N",                                  // 6-9 screen, printer, page bell, caller alarm
      c.name,                               // 10
      "Springfield, IL",                    // 11 city
      "555-010-0001",                       // 12 home phone
      "555-010-0002",                       // 13 data phone
      "hunter2",                            // 14 the real password, as Synchronet writes it
      std::to_string(c.security),           // 15
      "42",                                 // 16 times on
      "08/20/26",                           // 17 last date on
      std::to_string(c.minutes_left * 60),  // 18 seconds left
      std::to_string(c.minutes_left),       // 19 minutes left
      "GR",                                 // 20
      "24",                                 // 21 page length
      "N",                                  // 22 expert
      "ABC",                                // 23 conferences (Synchronet's flag letters)
      "1",                                  // 24 conference exited from
      c.expiry,                             // 25
      "7",                                  // 26 user number
      "Z",                                  // 27 protocol
      "3",
      "5",         // 28-29 uploads, downloads
      "0",         // 30 KB today
      "9999",      // 31 KB per day
      "01/01/70",  // 32 birth date
      c.node_dir,  // 33 MAIN path
      c.node_dir,  // 34 GEN path
      "Deuce",     // 35 sysop
      "sammy",     // 36 alias
      "00:00",     // 37 event time
      "Y",         // 38 error corrected
      "N",
      "Y",                               // 39-40 ANSI in NG, record locking
      "7",                               // 41 default colour
      std::to_string(c.credit_minutes),  // 42 time credits
      "08/20/26",                        // 43 new files scan
      "14:30",
      "09:15",  // 44-45 this call, last call
      "9999",
      "0",  // 46-47 files per day, today
      "120",
      "340",           // 48-49 KB up, down
      "Likes vaults",  // 50 comment
      "0",
      "0",  // 51-52 doors opened, messages left
  };
  if (icy_board) lines.erase(lines.begin() + 4);
  return lines;
}

std::string lines_text(const std::vector<std::string>& lines, const std::string& eol) {
  std::string text;
  for (const std::string& l : lines) text += l + eol;
  return text;
}

// Undoes lines_text as long as no line contains eol. eol must not be empty, or start would not
// advance and the loop would not end.
std::vector<std::string> split_lines(const std::string& bytes, const std::string& eol) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find(eol, start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + eol.size();
  }
  return lines;
}

std::string date_in_days(int days, char separator) {
  std::tm t = now_tm();
  // mktime carries a day outside the month into the next or previous one: January 31 plus 1
  // becomes day 32, then February 1. Negative days work the same way.
  t.tm_mday += days;
  t.tm_hour = 12;  // no daylight-saving change moves the day
  t.tm_isdst = -1;
  std::time_t moved = std::mktime(&t);
  std::tm d{};
  localtime_r(&moved, &d);
  return two(d.tm_mon + 1) + separator + two(d.tm_mday) + separator + two(d.tm_year);
}
