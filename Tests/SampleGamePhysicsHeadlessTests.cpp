// The sample game's 3D physics without a window: bodies falling and resting, collisions and
// triggers, scripts' rays, casts, forces and joints, mesh colliders and character controllers.
#include "Tests/SampleGameHeadless.h"

namespace
{
TEST_F(SampleGameHeadless, BodiesFallByTheStepsAndAnInterpolatedOneBlendsBetweenThemInFrames)
{
    // Frames of 0.005 s, fixed steps of 0.02 s: four frames to a step.
    WriteGame({{"Stepped", {"HeightReporter"}, 10.0f, 0}, {"Blended", {"HeightReporter"}, 10.0f, 1}});
    const ProgramResult result = Run({"-frame-step", "0.005", "-quit-after-frames", "60"});
    ASSERT_FALSE(result.timedOut) << result.output;
    const std::string& log = result.output;
    const double y0 = 10.0, g = -9.81, h = 0.02;
    // The height after n steps of the solver's integration (velocity first, then position).
    auto fallen = [&](int n) { return y0 + g * h * h * n * (n + 1) / 2.0; };

    // Scripts' fixed updates run before the world steps: the n-th sees n - 1 steps written back.
    std::map<int, double> stepped;
    const std::regex fixedLine("Stepped fixed ([0-9]+) y (-?[0-9.]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), fixedLine), end; it != end; ++it)
        stepped[std::stoi((*it)[1])] = std::stod((*it)[2]);
    ASSERT_EQ(10u, stepped.size()) << log;
    for (const auto& [n, y] : stepped)
        EXPECT_NEAR(fallen(n - 1), y, 2e-5) << n << "\n" << log;

    // A frame at time T follows the steps of fixed times 0, h, ... up to floor(T / h) * h; from the
    // second step on it lies on the blend between the last two, at the fraction of a step since.
    const std::regex frameLine("Blended frame ([0-9.]+) y (-?[0-9.]+)\n");
    int frames = 0, between = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), frameLine), end; it != end; ++it)
    {
        const double time = std::stod((*it)[1]), y = std::stod((*it)[2]);
        const int last = int(std::floor(time / h + 1e-6));
        const double t = (time - last * h) / h;
        const double expected = last < 1 ? fallen(1) : fallen(last) * (1.0 - t) + fallen(last + 1) * t;
        EXPECT_NEAR(expected, y, 2e-5) << time << "\n" << log;
        ++frames;
        between += t > 0.01 ? 1 : 0;
    }
    EXPECT_EQ(40, frames) << log;
    EXPECT_GT(between, 20) << log;
}
} // namespace

namespace
{
// A box with a 2D body falls onto a ground box without one: both sides hear one enter with the
// two contact points and normals pointing at themselves, the box comes to rest on the ground and
// sleeps, and the stays end with its sleep.
TEST_F(SampleGameHeadless, ABoxFallsOntoTheGroundAndItsScriptHearsOneCollisionEnter)
{
    SampleGameOptions::ScriptedObject ground{"Ground", {"CollisionReporter"}, 0.0f, -1, 10.0f, 1.0f};
    SampleGameOptions::ScriptedObject box{"Box", {"CollisionReporter"}, 3.0f, 0, 1.0f, 1.0f};
    WriteGame({ground, box});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "200"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Box enter Ground contacts 2 normal 0.000 1.000 receiver Box enabled True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Ground enter Box contacts 2 normal -0.000 -1.000 receiver Ground enabled True\n") +
                      Count(log, "Ground enter Box contacts 2 normal 0.000 -1.000 receiver Ground enabled True\n"))
        << log;
    EXPECT_EQ(0u, Count(log, " exit ")) << log;

