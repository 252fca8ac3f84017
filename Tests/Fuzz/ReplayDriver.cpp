// The main of a harness built without libFuzzer: it feeds saved inputs to the harness's
// LLVMFuzzerTestOneInput once each, so that the sanitizer builds of the test suite replay the seeds
// and the kept findings of every harness with the compiler the tests use.
//   fuzz_NAME -write_seeds=DIR     writes the harness's seeds into DIR (the harness does this)
//   fuzz_NAME --own-seeds          writes the seeds into a private folder, then replays each one
//   fuzz_NAME PATH...              replays every file named (a folder: every file in it)
// Exits 0 when every input ran through; a fault ends the process through the sanitizer's report.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The limits that the fuzzer's replay runs with: a single allocation above 300 MB from one input is
// a fault of the reader (the archive reader bounds a block at 256 MiB), and so is the process
// growing past 2.5 GB. Options given in the environment still win.
extern "C" __attribute__((weak)) const char* __asan_default_options()
{
    return "max_allocation_size_mb=300:hard_rss_limit_mb=2560";
}

namespace
{
// One input that runs longer than this is a fault of its own (a loop that the input steers), far
// above what any seed takes under the sanitizers on a loaded machine.
constexpr unsigned kSecondsPerInput = 30;

const char* s_Current = "";

void OnAlarm(int)
{
    static const char kText[] = "fuzz replay: an input ran over its time: ";
    ssize_t ignored = write(STDERR_FILENO, kText, sizeof(kText) - 1);
    ignored = write(STDERR_FILENO, s_Current, strlen(s_Current));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(1);
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

// Regular files of a folder, sorted so that every run replays them in the same order.
bool ListFolder(const std::string& folder, std::vector<std::string>& files)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir))
    {
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            found.push_back(path);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

bool CollectInputs(const std::string& path, std::vector<std::string>& files)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return ListFolder(path, files);
    files.push_back(path);
    return true;
}

// The harness writes its seeds and ends its process when it sees "-write_seeds=", so it does that
// in a child, before this process starts anything.
bool WriteOwnSeeds(const char* program, const std::string& folder)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        std::string flag = "-write_seeds=" + folder;
        char* args[] = {const_cast<char*>(program), flag.data(), nullptr};
        int count = 2;
        char** list = args;
        if (LLVMFuzzerInitialize != nullptr)
            LLVMFuzzerInitialize(&count, &list);
        fprintf(stderr, "fuzz replay: the harness wrote no seeds\n");
        _exit(1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The seed folder and the seeds in it, the first count of the inputs.
void RemoveSeedFolder(const std::string& folder, const std::vector<std::string>& inputs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        unlink(inputs[i].c_str());
    rmdir(folder.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> inputs;
    std::string seedFolder;
    size_t seedCount = 0;
    bool ownSeeds = false;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--own-seeds") == 0)
            ownSeeds = true;
        else if (strncmp(argv[i], "-write_seeds=", 13) == 0)
        {
            // Seed writing is the harness's own, and ends the process there.
            if (LLVMFuzzerInitialize != nullptr)
                LLVMFuzzerInitialize(&argc, &argv);
            fprintf(stderr, "fuzz replay: the harness wrote no seeds\n");
            return 1;
        }
        else if (argv[i][0] == '-')
        {
            fprintf(stderr, "fuzz replay: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (ownSeeds)
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tavlo-seeds-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
        {
            fprintf(stderr, "fuzz replay: cannot make a folder from %s\n", pattern.c_str());
            return 1;
        }
        seedFolder = pattern;
        if (!WriteOwnSeeds(argv[0], seedFolder) || !ListFolder(seedFolder, inputs) || inputs.empty())
        {
            fprintf(stderr, "fuzz replay: the harness could not write its seeds into %s\n", seedFolder.c_str());
            return 1;
        }
        seedCount = inputs.size();
    }
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] == '-')
            continue;
        if (!CollectInputs(argv[i], inputs))
        {
            fprintf(stderr, "fuzz replay: cannot read %s\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty())
    {
        fprintf(stderr, "usage: %s [--own-seeds] [FILE|FOLDER...]\n", argv[0]);
        return 2;
    }
    // Every input is read before the first runs, so that the seed folder is gone even when one of
    // them ends the process.
    std::vector<std::vector<uint8_t>> contents(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        if (!ReadWhole(inputs[i], contents[i]))
        {
            fprintf(stderr, "fuzz replay: cannot read %s\n", inputs[i].c_str());
            return 1;
        }
    }
    if (!seedFolder.empty())
        RemoveSeedFolder(seedFolder, inputs, seedCount);

    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);

    struct sigaction action = {};
    action.sa_handler = &OnAlarm;
    sigaction(SIGALRM, &action, nullptr);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const std::vector<uint8_t>& bytes = contents[i];
        fprintf(stderr, "fuzz replay: %s (%zu bytes)\n", inputs[i].c_str(), bytes.size());
        s_Current = inputs[i].c_str();
        alarm(kSecondsPerInput);
        // A block of exactly the input's size, so that a read past its end is caught; never null,
        // not even for an empty input, as the fuzzer passes it.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        LLVMFuzzerTestOneInput(exact.get(), bytes.size());
        alarm(0);
    }
    fprintf(stderr, "fuzz replay: %zu inputs ran through\n", inputs.size());
    return 0;
}
