// What a whole session leaves behind, checked the same way by every test: the
// caller log's lines, PCBOARD.SYS written back whole or blanked, the USERS
// record after a logoff, the play register, and the title frame on the
// caller's screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "e2e/board_files.h"
#include "e2e/caller_screen.h"
#include "e2e/door_process.h"

// Waits for a text on the caller's screen; the test ends when it never comes.
#define ASSERT_SEES(door, text)                                                                                  \
  ASSERT_TRUE(expect_text(door, text)) << "the caller waited in vain for \"" << (text) << "\"; received last:\n" \
                                       << received_tail(door) << "\nthe door's stderr:\n"                        \
                                       << door_stderr(door)

// A caller-log line as the door writes it: six spaces, the text, blanks to 62.
inline std::string logged(const std::string& text) {
  std::string line = "      " + text;
  line.resize(62, ' ');
  return line;
}

inline int index_of(const std::vector<std::string>& lines, const std::string& line) {
  auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "[" + l + "]\n";
  return out;
}

// Every line of the caller log is 62 columns.
inline void expect_log_lines_are_62_columns(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 62u) << "caller log line [" << l << "]";
}

// The logoff lines at the end of the log: "Minutes Used: N" (returned), the Off
// line with today's date and word, and the row of asterisks. -1 when missing.
inline int expect_logoff_lines(const std::vector<std::string>& lines, const std::string& name,
                               const std::string& word) {
  if (lines.size() < 3) {
    ADD_FAILURE() << "no logoff lines in the caller log:\n" << joined(lines);
    return -1;
  }
  const std::string& minutes = lines[lines.size() - 3];
  const std::string& off = lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), std::string(62, '*'));
  std::smatch m;
  int used = -1;
  if (std::regex_match(minutes, m, std::regex("      Minutes Used: ([0-9]+) *"))) used = std::stoi(m[1]);
  else ADD_FAILURE() << "no Minutes Used line before the Off line:\n" << joined(lines);
  std::regex off_line(today_mmddyy() + " \\([0-2][0-9]:[0-5][0-9]\\)  " + name + " Off " + word + " *");
  EXPECT_TRUE(std::regex_match(off, off_line))
      << "the Off line is [" << off << "], expected \"" << name << " Off " << word << "\" after today's date and time";
  return used;
}

// A dropped caller: offsets 9..127 blanked, the rest as it was, the length kept.
inline void expect_blanked_pcboard_sys(const std::string& before, const std::string& after) {
  ASSERT_EQ(after.size(), before.size()) << "PCBOARD.SYS changed its length";
  EXPECT_EQ(after.substr(0, 9), before.substr(0, 9)) << "offsets 0..8 must stay";
  EXPECT_EQ(after.substr(9, 119), std::string(119, ' ')) << "offsets 9..127 must be blanked";
  EXPECT_EQ(after.substr(128, 14), before.substr(128, 14));
  EXPECT_EQ(after.substr(144), before.substr(144)) << "the extension must come back unchanged";
}

// A caller who returns normally: every byte as the host wrote it but the
// time-left field, which the door keeps up to date.
inline void expect_whole_pcboard_sys(const std::string& before, const std::string& after) {
  ASSERT_EQ(after.size(), before.size()) << "PCBOARD.SYS changed its length";
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i == pcb::minutes_left || i == pcb::minutes_left + 1) continue;
    EXPECT_EQ(after[i], before[i]) << "PCBOARD.SYS offset " << i;
  }
}

// The USERS record after a logoff: last date on today, last time on the logon
// time, the minutes of today reset (the record was last on another day) and
// grown by the minutes used; every other byte unchanged.
inline void expect_logged_off_user(const std::string& before, const std::string& after, const SeatedCaller& caller,
                                   int minutes_used) {
  ASSERT_EQ(after.size(), 400u) << "the caller's USERS record is gone";
  EXPECT_EQ(after.substr(users::last_date_on, 6), today_yymmdd());
  EXPECT_EQ(after.substr(users::last_time_on, 5), caller.logon_time);
  if (minutes_used >= 0) {
    EXPECT_EQ(le16(after, users::minutes_today), minutes_used);
  }
  for (std::size_t i = 0; i < 400; ++i) {
    bool changed_field = (i >= users::last_date_on && i < users::last_time_on + 5) || i == users::minutes_today ||
                         i == users::minutes_today + 1;
    if (!changed_field) {
      EXPECT_EQ(after[i], before[i]) << "USERS record offset " << i;
    }
  }
}

// TUMBRX.DAT holds exactly one record: today, the name, 35 characters.
inline void expect_played_today(const fs::path& board, const std::string& name) {
  std::string dat = read_file(board / "TUMBRX.DAT");
  ASSERT_EQ(dat.size(), 36u) << "TUMBRX.DAT: [" << dat << "]";
  EXPECT_EQ(static_cast<unsigned char>(dat[0]), 35);
  std::string expected = today_mmddyy() + "," + name;
  expected.resize(35, ' ');
  EXPECT_EQ(dat.substr(1), expected);
}

// The title screen's frame, its two centred lines and its art as the caller
// sees them.
inline void expect_title_screen(const CallerScreen& s) {
  EXPECT_EQ(screen_at(s, 1, 1), U'╔') << screen_dump(s);
  EXPECT_EQ(screen_at(s, 79, 1), U'╗');
  EXPECT_EQ(screen_at(s, 1, 22), U'╚');
  EXPECT_EQ(screen_at(s, 79, 22), U'╝');
  for (int c = 2; c <= 78; ++c) {
    EXPECT_EQ(screen_at(s, c, 1), U'═') << "row 1, column " << c;
    EXPECT_EQ(screen_at(s, c, 22), U'═') << "row 22, column " << c;
  }
  for (int r = 2; r <= 21; ++r) {
    EXPECT_EQ(screen_at(s, 1, r), U'║') << "column 1, row " << r;
    EXPECT_EQ(screen_at(s, 79, r), U'║') << "column 79, row " << r;
  }
  EXPECT_EQ(screen_text(s, 22, 15, 35), "[Version 3.3; Compiled on 04/21/91]") << screen_dump(s);
  EXPECT_EQ(screen_text(s, 27, 21, 26), "Press (Enter) to continue:") << screen_dump(s);
  const std::u32string art = U"┌┐└┘│─ ";
  int drawn = 0;
  for (int r = 2; r <= 13; ++r) {
    int first = r <= 7 ? 22 : 13;
    for (int c = 2; c <= 78; ++c) {
      char32_t ch = screen_at(s, c, r);
      if (ch == U' ') continue;
      ++drawn;
      EXPECT_NE(art.find(ch), std::u32string::npos) << "title art row " << r << " column " << c;
      EXPECT_TRUE(c >= first && c < first + 55) << "title art row " << r << " has a character at column " << c;
    }
  }
  EXPECT_GT(drawn, 40) << "no title art:\n" << screen_dump(s);
}
