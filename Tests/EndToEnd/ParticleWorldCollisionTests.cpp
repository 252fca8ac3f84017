// Particles of a game colliding with the 3D physics world through the player: the collision
// module's world type casts the particles' paths in batches through the physics module's raycast
// interface, onto a mesh collider and a terrain collider as onto a box collider.
#include <functional>
#include <string>

#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameMeshFloorWriter.h"
#include "Tests/Support/SampleGameTerrainFloorWriter.h"

namespace ParticleWorldCollision
{
constexpr int kWidth = kGoldenWidth;
constexpr int kHeight = kGoldenHeight;

class ParticleWorldCollisionGame : public WindowedParticleGame
{
protected:
    // The frame in which the emitter's script heard the ground; -1 when it never did.
    static int HitFrame(const ProgramResult& result)
    {
        return NumberAfter(result, "Particles particles hit Ground in frame ").value_or(-1);
    }
};

// After 2 s the burst rests on a mesh floor at -1.5 (at high and medium collision quality) and on
// a terrain's surface there as it does on a box collider's top there: the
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
        {"TerrainFloor", WriteTerrainFloorCollisionGame},
        {"BoxFloor", [](const std::string& folder, std::string* error)
         { return WriteWorldCollisionGame(folder, WorldCollisionGameOptions(), error); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ProgramResult result = RunWrittenGame(c.name, 101, "100", c.write);
        if (HasFailure())
            return;
        const GoldenImage landed = Captured(c.name, 100);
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
