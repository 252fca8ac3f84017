// resize_trimmed: the kept elements stay in order, new ones are default records, and the capacity
// ends equal to the length whichever way the vector changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Containers/ResizeTrimmed.h"

namespace ResizeTrimmedTests
{
struct TrimCase
{
    const char* name;
    size_t reserved; // capacity before (at least the length)
    size_t length;
    size_t n;
};

TEST(ResizeTrimmed, KeepsTheFirstElementsAndLeavesNoSpareSlots)
{
    const TrimCase cases[] = {
        {"grows into its capacity", 5, 3, 5},
        {"grows past its capacity", 4, 3, 6},
        {"grows with spare slots left", 10, 3, 5},
        {"shrinks", 8, 6, 2},
        {"shrinks to nothing", 4, 4, 0},
        {"stays", 3, 3, 3},
    };
    for (const TrimCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> data;
        data.reserve(c.reserved);
        for (size_t i = 0; i < c.length; ++i)
            data.push_back("e" + std::to_string(i));
        ASSERT_EQ(c.reserved, data.capacity());
        const std::string* before = data.data();

        resize_trimmed(data, c.n);

        ASSERT_EQ(c.n, data.size());
        EXPECT_EQ(c.n, data.capacity());
        for (size_t i = 0; i < c.n; ++i)
            EXPECT_EQ(i < c.length ? "e" + std::to_string(i) : std::string(), data[i]);
        if (c.n == c.reserved && c.n >= c.length && c.n != 0)
        {
            EXPECT_EQ(before, data.data()) << "resized in place";
        }
    }
}
} // namespace ResizeTrimmedTests
