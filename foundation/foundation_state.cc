/*
 * Resets the layer by assigning defaults in place, so references into its state stay valid.
 */
#include "foundation/foundation_state.h"

#include "foundation/heap_text.h"

FoundationState foundation_state;

void foundation_reset() {
  foundation_state = FoundationState{};
  clear_heap_max_avail_for_test();
}
