// The game's tests run the door as tumbrx runs it: with the sysop's console and
// the secured display access behind the kit's hooks.
#include <gtest/gtest.h>

#include "access/display_access.h"
#include "console/console_install.h"

namespace {

class KitHooks : public ::testing::Environment {
 public:
  void SetUp() override {
    console_install();
    access_install();
  }
};

[[maybe_unused]] ::testing::Environment* const kit_hooks = ::testing::AddGlobalTestEnvironment(new KitHooks);

}  // namespace
