// 256 loopback GETs of a 64 KiB body through the web request queue (its sixteen workers, the
// completion hops run on the main thread as frames do) beside one thread driving the same 256
// transfers with curl_multi against the same server. Both must bring every body back byte for byte
// before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/TavloWebRequest.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Tests/Support/LoopbackHttpServer.h"

namespace
{
const size_t kBodySize = 64u << 10;
const int kTransfers = 256;

// Borrowed from main's unique_ptr, and valid only until main resets it after the last benchmark.
LoopbackHttpServer* s_Server = nullptr;
std::string s_Body;

// The engine's way: every request begun at once, main-thread jobs run until all have ended.
bool EngineGetAll(const std::string& url, bool check)
{
    // The two vectors run in step: index i is one request and its buffer. Both are filled before
    // Begin, so a request that does not start is still released at the end.
    std::vector<TavloWebRequest*> requests;
    std::vector<DownloadHandlerBuffer*> buffers;
    requests.reserve(kTransfers);
    for (int i = 0; i < kTransfers; ++i)
    {
        TavloWebRequest* request = TavloWebRequestManager::CreateTavloWebRequest();
        if (request == nullptr)
            break;
        request->SetUrl(url);
        request->SetMethod(kWebRequestGet);
        DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
        request->SetDownloadHandler(buffer);
        buffers.push_back(buffer);
        requests.push_back(request);
        if (request->Begin() != 0)
            break;
    }
    // A creation that fails at i = 100 leaves 100 requests, not 256, and makes the result false
    // even when check is off.
    bool same = int(requests.size()) == kTransfers;
    // Waiting in list order costs nothing, because the jobs run here may belong to any request.
    // This thread is the main thread, so blocking on one request without running jobs would hold
    // up the completion hops it waits for.
    for (TavloWebRequest* request : requests)
        while (!request->IsDone())
        {
            if (!ExecuteOneJobInMainThread())
                Thread::YieldProcessor();
        }
    // Jobs can still be queued after the last request reports done. They are run before the
    // releases below, so none carries over into the next pass.
    while (ExecuteOneJobInMainThread())
    {
    }
    for (size_t i = 0; i < requests.size(); ++i)
    {
        if (check)
            same = same && requests[i]->GetResponseCode() == 200 && buffers[i]->GetLength() == kBodySize &&
                   memcmp(buffers[i]->GetBytes(), s_Body.data(), kBodySize) == 0;
        // The references are given up only after the comparison, since GetBytes points into the
        // buffer's own storage.
        buffers[i]->Release();
        requests[i]->Release();
    }
    return same;
}

size_t AppendToString(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The peer: one thread, one multi handle, every transfer added at once.
bool MultiGetAll(const std::string& url, bool check)
{
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles(kTransfers);
    // Sized once up front because curl keeps &bodies[i] until the transfer ends; growing the
    // vector would move the strings and leave those pointers dangling.
    std::vector<std::string> bodies(kTransfers);
    for (int i = 0; i < kTransfers; ++i)
    {
        handles[i] = curl_easy_init();
        curl_easy_setopt(handles[i], CURLOPT_URL, url.c_str());
        curl_easy_setopt(handles[i], CURLOPT_WRITEFUNCTION, &AppendToString);
        curl_easy_setopt(handles[i], CURLOPT_WRITEDATA, &bodies[i]);
        curl_multi_add_handle(multi, handles[i]);
    }
    int running = 0;
    do
    {
        // One call advances every transfer as far as it can without blocking and sets running to
        // the number unfinished. The poll then sleeps until a socket is ready, for at most 100 ms,
        // and is skipped at zero so the last pass does not wait.
        curl_multi_perform(multi, &running);
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    } while (running > 0);
    bool same = true;
    for (int i = 0; i < kTransfers; ++i)
    {
        // Stays 0 when no response arrived, which fails the test for 200.
        long code = 0;
        curl_easy_getinfo(handles[i], CURLINFO_RESPONSE_CODE, &code);
        if (check)
            same = same && code == 200 && bodies[i] == s_Body;
        // libcurl wants an easy handle taken out of its multi handle before it is cleaned up, and
        // the multi handle closed last.
        curl_multi_remove_handle(multi, handles[i]);
        curl_easy_cleanup(handles[i]);
    }
    curl_multi_cleanup(multi);
    return same;
}

void BM_WebRequest_Queue(benchmark::State& state)
{
    const std::string url = s_Server->Url("/engine");
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineGetAll(url, false));
    // One iteration is the whole batch: 256 x 65,536 = 16,777,216 body bytes, headers not counted.
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransfers * int64_t(kBodySize));
}
// The queue's workers do the transfers on other threads, so the calling thread's CPU time would
// miss most of the work.
BENCHMARK(BM_WebRequest_Queue)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WebRequest_CurlMulti(benchmark::State& state)
{
    const std::string url = s_Server->Url("/peer");
    for (auto _ : state)
        benchmark::DoNotOptimize(MultiGetAll(url, false));
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransfers * int64_t(kBodySize));
}
BENCHMARK(BM_WebRequest_CurlMulti)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

// The job system and the request manager are up before the first request begins. Teardown starts
// with the server, once no transfer is left, and ends with the job system.
int main(int argc, char** argv)
{
    RuntimeInitialize();
    CreateJobSystem();
    TavloWebRequestManager::Initialize();
    TavloWebRequestManager::InitializationCallback();
    curl_global_init(CURL_GLOBAL_ALL);
    auto server = std::make_unique<LoopbackHttpServer>();
    s_Server = server.get();
    s_Body.resize(kBodySize);
    // Keeps bits 24 to 31 of the product: i = 1 gives 0x9E, i = 3 gives 0xDA.
    for (size_t i = 0; i < kBodySize; ++i)
        s_Body[i] = char(i * 2654435761u >> 24);
    LoopbackHttpServer::Response response;
    response.body = s_Body;
    server->SetResponse(response);
    const auto bothBringEveryBody = []
    {
        // Both ways run before either result is tested, so a failure of the first does not hide
        // the second and the message can report both.
        const bool engine = EngineGetAll(s_Server->Url("/check"), true);
        const bool peer = MultiGetAll(s_Server->Url("/check"), true);
        if (!engine || !peer)
            fprintf(stderr, "a way did not bring every body back (engine %d, curl_multi %d)\n", int(engine), int(peer));
        return engine && peer;
    };
    // The status is held until teardown is done and then becomes the exit code.
    const int status = RunCheckedBenchmarks(argc, argv, {{bothBringEveryBody}});
    server.reset();
    TavloWebRequestManager::Cleanup();
    curl_global_cleanup();
    DestroyJobSystem();
    return status;
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_WebRequest_Queue/real_time", "BM_WebRequest_CurlMulti/real_time", "<=1.1");
