/*
 * Drives a string cache keyed by integers through Put, Lookup and Clear and checks what it keeps.
 * A successful Lookup also renews its entry, so the order of the lookups here decides which entry
 * is dropped next, and the checks cannot be reordered freely.
 */
#include "bookformat/RecentStringCache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

cQString Text(int key) {
    return cQString(("word" + std::to_string(key)).c_str());
}

TEST(RecentStringCache, LookupGivesWhatWasPut) {
    cRecentStringCache cache;
    // Starts non-empty so that the miss below shows Lookup emptying its output.
    cQString out("stale");
    EXPECT_FALSE(cache.Lookup(1, out));
    EXPECT_TRUE(out.IsEmpty());
    cache.Put(1, "one");
    cache.Put(2, "two");
    cache.Put(3, "");  // empty strings are not kept
    EXPECT_EQ(cache.GetCount(), 2);
    ASSERT_TRUE(cache.Lookup(2, out));
    EXPECT_EQ(out, "two");
    EXPECT_FALSE(cache.Lookup(3, out));
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_FALSE(cache.Lookup(1, out));
    cache.Put(4, "four");  // usable again after Clear
    ASSERT_TRUE(cache.Lookup(4, out));
    EXPECT_EQ(out, "four");
}

TEST(RecentStringCache, TheLeastRecentlyUsedEntryMakesRoom) {
    cRecentStringCache cache;
    for (int k = 0; k < cRecentStringCache::kCapacity; ++k) cache.Put(k, Text(k));
    EXPECT_EQ(cache.GetCount(), 150);
    cQString out;
    // Looking 0 up makes it the newest; 1 is now the oldest.
    ASSERT_TRUE(cache.Lookup(0, out));
    cache.Put(150, Text(150));  // the 151st evicts 1
    EXPECT_EQ(cache.GetCount(), 150);
    EXPECT_FALSE(cache.Lookup(1, out));
    ASSERT_TRUE(cache.Lookup(0, out));
    EXPECT_EQ(out, Text(0));
    ASSERT_TRUE(cache.Lookup(150, out));
    EXPECT_EQ(out, Text(150));
    // Then 2, 3, ... go in the order they were put.
    cache.Put(151, Text(151));
    cache.Put(152, Text(152));
    EXPECT_FALSE(cache.Lookup(2, out));
    EXPECT_FALSE(cache.Lookup(3, out));
    // Keys 4 to 149 are 146 entries; with 0, 150, 151 and 152 they make up the full 150, so
    // nothing else was dropped.
    for (int k = 4; k < 150; ++k) {
        ASSERT_TRUE(cache.Lookup(k, out)) << k;
        EXPECT_EQ(out, Text(k));
    }
}

}  // namespace
