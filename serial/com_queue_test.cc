/*
 * Checks the ring's block operations against its byte-at-a-time ones and against positions worked
 * out by hand. Indices are set directly, so a case can start next to the wrap without first moving
 * thousands of bytes. The first test feeds two rings alike and compares them; the second follows
 * one ring across the wrap.
 */
#include "serial/com_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Letters cycle every 26, so a byte stored out of place shows unless it is off by a multiple of
// 26.
std::string bytes_of(int n, char first) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

std::string take_all(ComQueue& q) {
  std::string s;
  while (q.count > 0) s += static_cast<char>(queue_take(q));
  return s;
}

// A ring whose in and out indices both stand at `at` (1..3,000), empty.
void empty_at(ComQueue& q, std::uint16_t at) {
  q.in_index = q.out_index = at;
  q.count = 0;
}

}  // namespace

TEST(ComQueue, PutBlock_StoresLikeBytesOneByOneAcrossTheWrap) {
  struct Case {
    std::uint16_t start;  // where the ring's indices stand
    int held;             // bytes already queued there
    int put;              // bytes of the block
  };
  // From 2990, 11 bytes fill 2990 to 3000 and 244 go to 1 to 244, leaving in_index at 245. With
  // 2,999 held from 2500, one of the 5 fits, at 2499.
  const Case cases[] = {
      {1, 0, 255},     {2990, 0, 255},                  // the block wraps from 3,000 to 1
      {3000, 0, 1},    {3000, 0, 2},   {1, 2900, 255},  // only 100 fit
      {2500, 2999, 5}, {1, 3000, 1},   {7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start) + ", held " + std::to_string(c.held) + ", put " +
                 std::to_string(c.put));
    ComQueue block, single;
    empty_at(block, c.start);
    empty_at(single, c.start);
    std::string held = bytes_of(c.held, 'a');
    for (char ch : held) {
      queue_put(block, static_cast<std::uint8_t>(ch));
      queue_put(single, static_cast<std::uint8_t>(ch));
    }
    std::string text = bytes_of(c.put, 'A');
    std::size_t stored = queue_put_block(block, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::size_t kept = 0;
    // queue_put's true adds 1, so kept counts the bytes that found room.
    for (char ch : text) kept += queue_put(single, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(stored, kept);
    EXPECT_EQ(block.count, single.count);
    EXPECT_EQ(block.in_index, single.in_index);
    EXPECT_EQ(block.out_index, single.out_index);
    // Draining moves out_index and count, so this comes after their comparison.
    EXPECT_EQ(take_all(block), take_all(single));
  }
}

TEST(ComQueue, RunAndSkip_GiveTheOldestBytesUpToTheWrapAndTakeThemAway) {
  ComQueue q;
  empty_at(q, 2998);
  std::string text = "abcdefg";
  // abc lands in 2998 to 3000 and defg in 1 to 4, with in_index at 5.
  queue_put_block(q, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::uint8_t* run = nullptr;
  ASSERT_EQ(queue_run(q, run), 3u);  // 2998, 2999, 3000
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run), 3), "abc");
  queue_skip(q, 2);
  EXPECT_EQ(q.out_index, 3000);
  EXPECT_EQ(q.count, 5);
  ASSERT_EQ(queue_run(q, run), 1u);
  queue_skip(q, 1);
  EXPECT_EQ(q.out_index, 1);
  ASSERT_EQ(queue_run(q, run), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run), 4), "defg");
  queue_skip(q, 4);
  EXPECT_EQ(q.count, 0);
  EXPECT_EQ(q.out_index, q.in_index);
  EXPECT_EQ(queue_run(q, run), 0u);
}