    const std::regex frameLine("Box frame 200 y (-?[0-9.]+) stays ([0-9]+) last stay frame (-?[0-9]+)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, frameLine)) << log;
    // Resting half its height above the ground's top (at 0.5), within the solver's skin and slop.
    EXPECT_NEAR(1.0, std::stod(match[1]), 0.02) << log;
    EXPECT_GT(std::stoi(match[2]), 0) << log;
    // Asleep well before the end: no stays since.
    EXPECT_LT(std::stoi(match[3]), 150) << log;
}

// A script adds a particle system, emits a burst into it and reads it back while the player steps it.
TEST_F(SampleGameHeadless, AScriptEmitsABurstAndReadsItsParticlesUntilTheyDie)
{
    WriteGame({{"Particles", {"ParticleCountLogger"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "301"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "ParticleCountLogger frame 5: 30 particles, playing True\n")) << log;
    EXPECT_EQ(1u, Count(log, "ParticleCountLogger frame 300: 0 particles, playing False\n")) << log;
}
} // namespace

namespace
{
// A box falls from 5 m onto a flat ground box: its script hears "OnCollisionEnter" once, naming the
// ground, when the fall of 4 m to the ground's top face has taken sqrt(2 h / g); it never leaves,
// and by the 200th step it rests on the ground at its half height above the top face, asleep.
TEST_F(SampleGameHeadless, ABoxFallsOntoTheGroundHearsTheCollisionOnceAndSleepsThere)
{
    SampleGameOptions::ScriptedObject ground{"Ground", {}, 0.0f};
    ground.boxColliderSize = Vector3f(20.0f, 1.0f, 20.0f);
    SampleGameOptions::ScriptedObject box{"Box", {"BodyCollisionReporter"}, 5.0f};
    box.boxColliderSize = Vector3f(1.0f, 1.0f, 1.0f);
    box.rigidbodyInterpolation = 0;
    WriteGame({ground, box});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "230"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex enterLine("Box OnCollisionEnter ([A-Za-z]+) at ([0-9.]+) contacts ([0-9]+) normal y (-?[0-9.]+) "
                               "this ([A-Za-z]+)\n");
    std::smatch enter;
    ASSERT_TRUE(std::regex_search(log, enter, enterLine)) << log;
    EXPECT_EQ("Ground", enter[1].str());
    EXPECT_NEAR(std::sqrt(2.0 * 4.0 / 9.81), std::stod(enter[2].str()), 0.03) << log;
    EXPECT_GE(std::stoi(enter[3].str()), 1);
    EXPECT_NEAR(1.0, std::stod(enter[4].str()), 0.01) << log; // the ground pushes the box up
    EXPECT_EQ("Box", enter[5].str());
    EXPECT_EQ(1u, Count(log, "OnCollisionEnter")) << log;
    EXPECT_EQ(0u, Count(log, "OnCollisionExit")) << log;
    const std::regex restLine("Box step 200 y (-?[0-9.]+) sleeping (True|False)\n");
    std::smatch rest;
    ASSERT_TRUE(std::regex_search(log, rest, restLine)) << log;
    EXPECT_NEAR(1.0, std::stod(rest[1].str()), 0.01) << log;
    EXPECT_EQ("True", rest[2].str()) << log;
}
} // namespace

namespace
{
// The sample game's crate falls through its trigger volume onto the ground and bounces on its
// bouncy material (its first flight is the bounciness's, 0.6 of its landing speed), each flight
// shorter than the one before, until it is too slow to bounce and comes to rest flat on the ground
// near where it fell, where its script says how many bounces it counted. Each bounce is told with
// the middle of its contacts, where the dust goes up, and shown on the bounce label; at rest it opens
// the door.
// Two runs with the same frame step tell the same story to the last digit.
TEST_F(SampleGameHeadless, TheCrateFallsThroughTheTriggerBouncesAndComesToRestTheSameWayTwice)
{
    WriteGame({}, true);
    std::vector<std::string> stories;
    for (int run = 0; run < 2; ++run)
    {
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "300"});
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        const std::string& log = result.output;

        std::vector<double> bounces;
        const std::regex bounceLine("Crate bounce ([0-9]+) on Ground at ([0-9.]+) point (-?[0-9.]+) (-?[0-9.]+) "
                                    "(-?[0-9.]+)\n");
        std::vector<Vector3f> points;
        for (std::sregex_iterator it(log.begin(), log.end(), bounceLine), end; it != end; ++it)
        {
            EXPECT_EQ(int(bounces.size()) + 1, std::stoi((*it)[1])) << log;
            bounces.push_back(std::stod((*it)[2]));
            points.emplace_back(std::stof((*it)[3]), std::stof((*it)[4]), std::stof((*it)[5]));
        }
        // Falls 3.25 m to its first touch; 7.98 m/s then, and a bounce only above 2 m/s.
        ASSERT_GE(bounces.size(), 3u) << log;
        EXPECT_NEAR(std::sqrt(2.0 * 3.25 / 9.81), bounces[0], 0.03) << log;
        // The dust goes up from the middle of the contacts: under the crate on the ground's top.
        EXPECT_NEAR(kSampleGameCrateStart.x, points[0].x, 0.02) << log;
        EXPECT_NEAR(kSampleGameCrateStart.z, points[0].z, 0.02) << log;
        for (const Vector3f& point : points)
            EXPECT_NEAR(kSampleGameGroundTop, point.y, 0.02) << log;
        EXPECT_NEAR(2.0 * 0.6 * std::sqrt(2.0 * 3.25 * 9.81) / 9.81, bounces[1] - bounces[0], 0.08) << log;
        // Later flights are shorter still (the landings after the first are no longer flat: the
        // crate tips and spins, so their heights are not the bounciness's alone).
        for (size_t i = 2; i < bounces.size(); ++i)
            EXPECT_LT(bounces[i] - bounces[i - 1], bounces[i - 1] - bounces[i - 2]) << i << "\n" << log;

        // Its bottom meets the trigger's top after a fall of 1 m, and it is out below before it lands.
        const std::regex enterLine("Crate entered Trigger Volume at ([0-9.]+)\n");
        const std::regex exitLine("Crate left Trigger Volume at ([0-9.]+)\n");
        std::smatch enter, exit;
        ASSERT_TRUE(std::regex_search(log, enter, enterLine)) << log;
        ASSERT_TRUE(std::regex_search(log, exit, exitLine)) << log;
        EXPECT_NEAR(std::sqrt(2.0 / 9.81), std::stod(enter[1]), 0.03) << log;
        EXPECT_LT(std::stod(exit[1]), bounces[0]) << log;
        EXPECT_EQ(1u, Count(log, "Crate entered ")) << log;
        EXPECT_EQ(1u, Count(log, "Crate left ")) << log;

        const std::regex restLine("Crate came to rest at (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) after ([0-9]+) bounces\n");
        std::smatch rest;
        ASSERT_TRUE(std::regex_search(log, rest, restLine)) << log;
        EXPECT_EQ(1u, Count(log, "Crate came to rest")) << log;
        EXPECT_NEAR(kSampleGameCrateStart.x, std::stod(rest[1]), 0.4) << log;
        EXPECT_NEAR(kSampleGameGroundTop + kSampleGameCrateSize * 0.5, std::stod(rest[2]), 0.02) << log;
        EXPECT_NEAR(kSampleGameCrateStart.z, std::stod(rest[3]), 0.4) << log;
        EXPECT_EQ(bounces.size(), size_t(std::stoi(rest[4]))) << log;
        // The label shows each count in turn, also headless (its text laid out with nothing drawn).
        std::vector<int> shown;
        const std::regex labelLine("Label shows Bounces: ([0-9]+) at frame [0-9]+\n");
        for (std::sregex_iterator it(log.begin(), log.end(), labelLine), end; it != end; ++it)
            shown.push_back(std::stoi((*it)[1]));
        ASSERT_EQ(bounces.size() + 1, shown.size()) << log;
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(int(i), shown[i]) << log;
        // Once at rest the crate opens the door: its Animator's stored controller takes the trigger,
        // and the door swings about its hinge from shut (held until then) over the transition's
        // second, 50 frames, to stand open.
        std::smatch opens, starts, open;
        ASSERT_TRUE(std::regex_search(log, opens, std::regex("Crate opens the door at frame ([0-9]+)\n"))) << log;
        ASSERT_TRUE(std::regex_search(log, starts, std::regex("Door starts to open at frame ([0-9]+)\n"))) << log;
        ASSERT_TRUE(std::regex_search(log, open, std::regex("Door is open at (-?[0-9.]+) degrees at frame ([0-9]+)\n")))
            << log;
        EXPECT_GT(size_t(starts.position(0)), log.find("Crate came to rest at ")) << "the door moved before";
        EXPECT_EQ(std::stoi(opens[1]) + 1, std::stoi(starts[1])) << log;
        EXPECT_NEAR(std::fabs(kSampleGameDoorSwingDegrees), std::stod(open[1]), 0.02) << log;
        EXPECT_EQ(std::string::npos, log.find("Door starts to close")) << log;
        EXPECT_NEAR(std::stoi(opens[1]) + kSampleGameDoorSeconds / 0.02, std::stoi(open[2]), 2) << log;

        std::string story;
        const std::regex crateLine("Crate [^\n]*\n");
        for (std::sregex_iterator it(log.begin(), log.end(), crateLine), end; it != end; ++it)
            story += it->str();
        stories.push_back(story);
    }
    EXPECT_EQ(stories[0], stories[1]);
}
// The physics frame benchmark's scene, smaller: its boxes fall from three heights onto the ground;
// after 20 frames of 0.02 s those dropped from 1 and 1.5 units are still falling, so at most the
// third dropped from 0.5 units rests, and by 150 frames (the benchmark's check) every box does.
TEST_F(SampleGameHeadless, TheFallingBoxesAllComeToRestAndTheirCounterCountsOnlyThoseAtRest)
{
    const int boxes = 3 * kSampleGameFallingBoxColumns;
    WriteGame({}, false, boxes);
    const struct
    {
        int frames;
        int fewestResting, mostResting;
    } cases[] = {{20, 0, boxes / 3}, {150, boxes, boxes}};
    const std::regex counted("RestCounter: ([0-9]+) of ([0-9]+) bodies rest after ([0-9]+) frames\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frames);
        const ProgramResult result =
            Run({"-frame-step", "0.02", "-quit-after-frames", "400", "-sample-game-report", std::to_string(c.frames)});
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(result.output, match, counted)) << result.output;
        EXPECT_EQ(std::to_string(boxes), match[2].str());
        EXPECT_EQ(std::to_string(c.frames), match[3].str());
        const int resting = std::stoi(match[1].str());
        EXPECT_GE(resting, c.fewestResting);
        EXPECT_LE(resting, c.mostResting);
    }
}
} // namespace

