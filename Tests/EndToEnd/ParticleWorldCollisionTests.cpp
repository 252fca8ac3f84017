// Particles of a game colliding with the 3D physics world through the player: the collision
// module's world type casts the particles' paths in batches through the physics module's raycast
// interface, onto a mesh collider as onto a box collider.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/SampleGameMeshFloorWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace ParticleWorldCollision
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A captured frame's pixels, 8-bit RGB, the top row first.
struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

bool ReadCapturedFrame(const std::string& path, Frame& frame)
{
    png_image file = {};
    file.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&file, path.c_str()))
        return false;
    file.format = PNG_FORMAT_RGB;
    frame.width = int(file.width);
    frame.height = int(file.height);
    frame.rgb.assign(PNG_IMAGE_SIZE(file), 0);
    if (!png_image_finish_read(&file, nullptr, frame.rgb.data(), 0, nullptr))
    {
        png_image_free(&file);
        return false;
    }
    return true;
}

class ParticleWorldCollisionGame : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "no X server can be started here: Xvfb is not installed";
        std::string reason;
        if (!m_Server.Start(640, 480, false, &reason))
            GTEST_SKIP() << "no X server can be started here: " << reason;
        // The games are written with the object model up.
        RuntimeInitialize();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        if (!IsSkipped())
            RuntimeCleanup();
    }
    // Writes the game as name_Data, runs it at 50 frames a second for frames frames and captures
    // the one listed into name-frames.
    ProgramResult Run(const std::string& name, int frames, int capture,
                      const std::function<bool(const std::string&, std::string*)>& write)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        EXPECT_TRUE(write(m_Games.PathOf(name + "_Data"), &error)) << error;
        // A hard link or a copy: the player finds its data folder beside the path it was started by.
        if (link(LUMBREL_PATH, executable.c_str()) != 0)
        {
            std::ifstream from(LUMBREL_PATH, std::ios::binary);
            std::ofstream to(executable, std::ios::binary);
            to << from.rdbuf();
            EXPECT_TRUE(from.good() && to.good()) << "cannot place the player at " << executable;
        }
        chmod(executable.c_str(), 0755);
        ProgramOptions options;
        options.environment = {{"HOME", m_Games.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Games.PathOf("config")},
                               {"TAVLO_LOG_FILE", ""},
                               {"DISPLAY", m_Server.GetDisplayName()}};
        options.timeoutSeconds = 120;
        const std::vector<std::string> arguments = {"-logfile",
                                                    "-screen-width",
                                                    "320",
                                                    "-screen-height",
                                                    "240",
                                                    "-screen-fullscreen",
                                                    "0",
                                                    "-frame-step",
                                                    "0.02",
                                                    "-quit-after-frames",
                                                    std::to_string(frames),
                                                    "-capture-frames",
                                                    std::to_string(capture),
                                                    "-capture-folder",
                                                    m_Games.PathOf(name + "-frames")};
        const ProgramResult result = RunProgram(executable, arguments, options);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    }
    Frame Captured(const std::string& name, int frame)
    {
        char file[32];
        snprintf(file, sizeof(file), "/frame-%04d.png", frame);
        Frame image;
        EXPECT_TRUE(ReadCapturedFrame(m_Games.PathOf(name + "-frames") + file, image)) << name << file;
        return image;
    }
    // The frame in which the emitter's script heard the ground; -1 when it never did.
    static int HitFrame(const ProgramResult& result)
    {
        const std::string said = result.output + result.errors;
        const char heard[] = "Particles particles hit Ground in frame ";
        const size_t at = said.find(heard);
        return at == std::string::npos ? -1 : std::atoi(said.c_str() + at + strlen(heard));
    }

    XvfbServer m_Server;
    TemporaryFolder m_Games;
};

// After 2 s the burst rests on a mesh floor at -1.5 (at high and medium collision quality) as it
// does on a box collider's top there: the
// quads' centres at -1.25, seen by the camera 5 units away (a 60-degree view, 5.77 units high)
// about 52 pixels below the middle, and nothing left at the middle; both hear the ground after the
// half second the fall of 1.25 units takes.
TEST_F(ParticleWorldCollisionGame, FallingParticlesRestOnAMeshColliderAsOnABoxCollider)
{
    const int floorRow = kHeight / 2 + int(1.25F / 5.77F * float(kHeight));
    struct Case
    {
        const char* name;
        std::function<bool(const std::string&, std::string*)> write;
    } const cases[] = {
        {"MeshFloor",
         [](const std::string& folder, std::string* error) { return WriteMeshFloorCollisionGame(folder, 0, error); }},
        {"MeshFloorMedium",
         [](const std::string& folder, std::string* error) { return WriteMeshFloorCollisionGame(folder, 1, error); }},
        {"BoxFloor", [](const std::string& folder, std::string* error)
         { return WriteWorldCollisionGame(folder, WorldCollisionGameOptions(), error); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ProgramResult result = Run(c.name, 101, 100, c.write);
        if (HasFailure())
            return;
        const Frame landed = Captured(c.name, 100);
        ASSERT_EQ(landed.width, kWidth);
        ASSERT_EQ(landed.height, kHeight);
        const uint8_t* onFloor = landed.At(kWidth / 2, floorRow);
        EXPECT_GT(int(onFloor[0]), 200) << int(onFloor[0]) << " " << int(onFloor[1]) << "\n"
                                        << result.output << result.errors;
        EXPECT_LT(int(onFloor[1]), 40);
        // Nothing above the floor: the burst did not stop short, nor below it: it did not fall through.
        EXPECT_LT(int(landed.At(kWidth / 2, kHeight / 2)[0]), 40);
        EXPECT_LT(int(landed.At(kWidth / 2, kHeight - 4)[0]), 40);
        const int frame = HitFrame(result);
        EXPECT_GE(frame, 22) << result.output << result.errors;
        EXPECT_LE(frame, 30) << frame;
    }
}
} // namespace ParticleWorldCollision
