// One node of tumbserve, the stand-in host: a fresh copy of the board for one
// connection, with the PCBOARD.SYS and the USERS record that a BBS would leave
// for its caller before starting the door, here for a demo caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

constexpr const char* demo_full_name = "DEMO CALLER";
constexpr const char* demo_first_name = "DEMO";
constexpr std::uint8_t demo_security = 20;
constexpr int demo_minutes_allowed = 60;
constexpr int demo_download_k = 1024;

// PCBOARD.SYS for the demo caller as user number user_number, logged on at
// now over a 38400 connection with ANSI graphics: 144 bytes at PCBoard's
// offsets, the unnamed text bytes spaces and the numbers zero.
std::array<std::uint8_t, 144> demo_pcboard_sys(int user_number, const std::tm& now);

// The demo caller's 400-byte USERS record: last on today, never expiring, no
// password.
std::array<std::uint8_t, 400> demo_user_record(int user_number, const std::tm& now);

struct PreparedNode {
  int user_number = 0;  // the demo caller's record in the USERS copy, from 1
  int com_port = 0;     // the port PCBOARD.DAT names, 1..8
  std::string error;    // why the node could not be prepared
};

// Copies the board's files into node_dir (an existing, empty directory), adds
// the demo caller as the last record of the copy's USERS file and writes
// PCBOARD.SYS there. The board must name its USERS file relative to itself, so
// that nothing outside the copy is ever written. False with error set.
bool prepare_node(const std::string& board_dir, const std::string& node_dir, const std::tm& now, PreparedNode& node);
