// Collision and trigger messages as scripts hear them in the player without a window: a crate
// falls through a trigger onto the ground and both sides of the landing read it from their own
// side; a box that switches its collider off inside a trigger leaves it without an exit. Boxes of
// three materials on a ramp slide as their friction lets them.
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameRampWriter.h"

namespace
{
struct Side
{
    std::string from, body;
    int contacts = 0;
    float impulse[3] = {}, relative[3] = {};
    std::vector<std::string> pairs; // "this/other" per point
    std::vector<float> normalY;
};

// The one "<name> OnCollisionEnter ..." line of the log, read into its parts.
bool ReadSide(const std::string& log, const std::string& name, Side& side)
{
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    const std::string vector = "\\(" + number + ", " + number + ", " + number + "\\)";
    const std::regex line(name + " OnCollisionEnter from (\\w+) body (\\w+) contacts ([0-9]+) impulse " + vector +
                          " relative " + vector + "(.*)\n");
    std::smatch match;
    if (!std::regex_search(log, match, line))
        return false;
    side.from = match[1];
    side.body = match[2];
    side.contacts = std::stoi(match[3]);
    for (int i = 0; i < 3; ++i)
    {
        side.impulse[i] = std::stof(match[4 + i]);
        side.relative[i] = std::stof(match[7 + i]);
    }
    const std::string points = match[10];
    const std::regex point("\\[(\\w+/\\w+) n " + vector + "\\]");
    for (auto it = std::sregex_iterator(points.begin(), points.end(), point); it != std::sregex_iterator(); ++it)
    {
        side.pairs.push_back((*it)[1]);
        side.normalY.push_back(std::stof((*it)[3]));
    }
    return true;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class ColliderReportsGame : public SampleGameHeadless
{
protected:
    void WriteReportsGame()
    {
        PhysicsGameObject ground{"Ground", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f)};
        ground.classNames = {"ContactSideReporter"};
        PhysicsGameObject gate{"Gate", Vector3f(0.0f, 2.5f, 0.0f), Vector3f(4.0f, 1.0f, 4.0f)};
        gate.isTrigger = true;
        gate.classNames = {"TriggerLog"};
        PhysicsGameObject crate{"Crate", Vector3f(0.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
        crate.rigidbody = true;
        crate.classNames = {"ContactSideReporter"};
        PhysicsGameObject pen{"Pen", Vector3f(8.0f, 1.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f)};
        pen.isTrigger = true;
        pen.classNames = {"TriggerLog"};
        PhysicsGameObject ghost{"Ghost", Vector3f(8.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
        ghost.rigidbody = true;
        ghost.useGravity = false;
        ghost.classNames = {"ColliderSwitchOff"};
        std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
        std::string error;
        ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), {ground, gate, crate, pen, ghost}, &error)) << error;
    }
};

TEST_F(ColliderReportsGame, BothSidesOfALandingReadItFromTheirOwnSideAndADisabledColliderLeavesSilently)
{
    WriteReportsGame();
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "150"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;

    // Through the gate: one enter before any stay, one exit after the steps inside.
    EXPECT_EQ(1u, Occurrences(log, "Gate OnTriggerEnter Crate stays 0\n")) << log;
    const std::regex exit("Gate OnTriggerExit Crate stays ([0-9]+)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, exit)) << log;
    // Inside from a fall of 1.5 m (bottom at the gate's top) to 3.5 m (top at its bottom).
    const double inside = (std::sqrt(2.0 * 3.5 / 9.81) - std::sqrt(2.0 * 1.5 / 9.81)) / 0.02;
    EXPECT_NEAR(inside, std::stod(match[1]), 2.0) << log;
    EXPECT_LT(log.find("Gate OnTriggerEnter Crate"), log.find("Gate OnTriggerExit Crate"));

    // The landing, heard once by each side.
    EXPECT_EQ(1u, Occurrences(log, "Crate OnCollisionEnter")) << log;
    EXPECT_EQ(1u, Occurrences(log, "Ground OnCollisionEnter")) << log;
    Side crate, ground;
    ASSERT_TRUE(ReadSide(log, "Crate", crate)) << log;
    ASSERT_TRUE(ReadSide(log, "Ground", ground)) << log;
    // Each gets the other side's collider and body (the ground has none).
    EXPECT_EQ(crate.from, "Ground");
    EXPECT_EQ(crate.body, "none");
    EXPECT_EQ(ground.from, "Crate");
    EXPECT_EQ(ground.body, "Crate");
    // A face on the ground: its corners, the same points for both sides.
    EXPECT_GE(crate.contacts, 3) << log;
    EXPECT_EQ(crate.contacts, ground.contacts);
    ASSERT_EQ(size_t(crate.contacts), crate.pairs.size()) << log;
    ASSERT_EQ(size_t(ground.contacts), ground.pairs.size()) << log;
    for (int i = 0; i < crate.contacts; ++i)
    {
        // Seen from its own side: this is the receiver, the normal points away from the other.
        EXPECT_EQ(crate.pairs[size_t(i)], "Crate/Ground");
        EXPECT_EQ(ground.pairs[size_t(i)], "Ground/Crate");
        EXPECT_NEAR(crate.normalY[size_t(i)], 1.0f, 1e-3f) << log;
        EXPECT_NEAR(ground.normalY[size_t(i)], -1.0f, 1e-3f) << log;
    }
    // One impulse for the pair, not turned; the other side's velocity less the receiver's.
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(crate.impulse[axis], ground.impulse[axis]) << axis << " " << log;
        EXPECT_NEAR(crate.relative[axis], -ground.relative[axis], 1e-3f) << axis << " " << log;
    }
    // The landing stops the crate's momentum after a fall of 4.5 m (1 kg at sqrt(2 g h)); the
    // velocities are read after the step's solve, when the crate is nearly at rest.
    EXPECT_NEAR(std::fabs(crate.impulse[1]), std::sqrt(2.0f * 9.81f * 4.5f), 1.0f) << log;
    EXPECT_LT(std::fabs(crate.relative[1]), 1.0f) << log;

    // The ghost switched its collider off inside the pen: no exit, then or later.
    EXPECT_EQ(1u, Occurrences(log, "Pen OnTriggerEnter Ghost stays 0\n")) << log;
    EXPECT_EQ(1u, Occurrences(log, "Ghost collider off\n")) << log;
    EXPECT_EQ(0u, Occurrences(log, "Pen OnTriggerExit")) << log;
}

// Down a 30 degree slope from rest: ice slides at g sin 30, wood of friction 0.3 at
// g (sin 30 - 0.3 cos 30), rubber of friction 1 stays (the boxes' materials choose by minimum).
TEST_F(ColliderReportsGame, BoxesOfThreeMaterialsSlideDownARampAsTheirFrictionLetsThem)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(SampleGameRamp::WriteMaterialRampGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "110"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const double slope = SampleGameRamp::kSlopeDegrees * 3.14159265358979 / 180.0;
    // The step moves by the velocity after it: after n steps a dt^2 n (n + 1) / 2; the hundredth
    // fixed update sees 99 steps.
    const double steps = 99.0 * 100.0 / 2.0 * 0.02 * 0.02;
    struct Lane
    {
        const char* name;
        double acceleration, tolerance;
    };
    const Lane lanes[] = {
        {"Ice", 9.81 * std::sin(slope), 0.01},
        {"Wood", 9.81 * (std::sin(slope) - SampleGameRamp::kWoodFriction * std::cos(slope)), 0.02},
        {"Rubber", 0.0, 0.0},
    };
    for (const Lane& lane : lanes)
    {
        SCOPED_TRACE(lane.name);
        const std::regex line(std::string(lane.name) + " step 100 slid (-?[0-9]+\\.[0-9]+)\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, line)) << log;
        const double slid = std::stod(match[1]);
        const double expected = lane.acceleration * steps;
        EXPECT_NEAR(slid, expected, std::max(lane.tolerance * expected, 0.02)) << log;
    }
}
} // namespace
