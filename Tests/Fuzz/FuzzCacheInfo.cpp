// The cache's text files: a cache entry's "__info" (version line, time stamp, file count, names)
// and a cache folder's "__info" (expiration, then optionally a count and the oldest stamp), each
// read from disk as the cache index reads them. The first byte picks the file kind.
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Tests/Fuzz/FuzzSupport.h"

#include <sys/stat.h>

#include <cstring>

namespace
{
std::string s_Folder;

void WriteSeeds(const std::string& folder)
{
    const char* const kEntries[] = {"-1\n1700000000\n1\n__data\n", "-7\n\n1700000000\n\n2\na\nb\nextra\n",
                                    "-1\n4102444800\n1\n__data\n"};
    const char* const kCaches[] = {"1800000000\n1\n1700000000\n", "1800000000\n"};
    int n = 0;
    for (const char* text : kEntries)
    {
        fuzz::Bytes seed{0};
        seed.insert(seed.end(), text, text + strlen(text));
        fuzz::WriteSeed(folder, "entry" + std::to_string(n++), seed);
    }
    for (const char* text : kCaches)
    {
        fuzz::Bytes seed{1};
        seed.insert(seed.end(), text, text + strlen(text));
        fuzz::WriteSeed(folder, "cache" + std::to_string(n++), seed);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    s_Folder = fuzz::TemporaryFolder() + "/entry";
    mkdir(s_Folder.c_str(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const bool entry = (input.Byte() & 1) == 0;
    if (!fuzz::WriteFile(s_Folder + "/__info", input.Cursor(), input.Remaining()))
        abort();
    if (entry)
    {
        int64_t time = 0;
        std::vector<std::string> files;
        CachingManager::ReadInfoFile(s_Folder, &time, &files);
    }
    else
    {
        int64_t expiration = 0, oldest = -1;
        Cache::ReadCacheInfoFile(s_Folder, &expiration, &oldest);
    }
    return 0;
}
