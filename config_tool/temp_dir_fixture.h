// A fresh, empty directory for one test, made the current directory while the
// test runs (the generator writes into the current directory) and removed after.
#pragma once

#include <gtest/gtest.h>

#include "test_support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <string>

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { current_ = std::make_unique<test_support::CurrentDir>(dir_); }
  void TearDown() override { current_.reset(); }

  static std::string read_file(const std::filesystem::path& p) { return test_support::read_file(p); }
  static void write_file(const std::filesystem::path& p, const std::string& bytes) {
    test_support::write_file(p, bytes);
  }

  test_support::TempDir temp_{"tumbcfg_test_"};
  std::filesystem::path dir_ = temp_.path();

 private:
  std::unique_ptr<test_support::CurrentDir> current_;
};
