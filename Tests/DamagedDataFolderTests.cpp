// The player on a damaged data folder: each file of the sample game's folder removed, emptied, cut
// short, with its stored sizes lying or a few bytes changed. The player ends with its failed start
// or plays its frames with the error logged; it never dies of a signal, hangs, or logs a line every
// frame. DAMAGED_DATA_FOLDER_SEEDS widens the seeded byte changes for a sweep by hand.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

struct Damage
{
    std::string file; // inside the data folder
    std::string kind;
    bool removed = false;
    std::string bytes;
    // Text the output must hold, and the exit status (-1: a failed start or a played game).
    std::string expected;
    int status = -1;
    // Windowed with this device switch ("-force-gfx-direct" or "-force-gfx-mt"); headless when empty.
    std::string deviceMode;
};

uint32_t ReadBig32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

void WriteBig32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

void WriteLittle(std::string& bytes, size_t at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + size_t(i)] = char(value >> (8 * i));
}

uint32_t ReadLittle32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

bool IsSerializedFile(const std::string& bytes)
{
    if (bytes.size() < 20)
        return false;
    const uint32_t version = ReadBig32(bytes, 8);
    return version >= 9 && version <= 22 && ReadBig32(bytes, 4) == bytes.size();
}

bool IsAssembly(const std::string& bytes)
{
    return bytes.size() > 0x40 && bytes[0] == 'M' && bytes[1] == 'Z';
}

// The file offset of a relative address, in the section that holds it (0 in none).
size_t FileOffsetOf(const std::string& bytes, uint32_t address)
{
    const size_t pe = ReadLittle32(bytes, 0x3C);
    const size_t sections = pe + 24 + (ReadLittle32(bytes, pe + 20) & 0xFFFF);
    for (size_t i = 0, count = ReadLittle32(bytes, pe + 6) & 0xFFFF; i < count; ++i)
    {
        const size_t section = sections + 40 * i;
        if (section + 40 > bytes.size())
            break;
        const uint32_t virtualAddress = ReadLittle32(bytes, section + 12);
        if (address >= virtualAddress && address - virtualAddress < ReadLittle32(bytes, section + 16))
            return ReadLittle32(bytes, section + 20) + (address - virtualAddress);
    }
    return 0;
}

// Method bodies the runtime compiles as the game plays, damaged in each (where the heaps and tables
// are small, so that a row's indices are two bytes): the code sizes near 4 GiB, and the last opcode
// made a two-byte opcode cut by the code's end.
template<typename Add>
void AddMethodBodyDamages(const std::string& bytes, size_t tables, uint64_t valid, const Add& add)
{
    if ((bytes[tables + 6] & 0x07) != 0)
        return;
    uint32_t rows[7] = {};
    for (size_t table = 0, counted = 0; table < 7; ++table)
        rows[table] = (valid >> table & 1) ? ReadLittle32(bytes, tables + 24 + 4 * counted++) : 0;
    // Module, TypeRef, TypeDef, FieldPtr, Field and MethodPtr rows come before the methods'.
    const size_t rowSizes[] = {10, 6, 14, 2, 6, 2};
    size_t at = tables + 24 + 4 * size_t(__builtin_popcountll(valid));
    for (size_t table = 0; table < 6; ++table)
    {
        if (rows[table] >= 0x800)
            return;
        at += rowSizes[table] * rows[table];
    }
    std::string sizes = bytes, cuts = bytes;
    for (uint32_t row = 0; row < rows[6] && at + 14 <= bytes.size(); ++row, at += 14)
    {
        const size_t body = FileOffsetOf(bytes, ReadLittle32(bytes, at));
        if (body == 0 || body + 12 > bytes.size())
            continue;
        const bool fat = (bytes[body] & 3) == 3;
        const size_t codeSize = fat ? ReadLittle32(bytes, body + 4) : uint8_t(bytes[body]) >> 2;
        const size_t end = body + (fat ? 12 : 1) + codeSize;
        if (fat)
            WriteLittle(sizes, body + 4, 0xFFFFFFF0u, 4);
        if (codeSize > 0 && end <= bytes.size() && bytes[end - 1] == 0x2A)
            cuts[end - 1] = char(0xFE);
    }
    add("method bodies' code sizes near 4 GiB", sizes);
    add("method bodies' last opcode cut", cuts);
}

