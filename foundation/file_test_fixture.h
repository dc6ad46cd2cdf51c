// For the file layer's tests only: a fresh temporary directory made current for
// each test, the DOS layer's pause shrunk to nothing, and the diagnostic lines
// caught in a capture file outside that directory so a test can read them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/dos_files.h"
#include "foundation/text_file.h"
#include "test_support/temp_dir.h"

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current_ = std::make_unique<test_support::CurrentDir>(dir_);
    saved_session_retry_ = foundation_settings.retry_count;
    saved_session_trace_ = foundation_settings.debug_trace;
    saved_session_diag_ = foundation_settings.diag_out;
    diag_path_ = dir_.string() + ".diag";
    foundation_settings.retry_count = 5;
    foundation_settings.debug_trace = false;
    foundation_settings.diag_out = nullptr;
    saved_dos_error_pause_ms_ = foundation_settings.dos_error_pause_ms;
    foundation_settings.dos_error_pause_ms = 0;
  }

  void TearDown() override {
    if (foundation_settings.diag_out == &diag_) text_close(diag_);
    foundation_settings.retry_count = saved_session_retry_;
    foundation_settings.debug_trace = saved_session_trace_;
    foundation_settings.diag_out = saved_session_diag_;
    foundation_settings.dos_error_pause_ms = saved_dos_error_pause_ms_;
    current_.reset();
    std::error_code ignored;
    std::filesystem::remove(diag_path_, ignored);
  }

  // From here on diagnostic lines go to the capture file.
  void catch_diag_lines() {
    assign_text_file(diag_, diag_path_);
    ASSERT_EQ(text_open_output(diag_), 0);
    foundation_settings.diag_out = &diag_;
  }

  // The lines caught so far, without their CR LF; stops the catching.
  std::vector<std::string> diag_lines() {
    if (foundation_settings.diag_out == &diag_) {
      text_close(diag_);
      foundation_settings.diag_out = nullptr;
    }
    std::vector<std::string> lines;
    std::string all = read_file(diag_path_);
    std::size_t start = 0;
    for (std::size_t at; (at = all.find("\r\n", start)) != std::string::npos; start = at + 2)
      lines.push_back(all.substr(start, at - start));
    return lines;
  }

  static void write_file(const std::string& path, const std::string& bytes) { test_support::write_file(path, bytes); }
  static std::string read_file(const std::string& path) { return test_support::read_file(path); }

  std::string host(const std::string& name) const { return (dir_ / name).string(); }

  test_support::TempDir temp_{"hvk-"};
  std::filesystem::path dir_ = temp_.path();
  std::string diag_path_;
  TextFile diag_;

 private:
  std::unique_ptr<test_support::CurrentDir> current_;
  std::uint16_t saved_dos_error_pause_ms_ = 0;
  std::int16_t saved_session_retry_ = 5;
  bool saved_session_trace_ = false;
  TextFile* saved_session_diag_ = nullptr;
};
