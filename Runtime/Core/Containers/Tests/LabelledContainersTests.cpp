/*
 * Runs standard containers and TavloStr over labelled allocators, then checks vector_map's
 * ordering and its handling of duplicate and missing keys.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/vector_map.h"

TEST(LabelledContainers, StandardContainersWorkOverTheLabelledAllocator)
{
    std::vector<int, stl_allocator<int, kMemTest, 64>> v;
    for (int i = 0; i < 1000; ++i)
        v.push_back(i);
    // Checked after 1000 push_backs, so the alignment must hold for a block reached by regrowth,
    // not just the first.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(v.data()) % 64);
    // 0 + 1 + ... + 999 = 999 * 1000 / 2 = 499500.
    EXPECT_EQ(499500, [&] { long s = 0; for (int x : v) s += x; return s; }());

    std::map<int, std::string, std::less<int>, stl_allocator<std::pair<const int, std::string>, kMemTest>> m;
    m[3] = "three";
    m[1] = "one";
    EXPECT_EQ("one", m.begin()->second);

    TavloStr s("a string long enough to leave the embedded buffer");
    s += " and more";
    EXPECT_EQ(kMemString, TavloStr::allocator_type::get_label());
    EXPECT_EQ(std::string("a string long enough to leave the embedded buffer and more"), s.c_str());
}

TEST(LabelledContainers, VectorMapKeepsKeysUniqueAndOrdered)
{
    vector_map<int, std::string> m;
    EXPECT_TRUE(m.insert({5, "five"}).second);
    EXPECT_TRUE(m.insert({1, "one"}).second);
    EXPECT_TRUE(m.insert({3, "three"}).second);
    // A duplicate key is refused and the stored value stays "three", as the find below confirms.
    EXPECT_FALSE(m.insert({3, "again"}).second);
    m[4] = "four";
    std::vector<int> keys;
    for (const auto& kv : m)
        keys.push_back(kv.first);
    EXPECT_EQ((std::vector<int>{1, 3, 4, 5}), keys);
    EXPECT_EQ("three", m.find(3)->second);
    EXPECT_EQ(m.end(), m.find(2));
    EXPECT_EQ(1u, m.erase(1));
    // The key is already gone, so nothing is removed and three of the four entries remain.
    EXPECT_EQ(0u, m.erase(1));
    EXPECT_EQ(3u, m.size());
}
