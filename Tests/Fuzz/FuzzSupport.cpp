/*
 * Brings the engine up in stages for the harnesses and handles their files. The null-graphics and
 * null-audio starts both go through StartRuntime first, and each stage keeps its own static guard,
 * so they can be called repeatedly and in either order. StartRuntime points the per-user folders
 * at TemporaryFolder, which is made on first use and removed by an exit handler. Seed writing ends
 * the process, with status 0 when done or 1 at the first seed that cannot be written.
 */
#include "Tests/Fuzz/FuzzSupport.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzz
{
namespace
{
bool DropLine(LogType, const char* format, va_list args)
{
    char line[512];
    vsnprintf(line, sizeof(line), format, args);
    return false;
}

std::string s_TemporaryFolder;

void RemoveTemporaryFolder()
{
    // The error_code overload reports failure without throwing; an exception leaving an exit
    // handler would terminate the process.
    std::error_code ignored;
    if (!s_TemporaryFolder.empty())
        std::filesystem::remove_all(s_TemporaryFolder, ignored);
}
} // namespace

void SilenceLog()
{
    SetLogEntryHandler(&DropLine);
}

void StartRuntime()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    // Whatever the engine keeps per user (preferences, the cache) goes to the private folder.
    setenv("HOME", TemporaryFolder().c_str(), 1);
    // The environment is set before RuntimeInitialize, so code that reads it during start-up
    // already sees the private folder.
    setenv("XDG_CONFIG_HOME", (TemporaryFolder() + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (TemporaryFolder() + "/cache").c_str(), 1);
    SilenceLog();
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    if (GetAsyncReadManager() == nullptr)
        InitializeAsyncReadManager();
}

void StartRuntimeWithNullGraphics()
{
    StartRuntime();
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    // The renderer has to be forced before InitializeGfxDevice, which creates the device.
    g_ForcedGfxRenderer = kGfxRendererNull;
    InitializeGfxDevice(0);
}

AudioManager* StartRuntimeWithNullAudio()
{
    StartRuntime();
    static AudioManager* s_Audio = nullptr;
    if (s_Audio != nullptr)
        return s_Audio;
    AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_NOSOUND);
    s_Audio =
        static_cast<AudioManager*>(Object::Produce(TypeOf<AudioManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    s_Audio->Reset();
    SetManagerPtrInContext(ManagerContext::kAudioManager, s_Audio);
    s_Audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    return s_Audio;
}

const std::string& TemporaryFolder()
{
    if (s_TemporaryFolder.empty())
    {
        const char* base = getenv("TMPDIR");
        // mkdtemp replaces the six X's in place, so after success pattern holds the real folder
        // name. An unset or empty TMPDIR falls back to /tmp.
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tavlo-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
        {
            fprintf(stderr, "fuzz: cannot make a temporary folder from %s\n", pattern.c_str());
            abort();
        }
        s_TemporaryFolder = pattern;
        // Registered after the static string was constructed, so the handler runs before that
        // string is destroyed.
        atexit(&RemoveTemporaryFolder);
    }
    return s_TemporaryFolder;
}

bool WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // An empty buffer may have a null data pointer, so size 0 skips fwrite and leaves an empty
    // file.
    const bool ok = size == 0 || fwrite(data, 1, size, file) == size;
    // fclose comes first so the file is closed even after a short write; a failed final flush also
    // gives false.
    return fclose(file) == 0 && ok;
}

void DestroyObjectsOf(const std::vector<int>& instanceIDs)
{
    // Each is looked up again: destroying a game object takes its components and children with it.
    for (int id : instanceIDs)
        if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)))
            DestroyObjectHighLevel(gameObject);
    for (int id : instanceIDs)
        if (Object* object = Object::IDToPointer(id))
            DestroySingleObject(object);
}

void HandleSeedWriting(int argc, char** argv, void (*write)(const std::string& folder))
{
    static const char kFlag[] = "-write_seeds=";
    for (int i = 1; i < argc; ++i)
    {
        // Compares the 13 characters before the terminator, so "-write_seeds=out" yields the
        // folder "out".
        if (strncmp(argv[i], kFlag, sizeof(kFlag) - 1) != 0)
            continue;
        const std::string folder = argv[i] + sizeof(kFlag) - 1;
        std::error_code error;
        // The error is not read here: if the folder is missing, WriteSeed fails to open its file
        // and exits with 1.
        std::filesystem::create_directories(folder, error);
        write(folder);
        exit(0);
    }
}

void WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    if (!WriteFile(folder + "/" + name, bytes.data(), bytes.size()))
    {
        fprintf(stderr, "fuzz: cannot write the seed %s/%s\n", folder.c_str(), name.c_str());
        exit(1);
    }
}
} // namespace fuzz

// The managed runtime stays loaded until the process ends and is never cleaned up: what it holds
// at exit is no leak of the readers.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    // One suppression per line; being weak, this definition yields to a strong one in a harness.
    return "leak:libmonosgen-2.0.so\nleak:libmono.so\n";
}
