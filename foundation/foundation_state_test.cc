/*
 * Moves settings, registers, names, flags and the heap's test limit off their defaults, then
 * checks what one foundation_reset() brings back.
 */
#include "foundation/foundation_state.h"

#include <gtest/gtest.h>

#include "foundation/dos_files.h"
#include "foundation/heap_text.h"
#include "foundation/multitasker.h"
#include "foundation/record_file.h"
#include "foundation/text_file.h"

namespace {

TEST(FoundationReset, EverySettingAndFlag_IsBackAtItsStartValue) {
  TextFile capture;
  // Every one of the five settings differs from its default here, so a field the reset left alone
  // would fail its check below.
  foundation_settings = {0, true, &capture, 0, 250};
  dos_regs = {1, 2, true, 5};
  current_name = "TUMBRX.DAT";
  handle_names[5] = "USERS";
  dos_write_short = true;
  recfile_error = true;
  set_heap_max_avail_for_test(10);
  multitasker_kind = multitasker_host;
  foundation_reset();
  EXPECT_EQ(foundation_settings.retry_count, 5);
  EXPECT_FALSE(foundation_settings.debug_trace);
  EXPECT_EQ(foundation_settings.diag_out, nullptr);
  EXPECT_EQ(foundation_settings.dos_error_pause_ms, 3000);
  EXPECT_EQ(foundation_settings.dos_guard_wait_ms, 3000);
  EXPECT_EQ(dos_regs.ax, 0);
  EXPECT_FALSE(dos_regs.carry);
  EXPECT_EQ(dos_regs.last_error, 0);
  EXPECT_TRUE(current_name.empty());
  EXPECT_TRUE(handle_names[5].empty());
  EXPECT_FALSE(dos_write_short);
  EXPECT_FALSE(recfile_error);
  // The heap limit is kept outside foundation_state, so assigning a fresh struct alone would still
  // leave 10 here.
  EXPECT_EQ(heap_max_avail(), 640u * 1024u);
  EXPECT_EQ(multitasker_kind, multitasker_unknown);
}

}  // namespace
