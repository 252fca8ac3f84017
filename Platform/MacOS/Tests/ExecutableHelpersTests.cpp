/*
 * Checks the digest, loaded-image and string helpers against results that can be known from
 * outside them. Digests are compared as hexadecimal text for inputs of 0, 3 and 1,000,000 bytes.
 * The image test loads a private copy of a library and deletes its file while it is mapped, so
 * that one listed path has no size. The string test goes from UTF-8 to UTF-16 and back, then
 * through malformed input.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/ExecutableHelpers.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
TEST(MacExecutableHelpers, DigestsMatchThePublishedVectors)
{
    struct Case
    {
        std::string input;
        const char* md5;
        const char* sha1;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // A million "a": the long-message vectors of both standards' test suites.
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases)
    {
        uint8_t md5[16] = {}, sha1[20] = {};
        EXPECT_TRUE(ComputeMD5Hash(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), md5));
        EXPECT_TRUE(ComputeSHA1Hash(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), sha1));
        EXPECT_EQ(c.md5, MD5ToString(md5)) << c.input.size();
        EXPECT_EQ(c.sha1, SHA1ToString(sha1)) << c.input.size();
    }
}

TEST(MacExecutableHelpers, LoadedImagesLeaveOutTheExecutableAndADeletedOneAddsNothing)
{
    StandInMacPlatform platform;
    const std::string executable = GetApplicationExecutablePath();
    ASSERT_FALSE(executable.empty());
    EXPECT_GT(GetApplicationExecutableFileSize(), 0);
    EXPECT_EQ(-1, GetFileSize(executable + ".missing"));

    // A copy of a library (the digests' own), loaded and then deleted from disk.
    TemporaryFolder folder;
    const std::string copy = folder.PathOf("libcopy.so");
    Dl_info info = {};
    // dladdr names the file that holds EVP_md5, which gives a real library to copy without a fixed
    // path.
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&EVP_md5), &info));
    ASSERT_EQ(0, system(("cp '" + std::string(info.dli_fname) + "' '" + copy + "'").c_str()));
    // Being a different file, the copy is mapped as an image of its own beside the original.
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    const int64_t withCopy = GetLoadedDylibFileSize();
    const int64_t copySize = GetFileSize(copy);
    ASSERT_GT(copySize, 0);
    ASSERT_EQ(0, unlink(copy.c_str()));

    const std::vector<std::string> images = GetLoadedDylibs();
    EXPECT_EQ(images.end(), std::find(images.begin(), images.end(), executable));
    EXPECT_NE(images.end(), std::find(images.begin(), images.end(), copy));
    int64_t expected = 0;
    // A deleted file reports -1; without the floor of 0 it would take a byte off the sum.
    for (const std::string& image : images)
        expected += std::max<int64_t>(GetFileSize(image), 0);
    EXPECT_EQ(expected, GetLoadedDylibFileSize());
    // withCopy was measured while the file still existed, so the total must drop by exactly its
    // size although the image stays loaded.
    EXPECT_EQ(withCopy - copySize, GetLoadedDylibFileSize());
    dlclose(handle);
}

TEST(MacExecutableHelpers, StringsConvertAndInvalidBytesGiveEmptyStrings)
{
    EXPECT_EQ(u"caf\u00e9 \U0001F600", MakeNSString("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    const PlatformString text = MakeNSString(std::string("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_EQ("caf\xc3\xa9 \xf0\x9f\x98\x80", MakeString(&text));
    EXPECT_EQ(u"", MakeNSString(static_cast<const char*>(nullptr)));
    // One bad byte empties the whole result; the valid "ab" before it is not kept.
    EXPECT_EQ(u"", MakeNSString("ab\xff"));
    EXPECT_EQ(u"", MakeNSString("\xc3"));     // cut off
    EXPECT_EQ(u"", MakeNSString("\xc0\xaf")); // overlong
    EXPECT_EQ("", MakeString(nullptr));
}
} // namespace
