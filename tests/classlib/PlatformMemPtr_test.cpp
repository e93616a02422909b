/*
 * Checks a memory block that frees or replaces its buffer on request and passes it on when moved.
 */
#include "classlib/PlatformMemPtr.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(PlatformMemPtrTest, AllocZeroFillsAndReplaces) {
    cPlatformMemPtr block;
    EXPECT_EQ(block.GetPtr(), nullptr);
    EXPECT_EQ(block.GetSize(), 0);
    char* p = block.Alloc(64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(block.GetPtr(), p);
    EXPECT_EQ(block.GetSize(), 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    // Dirties the block, so that the zero found after the next Alloc comes from a fresh fill.
    p[0] = 'x';
    p = block.Alloc(8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(block.GetSize(), 8);
    EXPECT_EQ(p[0], 0);
    // A size of zero or less yields null and leaves the block empty, dropping the old buffer.
    EXPECT_EQ(block.Alloc(0), nullptr);
    EXPECT_EQ(block.GetSize(), 0);
    EXPECT_EQ(block.Alloc(-5), nullptr);
    EXPECT_EQ(block.GetPtr(), nullptr);
    block.Alloc(4);
    block.Free();
    EXPECT_EQ(block.GetPtr(), nullptr);
    EXPECT_EQ(block.GetSize(), 0);
}

TEST(PlatformMemPtrTest, MoveHandsTheBufferOver) {
    cPlatformMemPtr a;
    char* p = a.Alloc(16);
    cPlatformMemPtr b(std::move(a));
    EXPECT_EQ(b.GetPtr(), p);
    EXPECT_EQ(b.GetSize(), 16);
    EXPECT_EQ(a.GetPtr(), nullptr);
    cPlatformMemPtr c;
    c.Alloc(3);
    // The target already holds a buffer, which the moved one replaces; the source ends up empty.
    c = std::move(b);
    EXPECT_EQ(c.GetPtr(), p);
    EXPECT_EQ(b.GetSize(), 0);
}

}  // namespace
