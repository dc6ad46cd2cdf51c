// For the kit's tests: a fresh temporary directory made current, the kit
// reset (kit_world_reset) before and after each test so no test sees what
// another left, and the DOS layer's error pause shrunk to nothing. A test that
// shrinks another pause (delay_prompt_tenths) has it put back too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "door/caller_log.h"
#include "foundation/dos_files.h"
#include "test_support/kit_world.h"
#include "test_support/temp_dir.h"

namespace test_support {

class KitWorld : public ::testing::Test {
 protected:
  // prefix names the tests in the directory's name (hvk-door-..., ...).
  explicit KitWorld(const std::string& prefix = "hvk-") : temp_(prefix), dir_(temp_.path()) {}

  void SetUp() override {
    current_ = std::make_unique<CurrentDir>(dir_);
    kit_world_reset();
    saved_dos_error_pause_ms_ = foundation_settings.dos_error_pause_ms;
    saved_delay_prompt_tenths_ = delay_prompt_tenths;
    foundation_settings.dos_error_pause_ms = 0;
  }
  void TearDown() override {
    kit_world_reset();
    foundation_settings.dos_error_pause_ms = saved_dos_error_pause_ms_;
    delay_prompt_tenths = saved_delay_prompt_tenths_;
    current_.reset();
  }

  TempDir temp_;
  std::filesystem::path dir_;

 private:
  std::unique_ptr<CurrentDir> current_;
  std::uint16_t saved_dos_error_pause_ms_ = 0;
  int saved_delay_prompt_tenths_ = 0;
};

}  // namespace test_support
