/*
 * Writes the ten lines to a file and turns a failure into a DOS run-time number: a failed open is
 * classified from errno, while a failure after that becomes 101.
 */
#include "config_tool/config_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

int create_error_code(int err, const std::string& host_path) {
  switch (err) {
    // ENOENT alone does not tell a missing file from a missing directory, so the parent decides:
    // nodir/T.CNF gives 3. A bare name has an empty parent, which stands for the current
    // directory.
    case ENOENT: {
      std::filesystem::path dir = std::filesystem::path(host_path).parent_path();
      std::error_code ec;
      bool dir_there = dir.empty() || std::filesystem::is_directory(dir, ec);
      return dir_there ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    default: return 5;
  }
}

}  // namespace

int write_config_file(const std::string& host_path, const std::array<std::string, config_file_lines>& lines) {
  errno = 0;
  std::FILE* file = std::fopen(host_path.c_str(), "wb");
  if (!file) return create_error_code(errno, host_path);
  bool ok = true;
  // A short write only clears ok, so fclose is still reached and releases the file.
  for (const std::string& line : lines) {
    std::string record = line + "\r\n";
    if (std::fwrite(record.data(), 1, record.size(), file) != record.size()) ok = false;
  }
  // The buffered bytes reach the disk only here, so a full disk shows at close.
  if (std::fclose(file) != 0) ok = false;
  return ok ? 0 : 101;
}
