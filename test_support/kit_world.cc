/*
 * Sets the console to none before the kit is reset.
 */
#include "test_support/kit_world.h"

#include <stdlib.h>

#include "door/kit_reset.h"

namespace test_support {

void kit_world_reset() {
  setenv("HVKCONSOLE", "none", 1);
  kit_reset();
}

}  // namespace test_support
