// A download whose transfer thread the process cannot have is no download: the caller gets none.
#include <gtest/gtest.h>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Web/WWW.h"
#include "Tests/Support/LogCapture.h"

TEST(WWWThreadStart, ADownloadWhoseTransferThreadIsRefusedIsNotMade)
{
    LogCapture log;
    RefuseNextThreadStartsForTests(1);
    WWW* download = WWW::Create("http://127.0.0.1:9/never", nullptr, -1, WWW::Headers(), false, Hash128(), 0);
    EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
    EXPECT_EQ(nullptr, download);
    if (download != nullptr)
        download->Release();
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ(0u, log.Text().find("Could not create thread 'WWWCurl': "));
}
