// The sample game's 2D physics without a window: 2D rays and casts, continuous bodies, joints,
// bodies and colliders driven by scripts, and outline colliders built by a script.
#include "Tests/SampleGameHeadless.h"

namespace
{
// A script asks the 2D world of a game's scene: rays hit the colliders in their way, nearest first,
// with the point, normal, distance and fraction of each; a ray into the empty side is false and
// names no collider; a 3D ray from the camera's side picks the collider where it crosses its
// depth; overlaps find the colliders under a point and in a circle; shapes swept along stop where
// they first touch.
TEST_F(SampleGameHeadless, AScriptRaycastsThe2DWorldAndGetsItsHits)
{
    Physics2DGameOptions options;
    Physics2DGameOptions::Object ground{"Ground", Vector3f(0.0f, 0.0f, 0.0f)};
    ground.boxWidth = 10.0f;
    ground.boxHeight = 1.0f;
    Physics2DGameOptions::Object post{"Post", Vector3f(7.0f, 0.0f, 0.0f)};
    post.boxWidth = post.boxHeight = 1.0f;
    Physics2DGameOptions::Object caster{"Caster", Vector3f(0.0f, 5.0f, 0.0f)};
    caster.scriptClasses = {"Raycaster2D"};
    options.objects = {ground, post, caster};
    std::string error;
    ASSERT_TRUE(WritePhysics2DGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "5"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Raycaster2D down Ground point 0.000 0.500 normal 0.000 1.000 distance 4.500 "
                             "fraction 0.450\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D across 2 Ground 3.000 Post 14.500\n")) << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D up hit False collider null True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D picked Ground distance 10.000\n")) << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D under Post around 2\n")) << log;
    // A circle swept down stops with its centre its radius above the ground's top (within the
    // skins), touching it there.
    EXPECT_EQ(1u, Count(log, "Raycaster2D circle cast Ground centroid y 1.0 point y 0.50 normal y 1.00\n")) << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D box cast 2 first Ground\n")) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// Two small balls fall side by side at the solver's top speed (2 m a step) onto a thin ground slab:
// the one whose body is continuous hears the ground and rests on it, the discrete one jumps through
// it and falls on unheard.
TEST_F(SampleGameHeadless, AFastContinuousBallStopsOnAThinGroundThatADiscreteOneFallsThrough)
{
    Physics2DGameOptions options;
    Physics2DGameOptions::Object ground{"Ground", Vector3f(0.0f, 0.0f, 0.0f)};
    ground.boxWidth = 20.0f;
    ground.boxHeight = 0.1f;
    Physics2DGameOptions::Object bullet{"Continuous", Vector3f(-2.0f, 30.0f, 0.0f), 0, 100.0f, 1};
    bullet.circleRadius = 0.1f;
    bullet.scriptClasses = {"FallReporter2D"};
    Physics2DGameOptions::Object discrete = bullet;
    discrete.name = "Discrete";
    discrete.position.x = 2.0f;
    discrete.collisionDetection = 0;
    options.objects = {ground, bullet, discrete};
    std::string error;
    ASSERT_TRUE(WritePhysics2DGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "55"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "FallReporter2D Continuous enter Ground\n")) << log;
    EXPECT_EQ(0u, Count(log, "FallReporter2D Discrete enter")) << log;
    const std::regex frameLine("FallReporter2D (Continuous|Discrete) frame 50 y (-?[0-9.]+)\n");
    std::map<std::string, double> heights;
    for (std::sregex_iterator it(log.begin(), log.end(), frameLine), end; it != end; ++it)
        heights[(*it)[1]] = std::stod((*it)[2]);
    ASSERT_EQ(2u, heights.size()) << log;
    // Resting on the slab's top (0.05) by its radius, within the solver's skin and slop.
    EXPECT_NEAR(0.15, heights["Continuous"], 0.02) << log;
    EXPECT_LT(heights["Discrete"], -10.0) << log;
}
} // namespace

