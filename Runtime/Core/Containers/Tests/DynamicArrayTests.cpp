#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"

TEST(DynamicArray, PushBackDoublesFromOne)
{
    dynamic_array<int> a(kMemTest);
    EXPECT_EQ(0u, a.capacity());
    EXPECT_EQ(nullptr, a.data());
    std::vector<size_t> capacities;
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE(a.push_back(i * 3));
        if (capacities.empty() || capacities.back() != a.capacity())
            capacities.push_back(a.capacity());
    }
    EXPECT_EQ((std::vector<size_t>{1, 2, 4, 8}), capacities);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(i * 3, a[i]);
    EXPECT_EQ(kMemTest, a.get_memory_label());
}

TEST(DynamicArray, ResizeExactAndGeometric)
{
    dynamic_array<uint16_t> exact;
    ASSERT_TRUE(exact.resize_initialized(10, 7, kExactResize));
    EXPECT_EQ(10u, exact.capacity());
    for (uint16_t v : exact)
        EXPECT_EQ(7, v);

    dynamic_array<uint16_t> geometric;
    ASSERT_TRUE(geometric.reserve(8));
    ASSERT_TRUE(geometric.resize_initialized(8, 1));
    EXPECT_EQ(8u, geometric.capacity());
    ASSERT_TRUE(geometric.resize_initialized(9, 2));
    EXPECT_EQ(16u, geometric.capacity());
    EXPECT_EQ(1, geometric[7]);
    EXPECT_EQ(2, geometric[8]);

    // Shrinking lowers the size only.
    ASSERT_TRUE(geometric.resize_initialized(3, 0));
    EXPECT_EQ(3u, geometric.size());
    EXPECT_EQ(16u, geometric.capacity());
}

TEST(DynamicArray, AlignmentIsHonoured)
{
    dynamic_array<float, 64> a;
    ASSERT_TRUE(a.resize_initialized(5, 1.0f));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a.data()) % 64);
    ASSERT_TRUE(a.resize_initialized(500, 2.0f));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a.data()) % 64);
}

TEST(DynamicArray, InsertMovesTheTailAndGrowsOnce)
{
    dynamic_array<int> a;
    for (int v : {1, 2, 5, 6})
        a.push_back(v);
    int* first = a.insert(a.begin() + 2, 2, 9);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(a.data() + 2, first);
    EXPECT_EQ((std::vector<int>{1, 2, 9, 9, 5, 6}), std::vector<int>(a.begin(), a.end()));

    // At the end: like repeated push_back, but with one growth to exactly what is needed.
    dynamic_array<int> b;
    b.push_back(0);
    int* tail = b.insert(b.end(), 5, 4);
    ASSERT_NE(nullptr, tail);
    EXPECT_EQ(6u, b.size());
    EXPECT_EQ(6u, b.capacity());
    EXPECT_EQ((std::vector<int>{0, 4, 4, 4, 4, 4}), std::vector<int>(b.begin(), b.end()));

    a.erase(a.begin() + 1, a.begin() + 3);
    EXPECT_EQ((std::vector<int>{1, 9, 5, 6}), std::vector<int>(a.begin(), a.end()));
}

TEST(DynamicArray, ExternalMemoryIsNeverWrittenPastOrFreed)
{
    int storage[6] = {10, 11, 12, -1, -1, -1};
    {
        dynamic_array<int> a;
        a.assign_external(storage, 3, 4);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(4u, a.capacity());  // the flag bit is not part of the capacity
        ASSERT_TRUE(a.push_back(13));  // fits: written in place
        EXPECT_EQ(storage, a.data());
        ASSERT_TRUE(a.push_back(14));  // grows into an owned block of twice the external capacity
        EXPECT_TRUE(a.owns_data());
        EXPECT_NE(storage, a.data());
        EXPECT_EQ(8u, a.capacity());
        EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14}), std::vector<int>(a.begin(), a.end()));
        a[0] = 99;
    }
    EXPECT_EQ(10, storage[0]);
    EXPECT_EQ(13, storage[3]);
    EXPECT_EQ(-1, storage[4]);  // never written past the external capacity
    {
        // Destroying a non-owning array leaves the memory alone.
        dynamic_array<int> b;
        b.assign_external(storage, storage + 2);
    }
    EXPECT_EQ(10, storage[0]);
    EXPECT_EQ(11, storage[1]);
}

TEST(DynamicArray, NonTrivialElementsSurviveGrowthAndCopies)
{
    dynamic_array<std::string> a;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(a.push_back(std::string(40, char('a' + i))));
    a.push_back(a[0]);  // an element of the array itself, across a growth
    ASSERT_EQ(21u, a.size());
    EXPECT_EQ(std::string(40, 'a'), a[20]);
    dynamic_array<std::string> b(a);
    a.clear_dealloc();
    EXPECT_EQ(0u, a.capacity());
    EXPECT_EQ(std::string(40, 't'), b[19]);
    dynamic_array<std::string> c(std::move(b));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(21u, c.size());
}

TEST(DynamicArray, ImpossibleGrowthKeepsTheElements)
{
    dynamic_array<int> a;
    for (int i = 0; i < 5; ++i)
        a.push_back(i);
    const int* before = a.data();
    EXPECT_FALSE(a.resize_initialized(dynamic_array<int>::max_size() + 1, 0, kExactResize));
    volatile size_t huge = SIZE_MAX - 2;  // kept opaque to the optimiser
    EXPECT_EQ(nullptr, a.insert(a.end(), huge, 1));
    EXPECT_EQ(before, a.data());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), std::vector<int>(a.begin(), a.end()));
}

// A label in braces was taken for a one-element list by arrays of numbers: a new array of ints
// held the label's value, so a list of users started with a phantom user and a height grid with
// one sample.
TEST(DynamicArray, ALabelInBracesMakesAnEmptyArrayAndAListKeepsItsValues)
{
    dynamic_array<int> ints{kMemTempAlloc};
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    dynamic_array<float> floats{kMemTempAlloc};
    dynamic_array<uint32_t> words{kMemDynamicArray};
    EXPECT_TRUE(ints.empty());
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(floats.empty());
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(kMemTempAlloc, ints.get_memory_label());

    dynamic_array<int> listed{3, 1, 2};
    ASSERT_EQ(3u, listed.size());
    EXPECT_EQ(3, listed[0]);
    EXPECT_EQ(2, listed[2]);
    dynamic_array<float> converted({1, 2}, kMemTempAlloc);
    ASSERT_EQ(2u, converted.size());
    EXPECT_EQ(2.0f, converted[1]);
    EXPECT_EQ(kMemTempAlloc, converted.get_memory_label());
    dynamic_array<std::string> names{"a", "bc"};
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ("bc", names[1]);
}
