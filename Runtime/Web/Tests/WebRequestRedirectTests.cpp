/*
 * Checks redirect resolution through the real managed runtime, first by direct calls and then with
 * a request against a loopback server. The fixture starts the runtime, then the job system if none
 * exists, then the request manager, and tears down the last two in reverse. The direct test feeds
 * base and location pairs to the resolver. The end-to-end test must run main-thread jobs itself,
 * because the transfer cannot go past its redirect until the resolution has run there.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Web/TavloWebRequest.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/ProcessPerTest.h"
#include "Tests/Support/TemporaryFolder.h"

// The managed runtime starts once per process: the program's tests each run in a process of their own.
const bool kWebTestsOwnTheirProcess = (g_EachTestOwnsItsProcess = true);

namespace
{
// Redirects resolve through the engine assembly's TavloEngineInternal.WebRequestUtils.RedirectTo,
// on the main thread.
class ManagedRedirectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InstallManagedRuntime(m_Folder.PathOf("Data"), true));
        {
            // Captures only the startup's log; the scope closes before a test opens a capture of
            // its own.
            LogCapture quiet;
            ASSERT_TRUE(StartManagedRuntime(m_Folder.PathOf("Data")));
        }
        if (!JobQueueCreated())
        {
            CreateJobSystem();
            m_MadeJobSystem = true;
        }
        TavloWebRequestManager::Initialize();
        TavloWebRequestManager::InitializationCallback();
    }
    void TearDown() override
    {
        TavloWebRequestManager::Cleanup();
        // A job system that existed before SetUp is left running for whoever made it.
        if (m_MadeJobSystem)
            DestroyJobSystem();
    }

    TemporaryFolder m_Folder;
    bool m_MadeJobSystem = false;
};

TEST_F(ManagedRedirectTest, LocationsResolveAgainstTheURLThatAnsweredAsReferencesDo)
{
    // The base's last segment, "d;p", is dropped before a relative path is joined, so "../g"
    // leaves /b/c/ for /b/g. Surplus ".." stops at the root: "../../../g" gives /g. In
    // "g;x=1/../y" the ".." removes the whole "g;x=1" segment.
    const struct
    {
        const char* location;
        const char* resolved;
    } cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"", "http://a/b/c/d;p?q"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"https://other:8443/x?1", "https://other:8443/x?1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.resolved, TavloWebRequestManager::ResolveRedirect("http://a/b/c/d;p?q", c.location)) << c.location;
    // Opened after the table so that the text searched comes from the failing call alone. A base
    // without a scheme yields an empty string and a logged error.
    LogCapture log;
    EXPECT_EQ("", TavloWebRequestManager::ResolveRedirect("no/scheme", "g"));
    EXPECT_NE(std::string::npos, log.Text().find("TavloWebRequest redirect failed: ")) << log.Text();
}

TEST_F(ManagedRedirectTest, ARequestFollowsARelativeLocationToTheURLTheScriptsResolved)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response redirect;
    redirect.status = "302 Found";
    redirect.headers = "Location: ../b/c?x=1\r\n";
    server.SetResponse("/one/two/start", redirect);
    LoopbackHttpServer::Response landed;
    landed.body = "here";
    server.SetResponse("/one/b/c", landed);
    TavloWebRequest* request = TavloWebRequestManager::CreateTavloWebRequest();
    request->SetUrl(server.Url("/one/two/start"));
    DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
    request->SetDownloadHandler(buffer);
    // The request keeps its own reference, so the buffer stays readable until the request is
    // released at the end.
    buffer->Release();
    ASSERT_EQ(0, request->Begin());
    while (!request->IsDone())
    {
        ExecuteOneJobInMainThread(); // the resolution runs here, as in the player loop
        Thread::YieldProcessor();
    }
    EXPECT_EQ(kWebRequestDone, request->GetState()) << request->GetError();
    // Fatal on a mismatch, since the next line indexes the second request. From /one/two/start,
    // "../b/c?x=1" climbs out of /one/two/ to /one/b/c?x=1.
    ASSERT_EQ(2u, server.Requests().size());
    EXPECT_EQ("/one/b/c?x=1", server.Requests()[1].target);
    EXPECT_EQ(server.Url("/one/b/c?x=1"), request->GetUrl());
    EXPECT_EQ("here", std::string(reinterpret_cast<const char*>(buffer->GetBytes()), buffer->GetLength()));
    request->Release();
}
} // namespace
