// The legacy download object: a script's bytes of a finished 16 MiB download beside memcpy of the
// same bytes into a new buffer, and the 16 MiB loopback download itself beside curl_easy_perform
// into a growing buffer, after checking that both transfers and the script's copy give the body.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Web/WWW.h"
#include "Tests/Support/LoopbackHttpServer.h"

namespace
{
const size_t kBodySize = 16u << 20;

// All four benchmarks share this one object. ready stays false when any setup step fails, and www,
// server or getBytes may then be unset, so each benchmark tests ready before it touches the rest.
struct Fixture
{
    bool ready = false;
    std::unique_ptr<LoopbackHttpServer> server;
    std::string body;
    MonoObject* www = nullptr;
    ScriptingMethodMono getBytes;
};

// libcurl takes any return value other than the byte count it offered as a write error and ends
// the transfer, so this returns size * count once everything is appended.
size_t AppendToVector(char* data, size_t size, size_t count, void* out)
{
    std::vector<char>& buffer = *static_cast<std::vector<char>*>(out);
    buffer.insert(buffer.end(), data, data + size * count);
    return size * count;
}

// Result codes are not read here: a failed transfer shows up as a short or empty buffer, which
// GetFixture finds by comparing size and bytes.
std::vector<char> CurlDownload(const std::string& url)
{
    std::vector<char> buffer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToVector);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return buffer;
}

// With expected null the comparison is skipped, so the timed loop measures the download alone, and
// true then says only that the object was created.
bool EngineDownload(const std::string& url, const std::string* expected)
{
    WWW* download = WWW::Create(url, nullptr, -1, WWW::Headers(), false, Hash128(), 0);
    if (download == nullptr)
        return false;
    download->BlockUntilDone();
    // The size is compared before memcmp, which keeps the read inside the downloaded data.
    const bool same =
        expected == nullptr || (download->GetSize() == expected->size() && download->GetData() != nullptr &&
                                memcmp(download->GetData(), expected->data(), expected->size()) == 0);
    download->Release();
    return same;
}

// The static's initialiser runs once, on the first call, which each benchmark makes before its
// timed loop. A failed setup is kept as well: later calls return the same unready fixture and do
// not try again.
Fixture& GetFixture()
{
    static Fixture fixture = []
    {
        Fixture f;
        MonoImage* image = StartEngineWithManagedFixture();
        if (image == nullptr)
            return f;
        f.server = std::make_unique<LoopbackHttpServer>();
        f.body.resize(kBodySize);
        // The product is shifted first and then cut to its low byte, so bits 24 to 31 remain: i =
        // 0 gives 0, i = 1 gives 0x9E, i = 2 gives 0x3C. Neighbouring bytes differ, so shifted or
        // missing data fails the comparison.
        for (size_t i = 0; i < kBodySize; ++i)
            f.body[i] = char(i * 2654435761u >> 24);
        LoopbackHttpServer::Response response;
        response.body = f.body;
        f.server->SetResponse(response);
        MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "WWW");
        f.www = scripting_object_new(klass);
        // The handle's value is dropped, so nothing here frees it: the managed object is held for
        // the rest of the run, as the later get_bytes calls need.
        scripting_gchandle_new(f.www);
        void* arguments[] = {MonoStringNew(f.server->Url("/body")), nullptr, nullptr};
        MonoObject* exception = nullptr;
        scripting_method_invoke(scripting_class_get_method_from_name(klass, "InitWWW", 3), f.www, arguments,
                                &exception);
        WWW* native = NativeValueOf<WWW>(f.www);
        if (exception != nullptr || native == nullptr)
            return f;
        // get_bytes is meant to be timed on a finished download, so the transfer has to end before
        // the first call.
        native->BlockUntilDone();
        f.getBytes = scripting_class_get_method_from_name(klass, "get_bytes", 0);
        MonoArray* bytes =
            reinterpret_cast<MonoArray*>(scripting_method_invoke(f.getBytes, f.www, nullptr, &exception));
        const std::vector<char> peer = CurlDownload(f.server->Url("/peer"));
        // The null and length tests come before each memcmp to keep it in bounds. The second
        // engine download runs only if the script's copy and curl's buffer already match the body.
        f.ready = bytes != nullptr && scripting_array_length(bytes) == kBodySize &&
                  memcmp(scripting_array_element_ptr(bytes, 0, 1), f.body.data(), kBodySize) == 0 &&
                  peer.size() == kBodySize && memcmp(peer.data(), f.body.data(), kBodySize) == 0 &&
                  EngineDownload(f.server->Url("/check"), &f.body);
        return f;
    }();
    return fixture;
}

void ScriptBytesOfFinishedDownload(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ready)
    {
        state.SkipWithError("the runtime, the server or a download did not agree");
        return;
    }
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(scripting_method_invoke(f.getBytes, f.www, nullptr, &exception));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

// new char[] leaves the memory uninitialised, so a pass costs one allocation, one copy and one
// free. std::make_unique<char[]> would zero the 16 MiB first and make the peer look slower.
void MemcpyIntoNewBuffer(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ready)
    {
        state.SkipWithError("the runtime, the server or a download did not agree");
        return;
    }
    for (auto _ : state)
    {
        std::unique_ptr<char[]> copy(new char[kBodySize]);
        memcpy(copy.get(), f.body.data(), kBodySize);
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

void LoopbackDownloadEngine(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ready)
    {
        state.SkipWithError("the runtime, the server or a download did not agree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineDownload(f.server->Url("/body"), nullptr));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}

void LoopbackDownloadCurl(benchmark::State& state)
{
    Fixture& f = GetFixture();
    if (!f.ready)
    {
        state.SkipWithError("the runtime, the server or a download did not agree");
        return;
    }
    // The buffer starts empty on each pass, so its regrowth and its release are part of the
    // measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(CurlDownload(f.server->Url("/body")).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}
} // namespace

BENCHMARK(ScriptBytesOfFinishedDownload)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyIntoNewBuffer)->Unit(benchmark::kMillisecond);
// The engine's download runs on its own thread while the caller waits: both downloads are timed by
// the clock, not by the calling thread's CPU time.
BENCHMARK(LoopbackDownloadEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoopbackDownloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_COMPARE("ScriptBytesOfFinishedDownload", "MemcpyIntoNewBuffer", "<=1.1");
// UseRealTime adds "/real_time" to a benchmark's reported name, so this pair carries the suffix
// and the pair above does not.
BENCHMARK_COMPARE("LoopbackDownloadEngine/real_time", "LoopbackDownloadCurl/real_time", "<=1.1");
