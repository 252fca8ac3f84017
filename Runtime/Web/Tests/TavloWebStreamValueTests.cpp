#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Web/TavloWebStream.h"
#include "Tests/Support/LogCapture.h"

TEST(TavloWebStreamValues, IntegersAreFourBytesHighFirstAndStringsEndInAZero)
{
    std::vector<uint8_t> bytes;
    TavloWebStream_Static::WriteBigEndian(bytes, 0x01020304);
    TavloWebStream_Static::WriteBigEndian(bytes, -2);
    TavloWebStream_Static::WriteString(bytes, "ab");
    TavloWebStream_Static::WriteString(bytes, "");
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 0xff, 0xff, 0xff, 0xfe, 'a', 'b', 0, 0}), bytes);

    const uint8_t* cursor = bytes.data();
    const uint8_t* end = bytes.data() + bytes.size();
    uint32_t value = 0;
    ASSERT_TRUE(TavloWebStream_Static::ReadBigEndian(cursor, end, value));
    EXPECT_EQ(0x01020304u, value);
    ASSERT_TRUE(TavloWebStream_Static::ReadBigEndian(cursor, end, value));
    EXPECT_EQ(0xfffffffeu, value);
    std::string text = "old";
    ASSERT_TRUE(TavloWebStream_Static::ReadString(cursor, end, &text));
    EXPECT_EQ("ab", text);
    ASSERT_TRUE(TavloWebStream_Static::ReadString(cursor, end, nullptr));
    EXPECT_EQ(end, cursor);

    // Too short, or no terminating zero: false, and the cursor stays.
    const uint8_t three[] = {1, 2, 3};
    cursor = three;
    EXPECT_FALSE(TavloWebStream_Static::ReadBigEndian(cursor, three + 3, value));
    EXPECT_EQ(three, cursor);
    text = "kept";
    EXPECT_FALSE(TavloWebStream_Static::ReadString(cursor, three + 3, &text));
    EXPECT_EQ(three, cursor);
    EXPECT_EQ("kept", text);
}

TEST(TavloWebStreamValues, NoCurrentStreamSaysSoAndABareStreamHasNothingToGive)
{
    TavloWebStream::SetTavloWebStream(nullptr);
    {
        LogCapture log;
        EXPECT_EQ(nullptr, TavloWebStream::GetTavloWebStream());
        EXPECT_EQ("Web Stream is Null\n", log.Text());
    }
    TavloWebStream stream;
    TavloWebStream::SetTavloWebStream(&stream);
    EXPECT_EQ(&stream, TavloWebStream::GetTavloWebStream());
    TavloWebStream::SetTavloWebStream(nullptr);
    EXPECT_EQ(0xFFFFFFFFu, stream.GetTotalBytesUntilLoadable());
    EXPECT_EQ(0u, stream.GetEstimatedDownloadSize());
    EXPECT_EQ(0.0f, stream.GetProgressUntilLoadable());
    EXPECT_FALSE(stream.IsFinished());
    stream.FeedDownloadData("abc", 3, true);
    EXPECT_EQ(0, stream.GetBytesFed()) << "nothing is fed without a load";
    EXPECT_EQ(0, stream.GetAssetBundleInstanceId());
}
