#include "foundation/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Text, CopiesAndAssignments_CarryTheTextAndItsLengthOnly) {
  Text<20> a = "first text";
  a.truncate(5);
  const Text<20> b = a;
  EXPECT_EQ(b.str(), "first");
  Text<20> c = "a longer one, cut";
  c = a;
  EXPECT_EQ(c.str(), "first");
  EXPECT_EQ(c.at(5), '\0') << "past the length reads as nothing, whatever the capacity held";
  c = c;
  EXPECT_EQ(c.str(), "first");
  Text<8> narrow = c;
  narrow = Text<20>("cut to eight bytes");
  EXPECT_EQ(narrow.str(), "cut to e");
}

TEST(Text, AppendAndErase_WithinTheSameText) {
  Text<10> t = "abcdef";
  t.append(t.view());  // the text onto itself, kept to the capacity
  EXPECT_EQ(t.str(), "abcdefabcd");
  t.erase(2, 3);
  EXPECT_EQ(t.str(), "abfabcd");
  t.assign(t.view().substr(1));  // from inside itself
  EXPECT_EQ(t.str(), "bfabcd");
}

TEST(Text, FreshText_IsEmptyAndReadsNothingPastItsLength) {
  Text<255> t;
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.at(0), '\0');
  EXPECT_EQ(t.front(), '\0');
  EXPECT_EQ(t.back(), '\0');
  EXPECT_EQ(t.view(), "");
  t.push_back('x');
  EXPECT_EQ(t.at(1), '\0');
}

}  // namespace

// Every length a text move takes, short and long, and every overlap of source
// and destination a few bytes either way: the result is memmove's.
TEST(Text, Move_AnyLengthAndOverlap_IsWhatMemmoveMakes) {
  for (std::size_t n = 0; n <= 40; ++n) {
    for (int shift = -9; shift <= 9; ++shift) {
      char mine[64], library[64];
      for (int i = 0; i < 64; ++i) mine[i] = library[i] = static_cast<char>('A' + i % 50);
      char* from = mine + 12;
      text_bytes::move(from + shift, from, n);
      std::memmove(library + 12 + shift, library + 12, n);
      ASSERT_EQ(std::string(mine, 64), std::string(library, 64)) << "length " << n << ", shift " << shift;
    }
  }
}
