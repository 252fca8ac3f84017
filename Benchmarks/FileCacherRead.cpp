// Reading a page-cache-hot file: 7168-byte and 1 MiB reads through CachedReader over FileCacherRead
// (whole blocks bypass the cache: each is one direct read on the read thread), beside pread on the
// calling thread; the file in 512-byte pieces through the 7168-byte cache blocks (the block path
// with read-ahead), beside pread of 7168-byte blocks copied out in the same pieces; and one
// AsyncReadRequest + AsyncReadWaitDone round trip beside a std::condition_variable ping-pong with a
// second thread. The bytes read are compared with pread's before timing.
#include "Runtime/Persistence/FileCacherRead.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/CachedReader.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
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

const size_t kPiece = 512;

void BM_CachedReaderPieces(benchmark::State& state)
{
    if (!Agrees(kPiece))
    {
        state.SkipWithError("bytes differ from pread");
        return;
    }
    FileCacherRead cacher(HotFile(), kBlock, 2);
    char piece[kPiece];
    for (auto _ : state)
    {
        CachedReader reader;
        reader.InitRead(cacher, 0, kFileSize);
        for (size_t pos = 0; pos + kPiece <= kFileSize; pos += kPiece)
        {
            reader.Read(piece, kPiece);
            benchmark::DoNotOptimize(piece);
        }
        benchmark::DoNotOptimize(reader.End());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

// The peer of the block path: the same pieces out of 7168-byte blocks read with pread.
void BM_PreadBlockPieces(benchmark::State& state)
{
    const int fd = open(HotFile().c_str(), O_RDONLY);
    std::vector<char> block(kBlock);
    char piece[kPiece];
    for (auto _ : state)
    {
        size_t blockStart = 0, blockEnd = 0;
        for (size_t pos = 0; pos + kPiece <= kFileSize; pos += kPiece)
        {
            for (size_t done = 0; done < kPiece;)
            {
                if (pos + done >= blockEnd)
                {
                    blockStart = blockEnd;
                    const ssize_t got =
                        pread(fd, block.data(), std::min(kBlock, kFileSize - blockStart), off_t(blockStart));
                    blockEnd = blockStart + size_t(got > 0 ? got : 0);
                }
                const size_t n = std::min(kPiece - done, blockEnd - (pos + done));
                memcpy(piece + done, block.data() + (pos + done - blockStart), n);
                done += n;
            }
            benchmark::DoNotOptimize(piece);
        }
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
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
    std::thread server(
        [&]
        {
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
BENCHMARK(BM_CachedReaderPieces)->UseRealTime();
BENCHMARK(BM_PreadBlockPieces)->UseRealTime();
BENCHMARK(BM_AsyncReadRoundTrip)->UseRealTime();
BENCHMARK(BM_ConditionVariablePingPong)->UseRealTime();

BENCHMARK_MAIN();

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_CachedReaderFile/7168/real_time", "BM_Pread/7168/real_time", "<=1.5");
BENCHMARK_COMPARE("BM_CachedReaderFile/1048576/real_time", "BM_Pread/1048576/real_time", "<=1.1");
// The same blocks and pieces: both copy each piece out of its block; at each block's end the reader
// takes the next block from its cache, which the read thread filled ahead (hiding the hand-off that
// the single 7168-byte read pays): a look-up a block beside the copies, at most a tenth more.
BENCHMARK_COMPARE("BM_CachedReaderPieces/real_time", "BM_PreadBlockPieces/real_time", "<=1.1");
// One request handed to another thread and waited for on both sides.
BENCHMARK_COMPARE("BM_AsyncReadRoundTrip/real_time", "BM_ConditionVariablePingPong/real_time", "<=1.0");
