// Writing the game configuration file: lines 1 to 10, each ended by CR LF,
// into a file created anew. Failures come back as the run-time error codes a
// sysop knows from DOS programs.
#pragma once

#include <array>
#include <string>

constexpr std::size_t config_file_lines = 10;

// Returns 0, or the run-time error code of the failure: 2 file not found,
// 3 path not found, 4 too many open files, 5 access denied while creating;
// 101 disk write error while writing or closing.
int write_config_file(const std::string& host_path, const std::array<std::string, config_file_lines>& lines);
