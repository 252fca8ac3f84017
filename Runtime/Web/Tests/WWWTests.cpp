// The direct download against a loopback server, and the audio adapter over a download: a server
// that announces far more than it sends reserves no more than a bounded first buffer and ends in an
// error; the capacity estimate has a value before any progress is known.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWAudio.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"

namespace
{
class ProgressDownload : public WWW
{
public:
    bool HasDownloadedOrMayBlock() override { return true; }
    void BlockUntilDone() override {}
    int GetType() const override { return kWWWTypeDirect; }
    TavloWebStream* GetTavloWebStream() override { return nullptr; }
    float GetProgress() override { return progress; }
    size_t GetPartialSize() override { return partial; }
    float progress = 0.0f;
    size_t partial = 0;
};

TEST(WWWAudio, CapacityIsThePartialSizeOverTheProgressAndThePartialSizeBeforeAnyProgress)
{
    ProgressDownload* download = new ProgressDownload();
    Object* clip = reinterpret_cast<Object*>(download); // any address stands for the clip
    download->SetAudioClip(clip);
    {
        WWWAudio adapter(*download);
        download->Release(); // the adapter's reference keeps it
        struct Case
        {
            float progress;
            size_t partial;
            uint64_t capacity;
        } cases[] = {{0.0f, 1000, 1000}, {0.0f, 0, 0}, {0.25f, 1000, 4000}, {1.0f, 4096, 4096}, {0.3f, 10, 33}};
        for (const Case& c : cases)
        {
            download->progress = c.progress;
            download->partial = c.partial;
            EXPECT_EQ(c.capacity, adapter.GetCapacity()) << c.progress << " " << c.partial;
        }
        EXPECT_EQ(clip, download->GetAudioClip());
        download->Retain(); // to look at it after the adapter is gone
    }
    EXPECT_EQ(nullptr, download->GetAudioClip());
    download->Release();
}

TEST(WWWDownload, AnAnnouncedLengthLargerThanTheBodyReservesLittleAndEndsInAnError)
{
    // The server starts inside the body: a process forked while its thread runs may inherit the
    // allocator's lock held by that thread, and the download thread of the child then waits forever.
    const auto body = []
    {
        LoopbackHttpServer server;
        LoopbackHttpServer::Response response;
        response.body = "short";
        response.contentLength = int64_t(1) << 40;
        server.SetResponse(response);
        const std::string url = server.Url("/big");
        LogCapture quiet;
        WWW* download = WWW::Create(url, nullptr, -1, WWW::Headers(), false, Hash128(), 0);
        if (download == nullptr)
            return 1;
        download->BlockUntilDone();
        const bool failed = download->GetError() != nullptr && !download->HasDownloadedOrMayBlock();
        const size_t size = download->GetSize();
        download->Release();
        return failed && size == 5 ? 0 : 2;
    };
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer cannot start threads in a forked child: the transfer runs here, without
    // the ceiling.
    EXPECT_EQ(0, body());
#else
    EXPECT_EQ(0, RunUnderAddressSpaceCeiling(size_t(256) << 20, body));
#endif
}

TEST(WWWDownload, TheLastReleaseStopsATransferInFlight)
{
    // A server that accepts and never answers: the release must not wait for it.
    LoopbackHttpServer server;
    LoopbackHttpServer::Response response;
    response.body = "x";
    response.contentLength = 1000;
    server.SetResponse(response);
    LogCapture quiet;
    WWW* download = WWW::Create(server.Url("/slow"), nullptr, -1, WWW::Headers(), false, Hash128(), 0);
    ASSERT_NE(nullptr, download);
    WWW::Destroy(download, true);
}
} // namespace
