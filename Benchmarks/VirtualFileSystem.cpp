// Binding a path to its handler (FileSystemEntry::Set, which routes under the mount lock for
// reading) with 0, 1 and 8 mounted handlers, on 1 and 8 threads, beside the same walk of the same
// handler list under pthread_rwlock_rdlock/unlock. Both sides must pick the same handler first.
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstring>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace
{
class PrefixHandler : public LocalFileSystemHandler
{
public:
    bool CanHandle(const char* path) const override { return strncmp(path, "mem:", 4) == 0; }
    const char* Name() const override { return "Prefix"; }
};

const char* const kPath = "/data/level0/sharedassets0.assets";
PrefixHandler s_Handlers[8];
std::vector<FileSystemHandler*> s_PeerList;
pthread_rwlock_t s_PeerLock = PTHREAD_RWLOCK_INITIALIZER;
std::mutex s_SetupMutex;
int s_Mounted = -1;

void Mount(int count)
{
    std::lock_guard<std::mutex> lock(s_SetupMutex);
    if (s_Mounted == count)
        return;
    for (PrefixHandler& h : s_Handlers)
        GetFileSystem().UnmountHandler(&h);
    s_PeerList.clear();
    for (int i = 0; i < count; ++i)
    {
        GetFileSystem().MountHandler(&s_Handlers[i]);
        s_PeerList.push_back(&s_Handlers[i]);
    }
    s_Mounted = count;
}

FileSystemHandler* PeerRoute(const char* path)
{
    pthread_rwlock_rdlock(&s_PeerLock);
    FileSystemHandler* found = &GetFileSystem().LocalFileSystem();
    for (auto it = s_PeerList.rbegin(); it != s_PeerList.rend(); ++it)
    {
        if ((*it)->CanHandle(path))
        {
            found = *it;
            break;
        }
    }
    pthread_rwlock_unlock(&s_PeerLock);
    return found;
}

void BM_FileSystemEntrySet(benchmark::State& state)
{
    Mount(int(state.range(0)));
    FileSystemEntry entry;
    entry.Set(kPath);
    if (entry.Handler() != PeerRoute(kPath))
    {
        state.SkipWithError("routing disagrees with the peer");
        return;
    }
    for (auto _ : state)
    {
        entry.Set(kPath);
        benchmark::DoNotOptimize(entry.Handler());
    }
}

// The peer does the same job: route under a readers-writer lock and store the path.
void BM_PthreadRwlockRoute(benchmark::State& state)
{
    Mount(int(state.range(0)));
    std::string stored;
    stored.reserve(1040);
    for (auto _ : state)
    {
        stored.assign(kPath);
        benchmark::DoNotOptimize(PeerRoute(stored.c_str()));
    }
}
} // namespace

BENCHMARK(BM_FileSystemEntrySet)->Arg(0)->Arg(1)->Arg(8)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PthreadRwlockRoute)->Arg(0)->Arg(1)->Arg(8)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same walk of the same handlers under a read lock: at or better than the rwlock's.
BENCHMARK_COMPARE("BM_FileSystemEntrySet", "BM_PthreadRwlockRoute", "<=1.0");
BENCHMARK_COMPARE("BM_FileSystemEntrySet/0/real_time/threads:1", "BM_PthreadRwlockRoute/0/real_time/threads:1",
                  "<=1.0");
BENCHMARK_COMPARE("BM_FileSystemEntrySet/0/real_time/threads:8", "BM_PthreadRwlockRoute/0/real_time/threads:8",
                  "<=1.0");
