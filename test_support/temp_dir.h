// A fresh directory under the system's temporary directory for one test, one
// benchmark or one fuzzing process, removed with everything in it when the
// TempDir goes; CurrentDir makes a directory current and puts the old one back.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

class TempDir {
 public:
  // prefix names the owner in the directory's name (hvk-door-..., hvk-bench-...).
  explicit TempDir(const std::string& prefix = "hvk-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Removes what the directory holds, keeping the directory.
  void empty() const;
  // The directory stays when the TempDir goes (a failed test's, for a look).
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& dir);
  ~CurrentDir();
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::filesystem::path saved_;
};

// A whole file's bytes, and a file written whole (replacing what was there).
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace test_support
