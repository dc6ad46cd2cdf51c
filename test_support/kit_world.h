// The kit as a test, a benchmark or a fuzz input finds it: kit_reset with the
// layers above the session hooked in (the sysop's console), and the local
// screen in memory (HVKCONSOLE=none) with no local keyboard.
#pragma once

namespace test_support {

void kit_world_reset();

}  // namespace test_support
