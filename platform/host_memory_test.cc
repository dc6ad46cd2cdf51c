/*
 * Checks the paragraph allocator through its public calls: first-fit placement, the mapping
 * between segments and addresses, and resizing. The pool is one global shared by the tests, so the
 * fixture records each segment taken and frees it afterwards.
 */
#include "platform/host_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every test starts and ends with the whole default pool free.
class HostMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { host_memory_set_size(host_memory_default_bytes); }
  void TearDown() override {
    // A segment the test already freed, or one listed twice after reuse, just makes the free
    // return false.
    for (std::uint16_t seg : taken_) host_mem_free(seg);
    host_memory_set_size(host_memory_default_bytes);
  }
  std::uint16_t take(std::uint16_t paragraphs) {
    std::uint16_t seg = 0, largest = 0;
    EXPECT_TRUE(host_mem_allocate(paragraphs, seg, largest));
    taken_.push_back(seg);
    return seg;
  }
  std::vector<std::uint16_t> taken_;
};

TEST_F(HostMemoryTest, FreshPool_LargestBlockIs512KiB) {
  EXPECT_EQ(host_mem_largest_free(), 512u * 1024 / 16);
  std::uint16_t seg = 0, largest = 0;
  // 0xFFFF paragraphs exceed the pool's 32768, so this fails and reports the largest gap.
  EXPECT_FALSE(host_mem_allocate(0xFFFF, seg, largest));
  EXPECT_EQ(largest, 512u * 1024 / 16);
}

TEST_F(HostMemoryTest, AllocateFree_FirstFitAndAddresses) {
  const std::uint16_t a = take(100);
  const std::uint16_t b = take(50);
  EXPECT_EQ(a, host_memory_first_segment);
  EXPECT_EQ(b, a + 100);
  EXPECT_EQ(host_mem_address(b) - host_mem_address(a), 1600);
  EXPECT_EQ(host_mem_segment_of(host_mem_address(b)), b);
  EXPECT_EQ(host_mem_segment_of(host_mem_address(b) + 1), 0);

  ASSERT_TRUE(host_mem_free(a));
  EXPECT_FALSE(host_mem_free(a));  // not a block any more
  EXPECT_EQ(host_mem_address(a), nullptr);
  // The hole of 100 paragraphs takes a block that fits, first.
  EXPECT_EQ(take(80), a);
  // Only 20 paragraphs remain in the hole, so 30 go after b.
  EXPECT_EQ(take(30), b + 50);
}

TEST_F(HostMemoryTest, ShrunkPool_RefusesAndNamesTheLargestBlock) {
  host_memory_set_size(4096);
  const std::uint16_t a = take(100);
  std::uint16_t seg = 0, largest = 0;
  EXPECT_FALSE(host_mem_allocate(200, seg, largest));
  // 4096 bytes are 256 paragraphs; a holds 100.
  EXPECT_EQ(largest, 156u);
  EXPECT_EQ(host_mem_largest_free(), 156u);
  // Blocks taken before the pool shrank stay good.
  host_memory_set_size(host_memory_default_bytes);
  const std::uint16_t big = take(1000);
  host_memory_set_size(16 * 50);
  EXPECT_NE(host_mem_address(big), nullptr);
  // The pool now ends inside a's 100 paragraphs, leaving no gap.
  EXPECT_EQ(host_mem_largest_free(), 0u);
  EXPECT_TRUE(host_mem_free(a));
  // Freeing a opens a gap cut off at the new end.
  EXPECT_EQ(host_mem_largest_free(), 50u);
}

}  // namespace