// Every damage of one file: removed, empty, cut at its header's end, its half and one byte short;
// the header's sizes lying (a serialized file's metadata size, file size and data offset; an
// assembly's PE header offset, section count and module name, and its method bodies); seeded byte
// changes in the header and the body of a serialized file.
std::vector<Damage> DamagesOf(const std::string& file, const std::string& bytes, int seeds)
{
    std::vector<Damage> damages;
    auto add = [&](const std::string& kind, std::string changed)
    {
        Damage damage;
        damage.file = file;
        damage.kind = kind;
        damage.bytes = std::move(changed);
        damages.push_back(std::move(damage));
    };
    Damage removed;
    removed.file = file;
    removed.kind = "removed";
    removed.removed = true;
    damages.push_back(removed);
    add("empty", std::string());
    for (size_t cut : {size_t(48), bytes.size() / 2, bytes.size() - 1})
    {
        if (cut > 0 && cut < bytes.size())
            add("cut at " + std::to_string(cut), bytes.substr(0, cut));
    }
    if (IsSerializedFile(bytes))
    {
        const char* fields[] = {"metadata size", "file size", "", "data offset"};
        for (size_t field : {size_t(0), size_t(1), size_t(3)})
        {
            const uint32_t stored = ReadBig32(bytes, field * 4);
            for (uint32_t lie : {0u, stored + 1, stored - 1, 0xFFFFFFF0u})
            {
                std::string changed = bytes;
                WriteBig32(changed, field * 4, lie);
                add(std::string(fields[field]) + " " + std::to_string(lie), changed);
            }
        }
        std::mt19937 random(uint32_t(std::hash<std::string>()(file)));
        for (int seed = 0; seed < seeds; ++seed)
        {
            for (const bool header : {true, false})
            {
                std::string changed = bytes;
                const size_t from = header ? 0 : std::min<size_t>(64, bytes.size());
                for (int i = 0; i < 4 && from < bytes.size(); ++i)
                    changed[from + random() % (bytes.size() - from)] = char(random());
                add(std::string(header ? "header" : "body") + " bytes " + std::to_string(seed), changed);
            }
        }
    }
    if (IsAssembly(bytes))
    {
        const uint32_t pe = ReadLittle32(bytes, 0x3C);
        for (uint32_t lie : {0xFFFFFFF0u, uint32_t(bytes.size() - 2), pe + 2})
        {
            std::string changed = bytes;
            WriteLittle(changed, 0x3C, lie, 4);
            add("PE header at " + std::to_string(lie), changed);
        }
        for (uint32_t lie : {0u, 0xFFFFu})
        {
            std::string changed = bytes;
            if (pe + 8 <= bytes.size())
                WriteLittle(changed, pe + 6, lie, 2);
            add("sections " + std::to_string(lie), changed);
        }
        // The module's name (its table's first row, after its generation) past the string heap.
        const size_t metadata = bytes.find("BSJB");
        if (metadata != std::string::npos && metadata + 16 <= bytes.size())
        {
            const size_t streams = metadata + 20 + ReadLittle32(bytes, metadata + 12);
            const size_t tables = metadata + ReadLittle32(bytes, streams);
            if (tables + 16 <= bytes.size() && (bytes[tables + 6] & 0x41) == 0)
            {
                const uint64_t valid = ReadLittle32(bytes, tables + 8) | uint64_t(ReadLittle32(bytes, tables + 12))
                                                                             << 32;
                const size_t name = tables + 24 + 4 * size_t(__builtin_popcountll(valid)) + 2;
                std::string changed = bytes;
                if (name + 2 <= bytes.size())
                    WriteLittle(changed, name, 0xFFFF, 2);
                add("module name past the string heap", changed);
                AddMethodBodyDamages(bytes, tables, valid, add);
            }
        }
    }
    return damages;
}

// The most frequent line of the text and its count.
std::pair<std::string, int> MostRepeatedLine(const std::string& output)
{
    std::map<std::string, int> counts;
    size_t at = 0;
    while (at < output.size())
    {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(at, end - at);
        if (line.find_first_not_of(" \t") != std::string::npos)
            ++counts[line];
        at = end + 1;
    }
    std::pair<std::string, int> most;
    for (const auto& [line, count] : counts)
        if (count > most.second)
            most = {line, count};
    return most;
}

