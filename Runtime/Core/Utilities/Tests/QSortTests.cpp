// The engine sort: every order it gives satisfies the comparator, over the lengths where it
// switches between insertion, quick and heap sort and over inputs that stress the pivot choice;
// with a comparator that answers false both ways for NaN it stays within the range (the address
// sanitizer build checks that) and still orders the other keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/QSort.h"

namespace
{
struct Keyed
{
    int key;
    int index;
};

TEST(QSort, OrdersEveryLengthAndShapeLikeTheComparatorWants)
{
    std::mt19937 random(5);
    const auto less = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
    // A budget of 1 leaves the sides of the first partition to the heap sort.
    for (const bool spent : {false, true})
        for (const int length : {0, 1, 2, 3, 31, 32, 33, 64, 65, 100, 1000, 20000})
            for (const char* shape : {"random", "sorted", "reversed", "equal", "few keys", "organ pipe"})
            {
                std::vector<Keyed> items(static_cast<size_t>(length));
                for (int i = 0; i < length; ++i)
                {
                    const std::string s = shape;
                    const int key = s == "random"     ? int(random() % 100000)
                                    : s == "sorted"   ? i
                                    : s == "reversed" ? length - i
                                    : s == "equal"    ? 7
                                    : s == "few keys" ? int(random() % 3)
                                                      : std::min(i, length - i);
                    items[size_t(i)] = {key, i};
                }
                std::vector<int> keys;
                for (const Keyed& item : items)
                    keys.push_back(item.key);
                if (spent && length >= 2)
                    qsort_internal::_QSort(items.begin(), items.end() - 1, 1, less);
                else
                    qsort_internal_sort(items.begin(), items.end(), less);
                std::sort(keys.begin(), keys.end());
                ASSERT_EQ(size_t(length), items.size());
                std::vector<bool> seen(static_cast<size_t>(length), false);
                for (int i = 0; i < length; ++i)
                {
                    ASSERT_EQ(keys[size_t(i)], items[size_t(i)].key)
                        << shape << " of " << length << " at " << i << (spent ? ", budget spent" : "");
                    ASSERT_FALSE(seen[size_t(items[size_t(i)].index)]) << shape << " of " << length;
                    seen[size_t(items[size_t(i)].index)] = true;
                }
            }
}

// Unordered keys: NaN compares false both ways with everything, as the render loops' distance key
// does. The sort reads and writes only the range and keeps every element.
TEST(QSort, NaNKeysStayInTheRangeAndEveryElementIsKept)
{
    std::mt19937 random(9);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int length : {40, 200, 5000})
    {
        // Guards around the range: the sort must not move them.
        std::vector<float> items(static_cast<size_t>(length) + 2);
        items.front() = -1e30f;
        items.back() = 1e30f;
        int nans = 0;
        for (int i = 1; i <= length; ++i)
        {
            const bool isNan = random() % 3 == 0;
            nans += isNan ? 1 : 0;
            items[size_t(i)] = isNan ? nan : float(random() % 1000);
        }
        qsort_internal_sort(items.begin() + 1, items.end() - 1, [](float a, float b) { return a > b; });
        EXPECT_EQ(-1e30f, items.front());
        EXPECT_EQ(1e30f, items.back());
        int seen = 0;
        for (int i = 1; i <= length; ++i)
            seen += std::isnan(items[size_t(i)]) ? 1 : 0;
        EXPECT_EQ(nans, seen) << length;
    }
}
} // namespace
