/*
 * Checks how heap texts are stored, replaced, appended to and cut to length, and when the
 * out-of-heap line appears. The fixture sends that line to a list the tests read, and undoes the
 * heap limit and the writer after each test, since both are globals that would carry over to the
 * next.
 */
#include "foundation/heap_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> diag_lines;
void keep_diag_line(std::string_view line) { diag_lines.emplace_back(line); }

class HeapTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    diag_lines.clear();
    set_heap_diag_writer_for_test(keep_diag_line);
  }
  void TearDown() override {
    // HeapText has no destructor, so the block a test leaves behind is released here.
    free_str(ref);
    clear_heap_max_avail_for_test();
    set_heap_diag_writer_for_test(nullptr);
  }
  HeapText ref;
};

TEST_F(HeapTexts, Missing_ReadsAsEmpty_StoredEmpty_Exists) {
  EXPECT_FALSE(ref.exists());
  EXPECT_EQ(ref.view(), "");
  // Storing an empty text still allocates one byte, the zero length, which is what makes it exist.
  savestr(ref, "");
  EXPECT_TRUE(ref.exists());
  EXPECT_EQ(ref.view(), "");
}

TEST_F(HeapTexts, Savestr_ReplacesTheOldText) {
  savestr(ref, "C:\\PCB\\USERS");
  EXPECT_EQ(ref.view(), "C:\\PCB\\USERS");
  savestr(ref, "SYSOP");
  EXPECT_EQ(ref.view(), "SYSOP");
  free_str(ref);
  EXPECT_FALSE(ref.exists());
  free_str(ref);  // a second release is harmless
  EXPECT_FALSE(ref.exists());
}

TEST_F(HeapTexts, Savestr_OfItsOwnText_KeepsIt) {
  savestr(ref, "NODE 7");
  savestr(ref, ref.view());
  EXPECT_EQ(ref.view(), "NODE 7");
  // The view points at the 7 inside the block that savestr frees, so this holds only because the
  // text is copied first.
  savestr(ref, ref.view().substr(5));
  EXPECT_EQ(ref.view(), "7");
}

TEST_F(HeapTexts, Savestr_KeepsAtMost255Characters) {
  savestr(ref, std::string(300, 'x'));
  EXPECT_EQ(ref.view(), std::string(255, 'x'));
}

TEST_F(HeapTexts, AppendSavestr_AddsAtMost128AndKeepsAtMost255) {
  savestr(ref, "C:\\PCB\\CALLER");
  append_savestr(ref, "7");
  EXPECT_EQ(ref.view(), "C:\\PCB\\CALLER7");

  free_str(ref);
  append_savestr(ref, "ABC");  // a missing text is empty
  EXPECT_EQ(ref.view(), "ABC");

  savestr(ref, "");
  append_savestr(ref, std::string(200, 'y'));
  EXPECT_EQ(ref.view(), std::string(128, 'y'));
  // 128 + 128 is 256, one more than the length byte can hold, so the last z is dropped.
  append_savestr(ref, std::string(200, 'z'));
  EXPECT_EQ(ref.view(), std::string(128, 'y') + std::string(127, 'z'));
}

TEST_F(HeapTexts, LargestBlockBelowLengthPlus100_WritesTheOutOfHeapLine_AndStillStores) {
  // HELLO needs 5 + 100 = 105 bytes: 104 is one short and writes the line, while exactly 105 does
  // not.
  set_heap_max_avail_for_test(104);
  savestr(ref, "HELLO");
  ASSERT_EQ(diag_lines.size(), 1u);
  EXPECT_EQ(diag_lines[0], "out of heap, savestr: [HELLO]");
  EXPECT_EQ(ref.view(), "HELLO");

  set_heap_max_avail_for_test(105);
  savestr(ref, "HELLO");
  EXPECT_EQ(diag_lines.size(), 1u);
}

TEST_F(HeapTexts, HostHeap_HasRoomForAnyText) {
  EXPECT_GE(heap_max_avail(), 255u + 100u);
  savestr(ref, std::string(255, 'x'));
  EXPECT_TRUE(diag_lines.empty());
}

}  // namespace