namespace
{
class PhysicsGameHeadless : public SampleGameHeadless
{
protected:
    void WritePhysics(const std::vector<PhysicsGameObject>& objects)
    {
        std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
        std::string error;
        ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), objects, &error)) << error;
    }
    // The ground's top at y = 0, a trigger zone (y 2.5 to 3.5) that a ball dropped from 6 falls
    // through onto the ground, a probe above both that casts its rays at step 120, and a box on the
    // side that its script drives.
    std::vector<PhysicsGameObject> Scene()
    {
        PhysicsGameObject ground{"Ground", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f)};
        PhysicsGameObject zone{"Zone", Vector3f(0.0f, 3.0f, 0.0f), Vector3f(4.0f, 1.0f, 4.0f)};
        zone.isTrigger = true;
        zone.classNames = {"TriggerStayReporter"};
        PhysicsGameObject ball{"Ball", Vector3f(0.0f, 6.0f, 0.0f)};
        ball.sphereRadius = 0.5f;
        ball.rigidbody = true;
        ball.classNames = {"RestReporter"};
        PhysicsGameObject probe{"Probe", Vector3f(0.0f, 10.0f, 0.0f)};
        probe.classNames = {"RayProbe"};
        PhysicsGameObject sled{"Sled", Vector3f(6.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
        sled.rigidbody = true;
        sled.useGravity = false;
        sled.classNames = {"BodyDriver"};
        return {ground, zone, ball, probe, sled};
    }
};

