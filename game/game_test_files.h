// For the game's whole-run tests: files read and written whole, the lines of
// the kit's CR LF text files, and a copy of the demo board for several nodes.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// The lines of a file without their CR LF; a last line without one is kept
// with a mark, so a torn end shows.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back("<no line end>" + text.substr(start));
  return lines;
}

// A copy of the demo board in ROOT/board for the tests of several nodes: three
// guesses with hints, no lock after a win, one attempt a call, and the fixed
// combination 12 34 56.
inline std::filesystem::path shared_demo_board(const std::filesystem::path& root) {
  const std::filesystem::path board = root / "board";
  std::filesystem::create_directories(board);
  std::filesystem::copy(std::filesystem::path(TUMBRX_SOURCE_DIR) / "demo" / "board", board,
                        std::filesystem::copy_options::recursive);
  write_file(board / "TUMBRX.CNF",
             crlf_lines({"INTERRUPT", "a golden tumbler", "0", "9", "3", "WINROLLS", "N", "Y", "100", "1"}));
  write_file(board / "TUMBRX.CMB", "12\r\n34\r\n56\r\n");
  return board;
}