namespace
{
// A bob on a distance joint to a ground point swings down keeping its distance; a wheel on a hinge
// with a motor stays on its pivot and turns at the motor's speed.
TEST_F(SampleGameHeadless, ADistanceJointKeepsItsBobOnItsCircleAndAHingeMotorTurnsItsWheel)
{
    Physics2DGameOptions options;
    Physics2DGameOptions::Object bob{"Bob", Vector3f(3.0f, 5.0f, 0.0f), 0};
    bob.circleRadius = 0.25f;
    bob.jointType = 1;
    bob.connectedAnchor = Vector2f(0.0f, 5.0f);
    bob.scriptClasses = {"JointReporter2D"};
    Physics2DGameOptions::Object wheel{"Wheel", Vector3f(-3.0f, 5.0f, 0.0f), 0, 0.0f};
    wheel.circleRadius = 0.5f;
    wheel.jointType = 2;
    wheel.hingeMotorSpeed = 45.0f;
    wheel.scriptClasses = {"JointReporter2D"};
    options.objects = {bob, wheel};
    std::string error;
    ASSERT_TRUE(WritePhysics2DGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "55"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex line("JointReporter2D (Bob|Wheel) x (-?[0-9.]+) y (-?[0-9.]+) angle (-?[0-9.]+)\n");
    std::map<std::string, std::array<double, 3>> seen;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        seen[(*it)[1]] = {std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
    ASSERT_EQ(2u, seen.size()) << log;
    const auto& b = seen["Bob"];
    EXPECT_NEAR(3.0, std::hypot(b[0], b[1] - 5.0), 0.02) << log;
    EXPECT_LT(b[1], 3.0) << log; // well on its way down
    const auto& w = seen["Wheel"];
    EXPECT_NEAR(-3.0, w[0], 1e-3) << log;
    EXPECT_NEAR(5.0, w[1], 1e-3) << log;
    // About 49 steps of 0.02 s at 45 degrees per second: the motor turns the ground relative to the
    // wheel (its own body is the joint's first), so the wheel turns clockwise.
    EXPECT_NEAR(-45.0 * 0.98, w[2], 2.0) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// A script casts its own collider and body through the 2D world and asks the NonAlloc queries:
// the collider's shape swept right meets the post (its sibling-free body's ground ignored), the
// body swept down stops on the ground, a ray from the collider's offset point passes its own box,
// and the NonAlloc forms fill only what their arrays hold.
TEST_F(SampleGameHeadless, AScriptCastsItsColliderAndBodyAndFillsItsOwnArrays)
{
    Physics2DGameOptions options;
    Physics2DGameOptions::Object ground{"Ground", Vector3f(0.0f, 0.0f, 0.0f)};
    ground.boxWidth = 10.0f;
    ground.boxHeight = 1.0f;
    Physics2DGameOptions::Object post{"Post", Vector3f(7.0f, 0.0f, 0.0f)};
    post.boxWidth = post.boxHeight = 1.0f;
    Physics2DGameOptions::Object caster{"Caster", Vector3f(0.0f, 3.0f, 0.0f), 1}; // kinematic: it stays
    caster.boxWidth = caster.boxHeight = 1.0f;
    caster.scriptClasses = {"ColliderCaster2D"};
    Physics2DGameOptions::Object wall{"Wall", Vector3f(7.0f, 3.0f, 0.0f)};
    wall.boxWidth = wall.boxHeight = 1.0f;
    options.objects = {ground, post, caster, wall};
    std::string error;
    ASSERT_TRUE(WritePhysics2DGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "5"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    // Swept right the box meets the wall 6 on; down, it stops on the ground's top, 2 below its
    // bottom (each within the solver's slop); the ray from its centre passes its own box.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("ColliderCaster2D collider cast 1 Wall ([0-9.]+)\n"))) << log;
    EXPECT_NEAR(6.0, std::stod(match[1]), 0.01) << log;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("ColliderCaster2D body cast 1 Ground ([0-9.]+)\n"))) << log;
    EXPECT_NEAR(2.0, std::stod(match[1]), 0.01) << log;
    EXPECT_EQ(1u, Count(log, "ColliderCaster2D collider ray 1 Wall 6.500\n")) << log;
    EXPECT_EQ(1u, Count(log, "ColliderCaster2D ray into one 1 Ground 3.000 into none 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "ColliderCaster2D overlap into three 1 Post True Caster\n")) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// Scripts drive the game's 2D joints through their scripting interface, and each joint moves its
// body as it should: the hinge a script gave a break force of 0 breaks in the first step (its
// script hears "OnJointBreak2D" once, the hinge is gone and the body falls free); the rope lets its
// body fall until taut; the slider's motor lifts its box at its speed; the wheel's motor turns the
// tyre at its speed on the car; the target joint pulls its box to the moved target; and a fixed
// joint a script added holds its box against gravity.
TEST_F(SampleGameHeadless, ScriptsDrive2DJointsThatBreakHangSlideTurnPullAndHold)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DJointsGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "55"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "JointDriver2D Breaker heard break of HingeJoint2D force 0.000\n")) << log;
    EXPECT_EQ(1u, Count(log, "JointDriver2D Welded added True\n")) << log;
    const std::regex line("JointDriver2D (\\w+) x (-?[0-9.]+) y (-?[0-9.]+)([^\n]*)\n");
    std::map<std::string, std::pair<std::array<double, 2>, std::string>> seen;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        seen[(*it)[1]] = {{std::stod((*it)[2]), std::stod((*it)[3])}, (*it)[4]};
    ASSERT_EQ(6u, seen.size()) << log;
    // 51 fixed steps of 0.02 s have run by the 50th frame; the hinge held through the first.
    const double h = 0.02;
    const auto& breaker = seen["Breaker"];
    EXPECT_EQ(" hinge gone", breaker.second) << log;
    EXPECT_NEAR(5.0 - 9.81 * h * h * 50 * 51 / 2.0, breaker.first[1], 0.01) << log;
    const auto& rope = seen["Rope"];
    EXPECT_EQ(" rope True distance 3.000", rope.second) << log;
    EXPECT_NEAR(2.0, rope.first[1], 0.02) << log; // fell the slack of 2, then hung
    const auto& slider = seen["Slider"];
    EXPECT_NEAR(0.0, slider.first[0], 1e-3) << log;
    EXPECT_NEAR(3.0 + 51 * h, slider.first[1], 0.02) << log;
    EXPECT_EQ(" angle 90.000 speed -1.000", slider.second) << log;
    const auto& car = seen["Car"];
    EXPECT_EQ(" wheel Tyre speed 90.000", car.second.substr(0, std::string(" wheel Tyre speed 90.000").size())) << log;
    const auto& target = seen["Target"];
    EXPECT_NEAR(8.0, target.first[0], 0.02) << log;
    EXPECT_NEAR(3.0, target.first[1], 0.02) << log;
    const auto& welded = seen["Welded"];
    EXPECT_NEAR(9.0, welded.first[0], 0.01) << log;
    EXPECT_NEAR(3.0, welded.first[1], 0.01) << log;
    EXPECT_EQ(" weld reference 0.000", welded.second) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// Scripts move 2D bodies by their transforms. The crate rests asleep on the static shelf until the
// shelf's script drops the shelf 5 below: the crate is woken, both hear the pair's exit, and the
// crate falls onto the shelf at its new place (a second enter) and rests there. The pillar, its x
// frozen, moved 2 to the right as it starts, falls at the new x instead of being pulled back.
TEST_F(SampleGameHeadless, BodiesMovedByScriptsTakeTheirContactsAndFrozenAxesAlong)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DTeleportGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "135"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const size_t moved = log.find("Teleporter2D Shelf moved\n");
    ASSERT_NE(std::string::npos, moved) << log;
    // One touch before the move, its end after it, then the touch at the new place.
    EXPECT_EQ(2u, Count(log, "Teleporter2D Crate enter Shelf\n")) << log;
    EXPECT_EQ(2u, Count(log, "Teleporter2D Shelf enter Crate\n")) << log;
    EXPECT_LT(log.find("Teleporter2D Crate enter Shelf\n"), moved) << log;
    const size_t exit = log.find("Teleporter2D Crate exit Shelf\n");
    ASSERT_NE(std::string::npos, exit) << log;
    EXPECT_GT(exit, moved) << log;
    EXPECT_EQ(1u, Count(log, "Teleporter2D Crate exit Shelf\n")) << log;
    EXPECT_EQ(1u, Count(log, "Teleporter2D Shelf exit Crate\n")) << log;
    const std::regex line("Teleporter2D (\\w+) at x (-?[0-9.]+) y (-?[0-9.]+)\n");
    std::map<std::string, std::array<double, 2>> at;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        at[(*it)[1]] = {std::stod((*it)[2]), std::stod((*it)[3])};
    ASSERT_EQ(3u, at.size()) << log;
    EXPECT_NEAR(-5.0, at["Shelf"][1], 1e-6) << log;
    EXPECT_NEAR(0.0, at["Crate"][0], 0.01) << log;
    EXPECT_NEAR(-4.0, at["Crate"][1], 0.02) << log; // on the shelf's top at -4.5
    EXPECT_NEAR(8.0, at["Pillar"][0], 1e-3) << log;
    EXPECT_LT(at["Pillar"][1], 0.0) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// Scripts drive 2D bodies and colliders through their properties: the world's gravity set by a
// script pulls "Faller" by (0, -5); "Pusher", without gravity, keeps the velocity it was given
// with its rotation frozen and its inertia 0; the kinematic "Lifter" follows its MovePosition
// calls at 1 per second; the widened ground holds "Rester", whose body and collider both say they
// touch it and whose collider takes a material the script made.
TEST_F(SampleGameHeadless, ScriptsDrive2DBodiesAndCollidersThroughTheirProperties)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DBodyScriptGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "35"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "BodyScript2D Faller gravity -5.000 sleep 0.500\n")) << log;
    EXPECT_EQ(1u, Count(log, "BodyScript2D Pusher constraints FreezeRotation fixedAngle True mass 2.500 inertia 0.000 "
                             "angular 0.000\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "BodyScript2D Ground type Static width 40.000 shapes 1 trigger False\n")) << log;
    // A material made by the script: its bounciness, and the default friction 0.4.
    EXPECT_EQ(1u, Count(log, "BodyScript2D Rester material Bouncy bounciness 0.250 friction 0.400\n")) << log;
    const std::regex line("BodyScript2D (\\w+) x (-?[0-9.]+) y (-?[0-9.]+) vx (-?[0-9.]+) vy (-?[0-9.]+)([^\n]*)\n");
    std::map<std::string, std::pair<std::array<double, 4>, std::string>> seen;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        seen[(*it)[1]] = {{std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5])},
                          (*it)[6]};
    ASSERT_EQ(5u, seen.size()) << log;
    const double h = 0.02;
    const auto& pusher = seen["Pusher"].first;
    EXPECT_NEAR(2.0, pusher[2], 1e-3) << log;
    EXPECT_NEAR(10.0, pusher[1], 1e-3) << log;
    // The steps run so far, from the pusher's way at 2 per second.
    const double steps = std::round((pusher[0] - 5.0) / (2.0 * h));
    EXPECT_GE(steps, 29.0) << log;
    EXPECT_NEAR(5.0 + 2.0 * h * steps, pusher[0], 1e-3) << log;
    const auto& faller = seen["Faller"].first;
    EXPECT_NEAR(10.0 - 5.0 * h * h * steps * (steps + 1.0) / 2.0, faller[1], 0.01) << log;
    EXPECT_NEAR(-5.0 * h * steps, faller[3], 0.01) << log;
    const auto& lifter = seen["Lifter"];
    EXPECT_NEAR(h * steps, lifter.first[1], 0.03) << log; // a move ends with the step it was made for
    EXPECT_EQ(" relative -4.000 type Kinematic", lifter.second) << log;
    const auto& rester = seen["Rester"];
    EXPECT_NEAR(0.5, rester.first[1], 0.02) << log;
    EXPECT_EQ(" touching True True True layers True attached True", rester.second) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// A script builds a polygon ground with a hole, gives a ball a bouncy material and a box a
// frictionless one and a constant force, and casts a ray down onto the ball every fixed step: over
// 300 steps the ray's distance follows the ball, the box moves as a constant force moves it, the
// ball's first bounce reaches 0.64 of its drop, and the hole is a hole.
TEST_F(SampleGameHeadless, AScriptBuildsAPolygonGroundWithAHoleAndItsBallBouncesAndItsBoxIsPushed)
{
    Physics2DGameOptions options;
    Physics2DGameOptions::Object ground{"Ground", Vector3f(0.0f, 0.0f, 0.0f)};
    Physics2DGameOptions::Object ball{"Ball", Vector3f(-5.0f, 5.0f, 0.0f), 0};
    ball.circleRadius = 0.5f;
    Physics2DGameOptions::Object box{"Box", Vector3f(0.0f, 0.52f, 0.0f), 0};
    box.boxWidth = box.boxHeight = 1.0f;
    Physics2DGameOptions::Object director{"Director", Vector3f(0.0f, 30.0f, 0.0f)};
    director.scriptClasses = {"Outline2DDirector"};
    options.objects = {ground, ball, box, director};
    std::string error;
    ASSERT_TRUE(WritePhysics2DGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "300"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Outline2DDirector ground paths 2 points 8 error 0 pieces True\n")) << log;
    const std::regex stepLine(
        "Outline2DDirector step ([0-9]+) box x (-?[0-9.]+) ball y (-?[0-9.]+) ray Ball (-?[0-9.]+)\n");
    int steps = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), stepLine), end; it != end; ++it)
    {
        const int step = std::stoi((*it)[1]);
        const double boxX = std::stod((*it)[2]), ballY = std::stod((*it)[3]), ray = std::stod((*it)[4]);
        // The script runs before the step's world step: the world has stepped step - 1 times, each
        // adding 1 N / 1 kg x 0.02 s to the box's speed before moving it.
        const double k = step - 1, dt = 0.02;
        const double expected = 0.5 * dt * dt * k * (k + 1.0);
        EXPECT_NEAR(expected, boxX, 0.01 * expected) << step;
        EXPECT_NEAR(20.0 - (ballY + 0.5), ray, 2e-3) << step;
        ++steps;
    }
    EXPECT_EQ(6, steps) << log;
    const std::regex endLine(
        "Outline2DDirector peak (-?[0-9.]+) hole floor (-?[0-9.]+) roof (-?[0-9.]+) inside (True|False)\n");
    std::smatch end;
    ASSERT_TRUE(std::regex_search(log, end, endLine)) << log;
    EXPECT_NEAR(0.5 + 0.64 * 4.5, std::stod(end[1]), 0.05 * 0.64 * 4.5) << log;
    EXPECT_NEAR(0.5, std::stod(end[2]), 1e-3) << log;
    EXPECT_NEAR(0.5, std::stod(end[3]), 1e-3) << log;
    EXPECT_EQ("False", end[4].str()) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace
