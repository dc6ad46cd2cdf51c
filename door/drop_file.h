// The drop files of today's BBS hosts, DOOR32.SYS and DOOR.SYS: what a host
// hands a door about its caller when it writes no PCBOARD.SYS. This file reads
// them (pure functions on the file's bytes, so the fuzzers reach every line)
// and writes back the three DOOR.SYS lines that hosts read after the door.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DropFileKind : std::uint8_t { door32, door_sys };

// What is wrong with a drop file: the line (counted from 1) and why.
struct DropFileFault {
  int line = 0;
  std::string what;
};

// A drop file in the kit's terms. Texts hold no control characters (a name
// with one is refused); dates are YYMMDD as PCBoard keeps them.
struct DropFileCaller {
  DropFileKind kind = DropFileKind::door32;
  int comm_type = 0;       // DOOR32.SYS line 1; never chooses the line
  int handle = -1;         // DOOR32.SYS line 2: a descriptor, -1 for none
  std::string baud;        // DOOR32.SYS line 3, DOOR.SYS line 2 ("" unknown)
  std::string board_name;  // DOOR32.SYS line 4
  bool wwiv = false;       // line 4 names WWIV: line 9 counts seconds
  std::uint16_t user_number = 1;
  std::string name;  // real name, else the alias
  std::string alias;
  int security = 0;      // 0..255
  int minutes_left = 0;  // for this call, 0..32767
  char graphics = 'N';   // 'Y' ANSI, '7' seven-bit, 'N' none
  int node = 1;          // 1..65535
  // DOOR.SYS carries these; a DOOR32.SYS leaves them at their defaults.
  std::string city;
  std::string home_phone;
  std::string data_phone;
  std::string sysop_name;
  std::string comment;
  int times_on = 0;
  std::string last_date_on;  // "" unknown
  std::string expiry_date;   // "" never
  int page_length = 0;       // 0 unknown
  bool expert = false;
  bool error_corrected = false;
  int uploads = 0;
  int downloads = 0;
  std::int32_t kb_today = 0;
  std::int32_t kb_per_day = -1;  // -1: no limit given
  std::int32_t kb_uploaded = 0;
  std::int32_t kb_downloaded = 0;
  int credit_minutes = 0;       // DOOR.SYS line 42
  bool short_door_sys = false;  // Icy Board's 51 lines: line 5 left out
};

// The file's lines without their LF or CR LF ends; a Ctrl-Z ends the file.
std::vector<std::string> drop_file_lines(std::string_view bytes);

// Reads a drop file's bytes. False with the fault set when the file is not
// one a door can run on (lines missing, a number that is not one, a level or
// time out of range, no name, control characters in a text).
bool parse_drop_file(DropFileKind kind, std::string_view bytes, DropFileCaller& caller, DropFileFault& fault);

// The DOOR.SYS line (counted from 1 as in the 52-line layout) where a file of
// this shape keeps it: Icy Board's 51-line files hold every line from 6 on
// one line early.
int door_sys_line(const DropFileCaller& caller, int line);

// What the host reads back from a DOOR.SYS: the file with the security level
// (line 15), the expiry date (line 25, MM/DD/YY from YYMMDD; "" leaves it) and
// the minute credits (line 42) replaced, every other byte as it was. A line
// the file does not reach is not added.
std::string door_sys_written_back(std::string_view original, const DropFileCaller& caller, int security,
                                  std::string_view expiry_yymmdd, int credit_minutes);

// Whether a file name (the last component of a path) is DOOR32.SYS or DOOR.SYS
// in any letter case, and which.
bool drop_file_kind_of_name(std::string_view name, DropFileKind& kind);
