/*
 * Checks GenerateHash against fixed SHA-1 digests written as lower-case hexadecimal, for empty,
 * plain and zero-containing input.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Web/GenerateHash.h"

TEST(GenerateHash, GivesTheLowerCaseSha1TextOfTheBytes)
{
    struct Case
    {
        // A std::string carries its length, so size() is 3 for the bytes around a zero.
        std::string bytes;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.digest, GenerateHash(c.bytes.data(), c.bytes.size())) << c.bytes.size();
}