class DamagedDataFolder : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The game tools/play runs: the crate, the lights, a door's animator and a looping hum.
        SampleGameOptions options;
        options.linkRuntime = true;
        options.crate = true;
        options.lights = true;
        options.audio = true;
        options.loopedAudio = true;
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Whole"), options, &error)) << error;
    }

    // The game's files (their paths in the folder and the files they are), each damaged in turn.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        const fs::path whole = m_Folder.PathOf("Whole");
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(whole, fs::directory_options::follow_directory_symlink))
        {
            if (!entry.is_directory())
                files[entry.path().lexically_relative(whole).string()] = fs::canonical(entry.path()).string();
        }
        return files;
    }

    // A game folder of links to the whole game's files but the damaged one, its player beside it.
    ProgramResult Play(const std::map<std::string, std::string>& files, const Damage& damage, int index)
    {
        const std::string game = m_Folder.PathOf("case" + std::to_string(index));
        const fs::path data = game + "/Game_Data";
        std::error_code failed;
        for (const auto& [file, target] : files)
        {
            fs::create_directories((data / file).parent_path(), failed);
            fs::create_symlink(target, data / file, failed);
        }
        fs::remove(data / damage.file, failed);
        if (!damage.removed)
            std::ofstream(data / damage.file, std::ios::binary) << damage.bytes;
        const std::string executable = game + "/Game.x86_64";
        ProgramResult result;
        if (!PlaceProgram(LUMBREL_PATH, executable))
            return result;
        ProgramOptions options;
        options.environment = {{"HOME", game + "/home"},
                               {"XDG_CONFIG_HOME", game + "/config"},
                               {"DISPLAY", damage.deviceMode.empty() ? ":255" : m_Server.GetDisplayName()},
                               {"TAVLO_LOG_FILE", ""},
                               // The GL driver keeps blocks through a library it has unloaded by exit.
                               {"LSAN_OPTIONS", "detect_leaks=0"}};
        options.timeoutSeconds = 60;
        std::vector<std::string> arguments = {"-logfile", "-frame-step", "0.02", "-quit-after-frames", "60"};
        if (damage.deviceMode.empty())
            arguments.insert(arguments.begin(), {"-batchmode", "-nographics"});
        else
            arguments.insert(arguments.begin(), {"-screen-width", "320", "-screen-height", "240", "-screen-fullscreen",
                                                 "0", damage.deviceMode});
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        result = RunProgram(executable, arguments, options);
#else
        // A reader that sizes a buffer from a lying count fails its allocation under the ceiling.
        arguments.insert(arguments.begin(), {"-c", "ulimit -v 2097152 && exec \"$0\" \"$@\"", executable});
        result = RunProgram("/bin/sh", arguments, options);
#endif
        fs::remove_all(game, failed);
        return result;
    }

    // Plays every damaged folder, four players at a time, and checks how each ended.
    void PlayAndCheck(const std::map<std::string, std::string>& files, const std::vector<Damage>& damages)
    {
        std::vector<ProgramResult> results(damages.size());
        std::atomic<size_t> next{0};
        std::vector<std::thread> players;
        for (int i = 0; i < 4; ++i)
            players.emplace_back(
                [&]
                {
                    for (size_t at = next++; at < damages.size(); at = next++)
                        results[at] = Play(files, damages[at], int(at));
                });
        for (std::thread& player : players)
            player.join();

        std::map<std::string, int> outcomes;
        for (size_t i = 0; i < damages.size(); ++i)
        {
            const Damage& damage = damages[i];
            const ProgramResult& result = results[i];
            SCOPED_TRACE(damage.file + ", " + damage.kind + " " + damage.deviceMode);
            const std::string output = result.output + result.errors;
            const std::string tail = output.substr(output.size() > 1500 ? output.size() - 1500 : 0);
            ASSERT_FALSE(result.timedOut) << tail;
            const bool played = result.exitCode == 0;
            EXPECT_TRUE(played || result.exitCode == 1) << "exit " << result.exitCode << "\n" << tail;
            // A game that ends well played all its frames.
            if (played)
            {
                EXPECT_NE(std::string::npos, result.output.find("Closing after 60 frames\n")) << tail;
            }
            // Errors of a damaged scene come once per object as it loads; none may come every frame after.
            const size_t loaded = result.output.rfind("UnloadTime: ");
            const auto [line, count] = MostRepeatedLine(result.output.substr(loaded == std::string::npos ? 0 : loaded));
            EXPECT_LT(count, 30) << "repeated " << count << " times: " << line;
            if (damage.status != -1)
            {
                EXPECT_EQ(damage.status, result.exitCode) << tail;
                EXPECT_NE(std::string::npos, output.find(damage.expected)) << tail;
            }
            ++outcomes[played ? "played" : "failed start"];
            if (getenv("DAMAGED_DATA_FOLDER_LIST") != nullptr)
                std::cout << (played ? "played " : "failed ") << damage.file << ", " << damage.kind << " "
                          << damage.deviceMode << "\n"
                          << (played ? std::string() : tail.substr(tail.size() > 300 ? tail.size() - 300 : 0));
        }
        std::cout << damages.size() << " damaged folders: " << outcomes["played"] << " played, "
                  << outcomes["failed start"] << " failed to start\n";
    }

    TemporaryFolder m_Folder;
    XvfbServer m_Server;
};