// A ball falls through a trigger zone whose script handles "OnTriggerStay": the zone hears one
// enter, a stay in that step and every step until the one before its one exit, and none after.
TEST_F(PhysicsGameHeadless, ABallFallingThroughATriggerIsHeardStayingEveryStepItIsInside)
{
    WritePhysics(Scene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "210"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Zone OnTriggerEnter Ball\n")) << log;
    EXPECT_EQ(1u, Count(log, "Zone OnTriggerExit Ball\n")) << log;
    const std::regex summary("Zone enter (-?[0-9]+) exit (-?[0-9]+) stays ([0-9]+) first (-?[0-9]+) last (-?[0-9]+)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, summary)) << log;
    const int enter = std::stoi(match[1]), exit = std::stoi(match[2]), stays = std::stoi(match[3]),
              first = std::stoi(match[4]), last = std::stoi(match[5]);
    // The bottom reaches the zone's top after a fall of 2 m, the top leaves its bottom after 4 m.
    EXPECT_NEAR(std::sqrt(2.0 * 2.0 / 9.81) / 0.02, enter, 2.0) << log;
    EXPECT_NEAR(std::sqrt(2.0 * 4.0 / 9.81) / 0.02, exit, 2.0) << log;
    EXPECT_EQ(enter, first) << log;
    EXPECT_EQ(exit - 1, last) << log;
    EXPECT_EQ(last - first + 1, stays) << log;
    // The sphere rests on the ground at its radius, asleep.
    const std::regex rest("Ball step 200 y (-?[0-9.]+) sleeping (True|False)\n");
    ASSERT_TRUE(std::regex_search(log, match, rest)) << log;
    EXPECT_NEAR(0.5, std::stod(match[1]), 0.01) << log;
    EXPECT_EQ("True", match[2].str()) << log;
}

// Rays from the probe: the nearest hit is the trigger zone (queries hit triggers by default),
// ignoring triggers the resting ball's top with its body, a short ray nothing, and the all-hits
// form zone, ball and ground in that order.
TEST_F(PhysicsGameHeadless, AScriptsRaysMeetTheTriggerTheBallAndTheGround)
{
    WritePhysics(Scene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "130"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "RayProbe nearest Zone at 6.500 normal y 1.00 body none\n")) << log;
    const std::regex solid("RayProbe solid Ball at ([0-9.]+) normal y ([0-9.]+) body Ball\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, solid)) << log;
    EXPECT_NEAR(9.0, std::stod(match[1]), 0.01) << log;
    EXPECT_NEAR(1.0, std::stod(match[2]), 0.01) << log;
    EXPECT_EQ(1u, Count(log, "RayProbe short False\n")) << log;
    EXPECT_EQ(1u, Count(log, "RayProbe all Zone Ball Ground\n")) << log;
}

// A script drives a body of mass 2 without gravity: a velocity change of 2 moves it at 2, an
// impulse of 1 at 0.5; made kinematic, an impulse moves it not at all; dynamic again with gravity,
// it falls by the semi-implicit closed form over 10 steps.
TEST_F(PhysicsGameHeadless, AScriptsForcesVelocityKinematicAndGravityCallsMoveTheBody)
{
    WritePhysics(Scene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "30"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Sled step 2 velocity 2.00 0.00 x 6.040 y 5.000 kinematic False gravity False\n")) << log;
    EXPECT_EQ(1u, Count(log, "Sled step 3 velocity 0.50 0.00 x 6.050 y 5.000 kinematic False gravity False\n")) << log;
    EXPECT_EQ(1u, Count(log, "Sled step 10 velocity 0.00 0.00 x 6.050 y 5.000 kinematic True gravity False\n")) << log;
    const double fallen = 9.81 * 0.02 * 0.02 * 10 * 11 / 2.0;
    const std::regex falling(
        "Sled step 20 velocity 0.00 (-?[0-9.]+) x 6.050 y (-?[0-9.]+) kinematic False gravity True\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, falling)) << log;
    EXPECT_NEAR(-9.81 * 0.02 * 10, std::stod(match[1]), 0.01) << log;
    EXPECT_NEAR(5.0 - fallen, std::stod(match[2]), 0.002) << log;
}
} // namespace

namespace
{
// A ground slab, a wall (x 4.5 to 5.5), a trigger zone past it, a probe asking the shape queries
// and a body of 2 kg away from them that its script pushes and moves.
std::vector<PhysicsGameObject> QueryScene()
{
    PhysicsGameObject ground{"Ground", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f)};
    PhysicsGameObject wall{"Wall", Vector3f(5.0f, 2.0f, 0.0f), Vector3f(1.0f, 4.0f, 4.0f)};
    PhysicsGameObject zone{"Zone", Vector3f(8.0f, 2.0f, 0.0f), Vector3f(2.0f, 4.0f, 4.0f)};
    zone.isTrigger = true;
    PhysicsGameObject probe{"Probe", Vector3f(0.0f, 10.0f, 0.0f)};
    probe.classNames = {"QueryProbe"};
    PhysicsGameObject pushed{"Pushed", Vector3f(0.0f, 5.0f, -8.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    pushed.rigidbody = true;
    pushed.useGravity = false;
    pushed.classNames = {"PushProbe"};
    return {ground, wall, zone, probe, pushed};
}

// The distances a query line gives, by collider name, in order.
std::vector<std::pair<std::string, double>> Distances(const std::string& line)
{
    std::vector<std::pair<std::string, double>> found;
    const std::regex each(" ([A-Z][a-z]+) ([0-9.]+)");
    for (std::sregex_iterator it(line.begin(), line.end(), each), end; it != end; ++it)
        found.emplace_back((*it)[1].str(), std::stod((*it)[2].str()));
    return found;
}

std::string LineStarting(const std::string& log, const std::string& start)
{
    const size_t at = log.find(start);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

// The log's line that starts so names these colliders at these distances (±0.02), in order.
using Hits = std::vector<std::pair<std::string, double>>;
void ExpectHits(const std::string& log, const std::string& start, const Hits& expected)
{
    const Hits found = Distances(LineStarting(log, start).substr(start.size()));
    ASSERT_EQ(found.size(), expected.size()) << start << "\n" << log;
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ(found[i].first, expected[i].first) << start;
        EXPECT_NEAR(found[i].second, expected[i].second, 0.02) << start;
    }
}

// A script's shape casts meet the wall at the distances the geometry gives (a capsule standing in
// the ground meets it at 0 in the all-hits form and passes it by in the single one), the array
// forms stop at their arrays' ends, overlaps name what they touch, and an array of the wrong kind
// is refused while the game goes on.
TEST_F(PhysicsGameHeadless, AScriptsShapeCastsAndOverlapsFindTheWallTheZoneAndTheGround)
{
    WritePhysics(QueryScene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "12"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    auto expectHits = [&](const std::string& start, const Hits& expected) { ExpectHits(log, start, expected); };
    expectHits("QueryProbe sphere True", {{"Wall", 4.0}});
    EXPECT_EQ(1u, Count(log, " point x 4.50\n")) << log;
    expectHits("QueryProbe capsule all", {{"Ground", 0.0}, {"Wall", 4.0}, {"Zone", 6.5}});
    EXPECT_EQ(1u, Count(log, " first point 0.0 0.0\n")) << log;
    expectHits("QueryProbe capsule True", {{"Wall", 4.0}});
    expectHits("QueryProbe box True", {{"Wall", 4.0}});
    expectHits("QueryProbe box into 1:1", {{"Wall", 4.0}});
    expectHits("QueryProbe ray into 2:2", {{"Wall", 5.5}, {"Zone", 8.0}});
    EXPECT_EQ(1u, Count(log, "QueryProbe sphere into none: 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe around corner: Wall Zone\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe around corner, no triggers: Wall\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe around corner into 1: 1\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe under the wall: Ground Wall\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe along: Wall Zone\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe checks True False True False True False\n")) << log;
    EXPECT_EQ(1u, Count(log, "ArgumentException: results must be a Collider[] array")) << log;
    // The push probe runs on past the refusal.
    EXPECT_EQ(1u, Count(log, "PushProbe rotation w")) << log;
}

// A script pushes a body of 2 kg off its centre (an impulse of 1 along z at 1 m along x: 0.5 m/s
// and -3 rad/s about y through the unit box's inertia of 1/3, its point 1 m along z moving at
// -3 along x), explodes beneath it (2.5 m from its bounds over a radius of 10: three quarters of
// an impulse of 10 upwards), not at all beyond the radius, then moves it kinematically over one
// step, and a rotation not of unit length is refused with its error.
TEST_F(PhysicsGameHeadless, AScriptsPushesExplosionsAndMovesReachTheBody)
{
    WritePhysics(QueryScene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "12"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "PushProbe pushed vz 0.50 wy -3.00 point vx -3.00 relative vx -3.00\n")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe exploded vy 3.75\n")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe beyond the radius vy 0.00\n")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe moving from x 0.000\n")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe moved to x 1.000\n")) << log;
    EXPECT_EQ(1u, Count(log, "Rotation quaternions must be unit length.")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe rotation w 1.00\n")) << log;
}

// A script sweeps its body, a unit box at height 1.5, along +x: the wall's face at 4.5 is 4 away,
// the trigger zone's at 7 is 6.5 away; a sweep of 3 arrives nowhere, a zero direction sweeps
// nothing.
TEST_F(PhysicsGameHeadless, AScriptsBodySweepMeetsTheWallAndTheZone)
{
    std::vector<PhysicsGameObject> scene = QueryScene();
    scene.resize(3); // the ground, the wall and the zone
    PhysicsGameObject cart{"Cart", Vector3f(0.0f, 1.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    cart.rigidbody = true;
    cart.useGravity = false;
    cart.classNames = {"SweepProbe"};
    scene.push_back(cart);
    WritePhysics(scene);
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "8"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    auto expectHits = [&](const std::string& start, const Hits& expected) { ExpectHits(log, start, expected); };
    expectHits("SweepProbe nearest True", {{"Wall", 4.0}});
    EXPECT_EQ(1u, Count(log, " point x 4.50\n")) << log;
    expectHits("SweepProbe all", {{"Wall", 4.0}, {"Zone", 6.5}});
    expectHits("SweepProbe all, no triggers", {{"Wall", 4.0}});
    EXPECT_EQ(1u, Count(log, "SweepProbe short False still False none\n")) << log;
}
} // namespace

namespace
{
// A box hangs from the world by a fixed joint that breaks above 30 N; its script pulls it down hard
// at step 10: it hears "OnJointBreak" once in that step, the joint is gone and the box falls. A
// small box on a hinge about z, 1 m from its anchor, falls to its limit 30 degrees down.
TEST_F(PhysicsGameHeadless, AJointHoldsItsBodyBreaksWhenPulledHardAndAHingeStopsAtItsLimit)
{
    PhysicsGameObject hung{"Hung", Vector3f(0.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    hung.rigidbody = true;
    hung.classNames = {"JointProbe"};
    PhysicsGameObject door{"Door", Vector3f(3.0f, 5.0f, 0.0f), Vector3f(0.2f, 0.2f, 0.2f)};
    door.rigidbody = true;
    door.classNames = {"HingeProbe"};
    PhysicsGameJoint holding{"Hung"};
    holding.breakForce = 30.0f;
    PhysicsGameJoint hinge{"Door", "HingeJoint"};
    hinge.anchor = Vector3f(-1.0f, 0.0f, 0.0f);
    hinge.axis = Vector3f(0.0f, 0.0f, 1.0f);
    hinge.useLimits = true;
    hinge.min = -30.0f;
    hinge.max = 0.0f;
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsJointGame(m_Folder.PathOf("Game_Data"), {hung, door}, {holding, hinge}, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "110"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex held("Hung joint force ([0-9.]+) breaks above 30 connected none\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, held)) << log;
    EXPECT_NEAR(9.81, std::stod(match[1]), 1.0) << log;
    EXPECT_EQ(1u, Count(log, "Hung OnJointBreak")) << log;
    EXPECT_EQ(1u, Count(log, "Hung OnJointBreak at step 10 force above 30 True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Hung step 20 joint gone True fell True\n")) << log;
    const std::regex swung("Door hinge angle (-?[0-9.]+) y ([0-9.]+) limits -30 0 use True\n");
    ASSERT_TRUE(std::regex_search(log, match, swung)) << log;
    EXPECT_NEAR(-30.0, std::stod(match[1]), 2.0) << log;
    EXPECT_NEAR(4.5, std::stod(match[2]), 0.05) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}

// A box hangs by a spring joint (spring 100, damper 10) from the world at its centre: it rests
// 9.81 / 100 below. A box on a character joint spun about x stops within its twist range (the body
// turns against the twist: -70 to 20 degrees). A script makes a configurable joint a slider on a
// soft limit of 0.5 along y (spring 50): the box rests 0.5 + 9.81 / 50 below its start.
TEST_F(PhysicsGameHeadless, SpringCharacterAndConfigurableJointsHoldTheirBodiesAsTheirLimitsAllow)
{
    PhysicsGameObject hung{"Hung", Vector3f(-4.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    PhysicsGameObject limb{"Limb", Vector3f(0.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    PhysicsGameObject slider{"Slider", Vector3f(4.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    for (PhysicsGameObject* object : {&hung, &limb, &slider})
    {
        object->rigidbody = true;
        object->classNames = {"SoftJointProbe"};
    }
    PhysicsGameJoint spring{"Hung", "SpringJoint"};
    spring.spring = 100.0f;
    spring.damper = 10.0f;
    PhysicsGameJoint character{"Limb", "CharacterJoint"};
    PhysicsGameJoint configurable{"Slider", "ConfigurableJoint"};
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsJointGame(m_Folder.PathOf("Game_Data"), {hung, limb, slider},
                                      {spring, character, configurable}, &error))
        << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "160"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Hung spring 100.0 damper 10.0 tolerance above 0 True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Limb twist -20 70 swing 40 40\n")) << log;
    EXPECT_EQ(1u, Count(log, "Slider slider Limited limit 0.50 spring 50 smallest 0.001\n")) << log;
    const auto rest = [&](const std::string& name, double& y, double& turn)
    {
        const std::regex line(name + " rests at y ([0-9.]+) turned x (-?[0-9.]+)\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, line)) << log;
        y = std::stod(match[1]);
        turn = std::stod(match[2]);
    };
    double y = 0.0, turn = 0.0;
    rest("Hung", y, turn);
    EXPECT_NEAR(y, 5.0 - 9.81 / 100.0, 0.02) << log;
    rest("Slider", y, turn);
    EXPECT_NEAR(y, 5.0 - 0.5 - 9.81 / 50.0, 0.02) << log;
    rest("Limb", y, turn);
    EXPECT_NEAR(y, 5.0, 0.02) << log;
    EXPECT_GE(turn, -72.0) << log;
    EXPECT_LE(turn, 22.0) << log;
    EXPECT_GT(std::fabs(turn), 15.0) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}

// A configurable joint's drives move its body by one rule: the target is where the world's frame
// goes against the body's, so a target velocity of +1.5 along x moves the body along -x at 1.5, as
// a target position of +0.5 puts it 0.5 along -x.
TEST_F(PhysicsGameHeadless, AConfigurableJointsTargetVelocityAndPositionMoveItsBodyTheSameWay)
{
    PhysicsGameObject driven, placed;
    driven.name = "Driven";
    driven.position = Vector3f(-3.0f, 5.0f, 0.0f);
    placed.name = "Placed";
    placed.position = Vector3f(3.0f, 5.0f, 0.0f);
    for (PhysicsGameObject* object : {&driven, &placed})
    {
        object->boxSize = Vector3f(1.0f, 1.0f, 1.0f);
        object->rigidbody = true;
        object->useGravity = false;
        object->classNames = {"DriveProbe"};
    }
    std::vector<PhysicsGameJoint> joints(2);
    joints[0].object = "Driven";
    joints[1].object = "Placed";
    for (PhysicsGameJoint& joint : joints)
        joint.kind = "ConfigurableJoint";
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsJointGame(m_Folder.PathOf("Game_Data"), {driven, placed}, joints, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "60"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const auto at = [&](const std::string& name, double& x, double& v)
    {
        const std::regex line(name + " at x (-?[0-9.]+) moving (-?[0-9.]+)\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, line)) << log;
        x = std::stod(match[1]);
        v = std::stod(match[2]);
    };
    double x = 0.0, v = 0.0;
    at("Driven", x, v);
    EXPECT_NEAR(v, -1.5, 0.05) << log;
    EXPECT_LT(x, -4.0) << log;
    at("Placed", x, v);
    EXPECT_NEAR(x, 2.5, 0.05) << log;
    EXPECT_NEAR(v, 0.0, 0.1) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
class MeshColliderGameHeadless : public SampleGameHeadless
{
};

// A ball dropped onto a 10 x 10 mesh floor (the sample quad laid flat) lands on it and rests at its
// radius, asleep; a script's ray down at (2, 10, -3) meets the floor's second triangle (0, 2, 3) at
// 0.3 p0 + 0.2 p2 + 0.5 p3, 10 below.
TEST_F(MeshColliderGameHeadless, ABallLandsOnAMeshColliderAndAScriptsRayNamesTheTriangleItHits)
{
    PhysicsGameObject ground{"Ground"};
    ground.flatQuadMeshScale = 10.0F;
    PhysicsGameObject ball{"Ball", Vector3f(-2.0F, 4.0F, 2.0F)};
    ball.sphereRadius = 0.5F;
    ball.rigidbody = true;
    ball.classNames = {"RestReporter"};
    PhysicsGameObject probe{"Probe", Vector3f(2.0F, 10.0F, -3.0F)};
    probe.classNames = {"MeshRayProbe"};
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), {ground, ball, probe}, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "210"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "MeshRayProbe Ground triangle 1 barycentric 0.20 0.50 at 10.000\n")) << log;
    const std::regex rest("Ball step 200 y (-?[0-9.]+) sleeping (True|False)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, rest)) << log;
    EXPECT_NEAR(0.5, std::stod(match[1]), 0.01) << log;
    EXPECT_EQ("True", match[2].str()) << log;
    EXPECT_EQ(0u, Count(log, "MeshCollider")) << log;
}
} // namespace

namespace
{
class CharacterControllerGameHeadless : public SampleGameHeadless
{
};

// A script walks a character controller (radius 0.5, height 2) on a ground whose top is at 0: into
// a wall whose face is at x = 3, where it stops short by its radius and skin (2.42) with its sides
// and below touched, then back over a step 0.2 high whose face is at x = -2, onto which it climbs.
TEST_F(CharacterControllerGameHeadless, AScriptWalksAControllerIntoAWallAndUpAStep)
{
    PhysicsGameObject ground{"Ground", Vector3f(0.0F, -0.5F, 0.0F), Vector3f(40.0F, 1.0F, 40.0F)};
    PhysicsGameObject wall{"Wall", Vector3f(3.5F, 2.0F, 0.0F), Vector3f(1.0F, 4.0F, 4.0F)};
    PhysicsGameObject step{"Step", Vector3f(-3.0F, 0.1F, 0.0F), Vector3f(2.0F, 0.2F, 4.0F)};
    PhysicsGameObject walker{"Walker", Vector3f(0.0F, 1.1F, 0.0F)};
    walker.characterController = true;
    walker.classNames = {"ControllerWalker"};
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), {ground, wall, step, walker}, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "110"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "ControllerWalker frame 40 x 2.42 y 1.08 flags 5 grounded True\n")) << log;
    EXPECT_EQ(1u, Count(log, "ControllerWalker frame 100 x -3.58 y 1.28 flags 4 grounded True\n")) << log;
    EXPECT_EQ(1u, Count(log, "ControllerWalker touched Ground normal 0.0 1.0 by Walker\n")) << log;
    EXPECT_EQ(1u, Count(log, "ControllerWalker touched Wall normal -1.0 0.0 by Walker\n")) << log;
    EXPECT_EQ(1u, Count(log, "ControllerWalker touched Step ")) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// A script reads its mesh collider's mesh and settings, sets some (a negative skin width is kept
// positive), clears its mesh and gives it back.
TEST_F(MeshColliderGameHeadless, AScriptReadsAndSetsItsMeshCollidersProperties)
{
    PhysicsGameObject ground{"Ground"};
    ground.flatQuadMeshScale = 10.0F;
    ground.classNames = {"MeshColliderReader"};
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), {ground}, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "5"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "MeshColliderReader Quad convex False inflate False skin 0.010\n")) << log;
    EXPECT_EQ(1u, Count(log, "MeshColliderReader now inflate True skin True\n")) << log;
    EXPECT_EQ(1u, Count(log, "MeshColliderReader cleared True\n")) << log;
    EXPECT_EQ(1u, Count(log, "MeshColliderReader back Quad\n")) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace
