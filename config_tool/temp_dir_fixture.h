// A fresh, empty directory for one test, made the current directory while the
// test runs (the generator writes into the current directory) and removed after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    do {
      dir_ = base / ("tumbcfg_test_" + std::to_string(rd()) + std::to_string(rd()));
    } while (!std::filesystem::create_directory(dir_));
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
  }

  std::filesystem::path dir_;
  std::filesystem::path old_dir_;
};