TEST_F(DamagedDataFolder, EveryFileRemovedCutOrLyingEndsTheStartOrPlaysOnWithoutASignalHangOrRepeatedLine)
{
#if defined(__SANITIZE_THREAD__)
    // 136 players of a single thread's reading each; the address sanitizer's build runs them for what
    // they read out of bounds, and under the thread sanitizer they would take the program's whole time.
    GTEST_SKIP() << "the damaged folders run in the dev and address-sanitizer builds";
#endif
    const char* wider = getenv("DAMAGED_DATA_FOLDER_SEEDS");
    const int seeds = wider != nullptr ? std::max(1, atoi(wider)) : 1;
    std::vector<Damage> damages;
    const std::map<std::string, std::string> files = Files();
    for (const auto& [file, target] : files)
    {
        // The native libraries are code the system's loader maps: not the player's to check.
        if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0)
            continue;
        std::vector<Damage> more = DamagesOf(file, TemporaryFolder::ReadFile(target), seeds);
        damages.insert(damages.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    // Faults once mended, with what the player must say.
    for (Damage& damage : damages)
    {
        // A stored controller read from shifted data is refused, and the animator then plays nothing
        // (its empty constant was played into the parameters and the layers it lacks).
        if (damage.file == "sharedassets0.assets" && damage.kind == "data offset 0")
        {
            damage.expected = "The Animator Controller '' cannot be played (";
            damage.status = 0;
        }
        // The runtime asserted on a string index past its heap and ended the process.
        if (damage.kind == "module name past the string heap" && damage.file != "Managed/mscorlib.dll")
        {
            damage.expected = "Failed loading assembly " + damage.file + "\n";
            damage.status = 0;
        }
        // The runtime's compiler read past a method body's code, or asserted on an opcode cut short.
        if (damage.kind.compare(0, 14, "method bodies'") == 0 && damage.file != "Managed/mscorlib.dll")
        {
            damage.expected = "Failed loading assembly " + damage.file + "\n";
            damage.status = 0;
        }
        // The runtime's loader read outside a core library whose PE header offset lies.
        if (damage.file == "Managed/mscorlib.dll" && damage.kind == "PE header at 4294967280")
        {
            damage.expected = "is damaged (the PE header lies outside the file) and cannot be loaded.\n";
            damage.status = 1;
        }
    }
    ASSERT_GT(damages.size(), 60u);

    PlayAndCheck(files, damages);
}

// The shaders and textures the device is given: the scene's assets and the default resources,
// damaged, in a window behind each device mode.
TEST_F(DamagedDataFolder, DamagedShadersAndTexturesInAWindowEndTheStartOrPlayOnInBothDeviceModes)
{
    if (!XvfbServer::IsAvailable())
        GTEST_SKIP() << "no X server can be started here: Xvfb is not installed";
    std::string reason;
    if (!m_Server.Start(640, 480, false, &reason))
        GTEST_SKIP() << "no X server can be started here: " << reason;
    const std::map<std::string, std::string> files = Files();
    std::vector<Damage> damages;
    for (const char* file : {"sharedassets0.assets", "Resources/tavlo default resources"})
    {
        const std::string bytes = TemporaryFolder::ReadFile(files.at(file));
        for (const Damage& damage : DamagesOf(file, bytes, 1))
        {
            const bool chosen = damage.kind == "empty" || damage.kind == "cut at " + std::to_string(bytes.size() / 2) ||
                                damage.kind == "data offset 0" || damage.kind == "header bytes 0" ||
                                damage.kind == "body bytes 0";
            for (const char* mode : {"-force-gfx-direct", "-force-gfx-mt"})
            {
                if (!chosen)
                    continue;
                damages.push_back(damage);
                damages.back().deviceMode = mode;
            }
        }
    }
    ASSERT_EQ(20u, damages.size());
    PlayAndCheck(files, damages);
}
} // namespace
