// Writes the sample game's data folder that tools/play runs Lumbrel on: "globalgamemanagers" and
// "globalgamemanagers.assets" (the settings managers with their defaults), "level0", the first
// scene (listed in the build settings and loaded at start-up; it holds no objects yet), and the
// managed runtime with the engine assembly.
// Usage: MakeSampleGame <data folder>.
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "Tests/Support/GlobalGameManagersWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeSampleGame <data folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    mkdir(folder.c_str(), 0755);
    TestSerializedFile scene;
    if (!WriteDefaultGlobalGameManagers(folder, {"Assets/Scenes/Main.scene"}) || !WriteFile(folder + "/level0", WriteTestSerializedFile(scene)) ||
        !InstallManagedRuntime(folder, false))
    {
        fprintf(stderr, "MakeSampleGame: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
