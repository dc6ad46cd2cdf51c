// For the kit's tests: a fresh temporary directory made current, and the kit
// reset (kit_world_reset) before and after each test, so no test sees what
// another left.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_support/kit_world.h"
#include "test_support/temp_dir.h"

namespace test_support {

class KitWorld : public ::testing::Test {
 protected:
  explicit KitWorld(const std::string& prefix = "hvk-") : dir_(prefix) {}

  void SetUp() override {
    current_ = std::make_unique<CurrentDir>(dir_.path());
    kit_world_reset();
  }
  void TearDown() override {
    kit_world_reset();
    current_.reset();
  }

  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::unique_ptr<CurrentDir> current_;
};

}  // namespace test_support
