// Reading a page-cache-hot file: 7168-byte blocks through CachedReader over FileCacherRead and 1 MiB
// reads (which bypass the blocks), beside pread on the calling thread; and one AsyncReadRequest +
// AsyncReadWaitDone round trip beside a std::condition_variable ping-pong with a second thread.
// The bytes read are compared with pread's before timing.
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/CachedReader.h"
#include "Runtime/Persistence/FileCacherRead.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const size_t kBlock = 7168;
const size_t kFileSize = 16 << 20;

const std::string& HotFile()
{
    static const std::string path = []
    {
        char name[] = "/tmp/FileCacherReadXXXXXX";
        const int fd = mkstemp(name);
        std::vector<char> data(kFileSize);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 2654435761u >> 13);
        if (fd < 0 || write(fd, data.data(), data.size()) != ssize_t(data.size()))
            abort();
        close(fd);
        InitializeAsyncReadManager();
        return std::string(name);
    }();
    return path;
}

struct Cleanup
{
    ~Cleanup()
    {
        CleanupAsyncReadManager();
        unlink(HotFile().c_str());
    }
} s_Cleanup;

bool Agrees(size_t chunk)
{
    FileCacherRead cacher(HotFile(), kBlock, 2);
    CachedReader reader;
    reader.InitRead(cacher, 0, kFileSize);
    std::vector<char> a(chunk), b(chunk);
    const int fd = open(HotFile().c_str(), O_RDONLY);
    bool same = fd >= 0;
    for (size_t pos = 0; same && pos + chunk <= kFileSize; pos += chunk)
    {
        reader.Read(a.data(), chunk);
        same = pread(fd, b.data(), chunk, off_t(pos)) == ssize_t(chunk) && a == b;
    }
    reader.End();
    close(fd);
    return same && !reader.HasOutOfBoundsError();
}

void BM_CachedReaderFile(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    if (!Agrees(chunk))
    {
        state.SkipWithError("bytes differ from pread");
        return;
    }
    FileCacherRead cacher(HotFile(), kBlock, 2);
    std::vector<char> buffer(chunk);
    for (auto _ : state)
    {
        CachedReader reader;
        reader.InitRead(cacher, 0, kFileSize);
        for (size_t pos = 0; pos + chunk <= kFileSize; pos += chunk)
            reader.Read(buffer.data(), chunk);
        benchmark::DoNotOptimize(reader.End());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize / chunk * chunk));
}

void BM_Pread(benchmark::State& state)
{
    const size_t chunk = size_t(state.range(0));
    const int fd = open(HotFile().c_str(), O_RDONLY);
    std::vector<char> buffer(chunk);
    for (auto _ : state)
    {
        for (size_t pos = 0; pos + chunk <= kFileSize; pos += chunk)
            benchmark::DoNotOptimize(pread(fd, buffer.data(), chunk, off_t(pos)));
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize / chunk * chunk));
}

void BM_AsyncReadRoundTrip(benchmark::State& state)
{
    AsyncReadCommand command;
    command.fileName = HotFile();
    char byte = 0;
    command.buffer = &byte;
    command.size = 1;
    AsyncReadRequest(&command);
    AsyncReadWaitDone(&command);
    if (command.GetStatus() != AsyncReadCommand::kCompleted)
    {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state)
    {
        AsyncReadRequest(&command);
        AsyncReadWaitDone(&command);
    }
}

// The peer: hand a one-byte pread to a server thread and wait for it under a condition variable.
void BM_ConditionVariablePingPong(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool request = false, done = false, quit = false;
    const int fd = open(HotFile().c_str(), O_RDONLY);
    char byte = 0;
    std::thread server([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            cv.wait(lock, [&] { return request || quit; });
            if (quit)
                return;
            request = false;
            lock.unlock();
            benchmark::DoNotOptimize(pread(fd, &byte, 1, 0));
            lock.lock();
            done = true;
            cv.notify_all();
        }
    });
    for (auto _ : state)
    {
        std::unique_lock<std::mutex> lock(mutex);
        request = true;
        done = false;
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        cv.notify_all();
    }
    server.join();
    close(fd);
}
} // namespace

BENCHMARK(BM_CachedReaderFile)->Arg(kBlock)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_Pread)->Arg(kBlock)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_AsyncReadRoundTrip)->UseRealTime();
BENCHMARK(BM_ConditionVariablePingPong)->UseRealTime();

BENCHMARK_MAIN();
