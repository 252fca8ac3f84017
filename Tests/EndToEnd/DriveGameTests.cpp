// The drive game played headless by the player at fixed steps of 0.02 s, its scripts run through
// Mono: rays find the hills and trees where the writer made them; the car pushes a hinged gate open
// on its road, climbs the slope beyond on its rear wheels' torque and stops on the top under its
// brakes; a walker steps up a kerb and stops at a wall, and three agents follow it around a carved
// planter; a chain hangs on a fixed and two spring joints. Two runs log the same positions to the
// last digit.
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/SampleGameDriveWriter.h"

namespace
{
using SampleGameDrive::DriveHill;
using SampleGameDrive::kCarMass;
using SampleGameDrive::kCarStartZ;
using SampleGameDrive::kCarX;
using SampleGameDrive::kChainReportStep;
using SampleGameDrive::kChainSpring;
using SampleGameDrive::kDriveWheelMass;
using SampleGameDrive::kDriveWheelRadius;
using SampleGameDrive::kDustLifetime;
using SampleGameDrive::kDustSlip;
using SampleGameDrive::kEngineAmplitude;
using SampleGameDrive::kEngineMaxPitch;
using SampleGameDrive::kEngineTone;
using SampleGameDrive::kFollowerStarts;
using SampleGameDrive::kFollowerStoppingDistance;
using SampleGameDrive::kGateLimit;
using SampleGameDrive::kGateZ;
using SampleGameDrive::kHills;
using SampleGameDrive::kKerbHeight;
using SampleGameDrive::kKerbX;
using SampleGameDrive::kLinkMass;
using SampleGameDrive::kPlanterCentre;
using SampleGameDrive::kPlanterExtents;
using SampleGameDrive::kSlopeLength;
using SampleGameDrive::kSlopeRise;
using SampleGameDrive::kSlopeStart;
using SampleGameDrive::kThrottleSeconds;
using SampleGameDrive::kThrottleTorque;
using SampleGameDrive::kTreeHeight;
using SampleGameDrive::kTreePlaces;
using SampleGameDrive::kWalkerLean;
using SampleGameDrive::kWalkerZ;
using SampleGameDrive::kWallX;
using SampleGameDrive::RoadHeight;
using SampleGameDrive::WriteDriveGame;

constexpr double kDriveStep = 0.02;

struct DriveCarStep
{
    double x, y, z, speed;
};

struct DriveWalkerStep
{
    double x, y;
    bool grounded;
};

// The numbers of every line that pattern matches, in order, each line's as one vector.
std::vector<std::vector<std::string>> DriveLines(const std::string& log, const std::string& pattern)
{
    std::vector<std::vector<std::string>> lines;
    const std::regex line(pattern);
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        std::vector<std::string> fields;
        for (size_t i = 1; i < it->size(); ++i)
            fields.push_back((*it)[i].str());
        lines.push_back(fields);
    }
    return lines;
}

class DriveGameHeadless : public SampleGameHeadless
{
protected:
    struct Played
    {
        std::string log;
        std::vector<DriveCarStep> car;
        std::vector<double> gate;
        std::vector<DriveWalkerStep> walker;
        std::vector<DriveWalkerStep> stroller;
    };

    Played Play(int frames, const std::map<std::string, std::string>& environment = {})
    {
        Played played;
        std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
        std::string error;
        EXPECT_TRUE(WriteDriveGame(m_Folder.PathOf("Game_Data"), &error,
                                   std::string(TAVLO_TEST_AUDIO_PLUGIN_DIR) + "/libTestAudioPluginA.so"))
            << error;
        std::map<std::string, std::string> traced = environment;
        traced["DRIVE_TRACE"] = "1";
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", std::to_string(frames)}, traced);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        played.log = result.output;
        const std::string number = "(-?[0-9]+\\.[0-9]+)";
        // Each script numbers its own steps: a line missing or out of order shows as a wrong step.
        for (const auto& f : DriveLines(played.log, "Drive car step ([0-9]+) pos \\(" + number + ", " + number + ", " +
                                                        number + "\\) speed " + number + "\n"))
        {
            EXPECT_EQ(std::stoul(f[0]), played.car.size());
            played.car.push_back({std::stod(f[1]), std::stod(f[2]), std::stod(f[3]), std::stod(f[4])});
        }
        for (const auto& f : DriveLines(played.log, "Drive gate step ([0-9]+) angle " + number + "\n"))
        {
            EXPECT_EQ(std::stoul(f[0]), played.gate.size());
            played.gate.push_back(std::stod(f[1]));
        }
        for (const auto& f : DriveLines(played.log, "Drive walker step ([0-9]+) x " + number + " y " + number +
                                                        " grounded (True|False)\n"))
        {
            EXPECT_EQ(std::stoul(f[0]), played.walker.size());
            played.walker.push_back({std::stod(f[1]), std::stod(f[2]), f[3] == "True"});
        }
        for (const auto& f : DriveLines(played.log, "Drive Stroller step ([0-9]+) x " + number + " y " + number +
                                                        " grounded (True|False)\n"))
        {
            EXPECT_EQ(std::stoul(f[0]), played.stroller.size());
            played.stroller.push_back({std::stod(f[1]), std::stod(f[2]), f[3] == "True"});
        }
        return played;
    }
};

// The car's centre above level ground where it stands on its wheels, measured as it waits to start.
double DriveRestHeight(const std::vector<DriveCarStep>& car)
{
    return car[40].y;
}

// The car's acceleration from the speeds logged at steps first and last.
double DriveAcceleration(const std::vector<DriveCarStep>& car, size_t first, size_t last)
{
    return (car[last].speed - car[first].speed) / (double(last - first) * kDriveStep);
}

TEST_F(DriveGameHeadless, TheCarPushesTheGateOpenClimbsTheSlopeAndBrakesToRestThere)
{
    const Played played = Play(650);
    EXPECT_EQ(0u, Count(played.log, "Exception")) << played.log;
    // Every message the scripts log carries its step: any other seen over and over is the player
    // repeating itself frame after frame (each message's source line follows it, alike for all).
    std::map<std::string, int> seen;
    std::istringstream lines(played.log);
    for (std::string text; std::getline(lines, text);)
        if (!text.empty() && text != " " && text.rfind("(Filename:", 0) != 0 && ++seen[text] == 20)
            ADD_FAILURE() << "repeated: " << text;
    const std::vector<DriveCarStep>& car = played.car;
    ASSERT_GE(car.size(), 600u) << played.log;
    ASSERT_GE(played.gate.size(), 600u) << played.log;
    const double h0 = DriveRestHeight(car);
    EXPECT_NEAR(h0, car[30].y, 1e-3);

    // On the flat before the gate the rear wheels' torque pushes the body and spins all four wheels:
    // a = 2 T / r / (m + 4 I / r^2), I = m_w r^2 / 2, with the tyres' slip taking a little.
    const double r = kDriveWheelRadius;
    const double flat = 2.0 * kThrottleTorque / r / (kCarMass + 2.0 * kDriveWheelMass);
    ASSERT_LT(car[90].z + 1.5, kGateZ - 0.1);
    EXPECT_NEAR(DriveAcceleration(car, 30, 90), flat, 0.03 * flat);

    // Wholly on the slope, still under throttle: gravity's share along it slows the gain, and the
    // body rides the road at its rest height.
    const double rise = kSlopeRise / kSlopeLength, g = 9.81;
    size_t onSlope = 0, offSlope = 0;
    while (onSlope < car.size() && car[onSlope].z - 1.5 < kSlopeStart + 1.0)
        ++onSlope;
    while (offSlope < car.size() && car[offSlope].z + 1.5 < kSlopeStart + kSlopeLength - 1.0)
        ++offSlope;
    ASSERT_LT(onSlope + 50, offSlope) << played.log;
    ASSERT_LT(double(offSlope) * kDriveStep, kThrottleSeconds) << "the car must climb under throttle";
    EXPECT_NEAR(DriveAcceleration(car, onSlope, offSlope), flat - g * rise / std::sqrt(1.0 + rise * rise), 0.1);
    for (size_t i = onSlope; i < offSlope; ++i)
        EXPECT_NEAR(car[i].y - RoadHeight(float(car[i].z)), h0 * std::sqrt(1.0 + rise * rise), 0.02) << i;

    // Braked from the end of the throttle on the level top: stopped within what tyres of a grip
    // between 0.3 and 1 allow, then still, on its wheels, all of it on the level.
    const size_t braking = size_t(std::lround(kThrottleSeconds / kDriveStep));
    const double v0 = car[braking].speed;
    ASSERT_GT(v0, 5.0);
    const DriveCarStep& rest = car.back();
    EXPECT_GT(rest.z - car[braking].z, v0 * v0 / (2.0 * g)) << played.log;
    EXPECT_LT(rest.z - car[braking].z, v0 * v0 / (2.0 * 0.3 * g)) << played.log;
    EXPECT_GT(rest.z - 1.5, kSlopeStart + kSlopeLength);
    for (size_t i = car.size() - 100; i < car.size(); ++i)
    {
        EXPECT_LT(car[i].speed, 1e-3) << i;
        EXPECT_NEAR(car[i].z, rest.z, 1e-3) << i;
    }
    EXPECT_NEAR(rest.y, kSlopeRise + h0, 0.005);

    // The gate stands shut until the car's nose meets it, is swung past 45 degrees by the time its
    // tail is through, and never beyond its hinge's limit.
    size_t meets = 0, through = 0;
    while (car[meets].z + 1.5 < kGateZ - 0.1)
        ++meets;
    while (car[through].z - 1.5 < kGateZ + 0.1)
        ++through;
    for (size_t i = 0; i < meets; ++i)
        EXPECT_NEAR(played.gate[i], 0.0, 0.01) << i;
    EXPECT_GT(std::fabs(played.gate[through]), 45.0) << played.log;
    for (double angle : played.gate)
        EXPECT_LE(std::fabs(angle), kGateLimit + 1.0);
}

// The player loads the hills the writer made: rays down meet the terrain at its heights and the
// trees' boxes at their tops, and the sun is the directional light with soft shadows.
TEST_F(DriveGameHeadless, RaysMeetTheHillsAndTreesWhereTheyWereMadeUnderTheSun)
{
    const Played played = Play(5);
    struct Expected
    {
        double x, z, y;
    };
    std::vector<Expected> expected;
    for (const DriveHill& hill : kHills)
        expected.push_back({hill.x, hill.z, kSlopeRise + hill.height});
    expected.push_back({kCarX, kSlopeStart + kSlopeLength / 2.0, kSlopeRise / 2.0});
    for (const Vector2f& tree : kTreePlaces)
        expected.push_back({tree.x, tree.y, kSlopeRise + kTreeHeight});
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    const auto rays =
        DriveLines(played.log, "Drive ray at " + number + " " + number + " meets (\\w+) at " + number + "\n");
    ASSERT_EQ(rays.size(), expected.size()) << played.log;
    for (size_t i = 0; i < rays.size(); ++i)
    {
        EXPECT_NEAR(std::stod(rays[i][0]), expected[i].x, 0.05) << i;
        EXPECT_NEAR(std::stod(rays[i][1]), expected[i].z, 0.05) << i;
        // A tree's box is the terrain's: its hits name the terrain.
        EXPECT_EQ(rays[i][2], "Hills") << i;
        // Heights are stored in steps of 1/32766 of the terrain's height.
        EXPECT_NEAR(std::stod(rays[i][3]), expected[i].y, 2e-3) << i;
    }
    EXPECT_NE(std::string::npos, played.log.find("Drive sun Directional Soft\n")) << played.log;
}

// Hanging still: the fixed link stays where it was made, and each spring stretches by the weight
// it carries over its stiffness, so a link sinks by the sum of the stretches above it.
TEST_F(DriveGameHeadless, TheChainHangsByItsFixedAndSpringJoints)
{
    const Played played = Play(kChainReportStep + 10);
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    const auto links = DriveLines(played.log, "Drive chain (Link[123]) sags " + number + " drifts " + number + "\n");
    ASSERT_EQ(links.size(), 3u) << played.log;
    const double g = 9.81, stretch = kLinkMass * g / kChainSpring;
    const std::map<std::string, double> sags = {{"Link1", 0.0}, {"Link2", 2.0 * stretch}, {"Link3", 3.0 * stretch}};
    for (const auto& link : links)
    {
        ASSERT_EQ(sags.count(link[0]), 1u) << link[0];
        EXPECT_NEAR(std::stod(link[1]), sags.at(link[0]), 0.05 * stretch + 1e-3) << link[0];
        EXPECT_LT(std::stod(link[2]), 1e-3) << link[0];
    }
}

// Its capsule (radius 0.5, height 2, skin 0.08) stands 1.08 above what it walks on. A character
// controller whose step offset was lower than a kerb still climbed it (its round foot slid up the
// kerb's edge a little each move): the stroller beside it shows it held.
TEST_F(DriveGameHeadless, TheWalkerStepsUpTheKerbAndStopsAtTheWall)
{
    const Played played = Play(300);
    const std::vector<DriveWalkerStep>& walker = played.walker;
    ASSERT_GE(walker.size(), 280u) << played.log;
    const double stand = 1.08, stop = kWallX - 0.5 - 0.08;
    for (size_t i = 5; i < walker.size(); ++i)
    {
        EXPECT_TRUE(walker[i].grounded) << i;
        EXPECT_LE(walker[i].x, kWallX - 0.5) << i;
        if (walker[i].x < kKerbX - 0.6)
        {
            EXPECT_NEAR(walker[i].y, stand, 0.005) << i;
        }
        else if (walker[i].x > kKerbX + 0.6)
        {
            EXPECT_NEAR(walker[i].y, kKerbHeight + stand, 0.005) << i;
        }
    }
    // At its 2 m/s on the terrain and on the kerb, then held at the wall.
    EXPECT_NEAR(walker[40].x - walker[20].x, 20 * kDriveStep * 2.0, 1e-3);
    EXPECT_NEAR(walker[150].x - walker[130].x, 20 * kDriveStep * 2.0, 1e-3);
    for (size_t i = walker.size() - 50; i < walker.size(); ++i)
        EXPECT_NEAR(walker[i].x, stop, 0.01) << i;

    // The stroller's step offset is lower than the kerb: held on the ground where its round foot,
    // grown by the skin, meets the kerb's edge, never lifted onto it.
    const std::vector<DriveWalkerStep>& stroller = played.stroller;
    ASSERT_GE(stroller.size(), 280u) << played.log;
    const double reach = 0.5 + 0.08, below = reach - kKerbHeight;
    const double held = kKerbX - std::sqrt(reach * reach - below * below);
    for (size_t i = 5; i < stroller.size(); ++i)
    {
        EXPECT_TRUE(stroller[i].grounded) << i;
        EXPECT_NEAR(stroller[i].y, stand, 0.005) << i;
        EXPECT_LT(stroller[i].x, kKerbX - 0.3) << i;
    }
    for (size_t i = stroller.size() - 50; i < stroller.size(); ++i)
        EXPECT_NEAR(stroller[i].x, held, 0.05) << i;
}

// The walker's figure is posed by its Animator's blend tree from the walker's speed over the
// ground: leaning the stride's full kWalkerLean as it walks at 2 m/s, upright once the wall holds
// it, and in every frame leaning as far as the mix its script set blends the two (the tree's
// rotations mixed and made unit again). A tree not given the speed keeps the figure upright; one
// whose states' clips were not played, or played but not blended, leans another way.
TEST_F(DriveGameHeadless, TheWalkersFigureLeansIntoItsStrideByItsSpeedAndStandsUprightAtTheWall)
{
    const Played played = Play(300);
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    const auto frames = DriveLines(played.log, "Drive figure frame ([0-9]+) speed " + number + " mix " + number +
                                                   " lean " + number + "\n");
    ASSERT_GE(frames.size(), 290u) << played.log;
    const double half = double(kWalkerLean) * M_PI / 360.0;
    const auto blended = [half](double mix)
    {
        const double z = mix * std::sin(half), w = 1.0 - mix + mix * std::cos(half);
        return 2.0 * std::atan2(z, w) * 180.0 / M_PI;
    };
    size_t walking = 0, standing = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_EQ(std::stoul(frames[i][0]), i);
        const double speed = std::stod(frames[i][1]), mix = std::stod(frames[i][2]), lean = std::stod(frames[i][3]);
        EXPECT_NEAR(mix, std::min(speed / 2.0, 1.0), 1e-3) << i;
        EXPECT_NEAR(lean, blended(mix), 0.02) << i;
        walking += mix > 0.999 && std::fabs(lean - kWalkerLean) < 0.02 ? 1 : 0;
        standing += speed < 1e-3 && std::fabs(lean) < 0.02 ? 1 : 0;
    }
    // From the start to the wall about 3.5 s of walking; held there for the rest.
    EXPECT_GT(walking, 150u);
    EXPECT_GT(standing, 50u);
    for (size_t i = frames.size() - 50; i < frames.size(); ++i)
        EXPECT_NEAR(std::stod(frames[i][3]), 0.0, 0.02) << i;
    for (size_t i = 20; i < 40; ++i)
        EXPECT_NEAR(std::stod(frames[i][3]), kWalkerLean, 0.02) << i;
}

// Three agents head for the walker each frame around the carved planter: none ever stands on it,
// and each ends by the walker where it stopped at the wall, its stopping distance short of it.
TEST_F(DriveGameHeadless, TheFollowersReachTheWalkerAroundThePlanter)
{
    const Played played = Play(400);
    ASSERT_GE(played.walker.size(), 390u) << played.log;
    const DriveWalkerStep& end = played.walker.back();
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    // The planter's hole is carved in the mesh: a ray along the walkway stops at its near side.
    const auto ray = DriveLines(played.log, "Drive walkway ray blocked (True|False) at " + number + "\n");
    ASSERT_EQ(ray.size(), 1u) << played.log;
    EXPECT_EQ(ray[0][0], "True");
    EXPECT_LE(std::stod(ray[0][1]), kPlanterCentre.x - kPlanterExtents.x + 0.05);
    EXPECT_GT(std::stod(ray[0][1]), kPlanterCentre.x - kPlanterExtents.x - 1.0);
    for (int i = 1; i <= 3; ++i)
    {
        const std::string name = "Follower" + std::to_string(i);
        const auto frames =
            DriveLines(played.log, "Drive follower " + name + " frame ([0-9]+) x " + number + " z " + number + "\n");
        ASSERT_GE(frames.size(), 390u) << name << played.log;
        const Vector3f& start = kFollowerStarts[i - 1];
        EXPECT_NEAR(std::stod(frames[0][1]), start.x, 0.05) << name;
        EXPECT_NEAR(std::stod(frames[0][2]), start.z, 0.05) << name;
        for (const auto& f : frames)
        {
            const double x = std::stod(f[1]), z = std::stod(f[2]);
            EXPECT_FALSE(std::fabs(x - kPlanterCentre.x) < kPlanterExtents.x &&
                         std::fabs(z - kPlanterCentre.z) < kPlanterExtents.z)
                << name << " frame " << f[0] << " at " << x << " " << z;
        }
        const double dx = std::stod(frames.back()[1]) - end.x, dz = std::stod(frames.back()[2]) - kWalkerZ;
        EXPECT_LT(std::sqrt(dx * dx + dz * dz), kFollowerStoppingDistance + 0.6) << name << played.log.size();
        EXPECT_GT(std::sqrt(dx * dx + dz * dz), 0.5) << name;
    }
}

// At the lap's end the game posts its time to the high-score server and keeps the table it answers
// with; the next run starts from the kept table, and without a server says so and keeps it.
TEST_F(DriveGameHeadless, TheLapTimeReachesTheScoreServerAndItsTableIsKeptForTheNextRun)
{
    const std::string table = R"([{"driver":"drive","lap":11.02},{"driver":"earlier","lap":12.50}])";
    std::string url;
    {
        LoopbackHttpServer server;
        LoopbackHttpServer::Response answer;
        answer.headers = "Content-Type: application/json\r\n";
        answer.body = table;
        server.SetResponse("/scores", answer);
        url = server.Url("/scores");
        const Played played = Play(650, {{"DRIVE_SCORES_URL", url}});
        EXPECT_NE(std::string::npos, played.log.find("Drive scores kept none\n")) << played.log;
        const auto lap = DriveLines(played.log, "Drive lap time ([0-9]+\\.[0-9]+)\n");
        ASSERT_EQ(lap.size(), 1u) << played.log;
        // The lap ends as the car's log first shows it at rest after 7.5 s.
        size_t rests = size_t(7.5 / kDriveStep);
        while (rests < played.car.size() && played.car[rests].speed > 1e-3)
            ++rests;
        ASSERT_LT(rests, played.car.size()) << played.log;
        EXPECT_NEAR(std::stod(lap[0][0]), double(rests) * kDriveStep, 2.5 * kDriveStep);
        const std::vector<LoopbackHttpServer::Request> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, "/scores");
        EXPECT_NE(std::string::npos, requests[0].head.find("application/json")) << requests[0].head;
        EXPECT_EQ(requests[0].body, "{\"driver\":\"drive\",\"lap\":" + lap[0][0] + "}");
        EXPECT_NE(std::string::npos, played.log.find("Drive scores table " + table + "\n")) << played.log;
    }
    // The server is gone: its port refuses.
    const Played again = Play(650, {{"DRIVE_SCORES_URL", url}});
    EXPECT_NE(std::string::npos, again.log.find("Drive scores kept " + table + "\n")) << again.log;
    EXPECT_NE(std::string::npos, again.log.find("Drive scores no connection\n")) << again.log;
}

// Nothing of the game depends on the clock or the run: its bodies go where they went before.
TEST_F(DriveGameHeadless, TwoRunsLogTheSamePositionsToTheLastDigit)
{
    const std::regex line("Drive (car|gate|walker|follower) [^\n]*\n");
    const auto lines = [&](const std::string& log)
    {
        std::vector<std::string> found;
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
            found.push_back(it->str());
        return found;
    };
    const std::vector<std::string> first = lines(Play(400).log);
    const std::vector<std::string> second = lines(Play(400).log);
    ASSERT_GE(first.size(), 6u * 390u);
    EXPECT_EQ(first, second);
}

// A tone heard in a window of the output: its frequency from the first to the last rising zero
// crossing of the left side, and its peak.
struct DriveTone
{
    double frequency = 0, peak = 0;
};

DriveTone DriveToneIn(const std::vector<float>& stereo, size_t from, size_t frames)
{
    DriveTone tone;
    double first = -1, last = -1;
    int rises = 0;
    for (size_t i = from + 1; i < from + frames && 2 * i < stereo.size(); ++i)
    {
        const float a = stereo[2 * (i - 1)], b = stereo[2 * i];
        tone.peak = std::max(tone.peak, double(std::fabs(b)));
        if (a < 0.0F && b >= 0.0F)
        {
            const double at = double(i - 1) + double(-a) / double(b - a);
            first = first < 0 ? at : first;
            last = at;
            ++rises;
        }
    }
    if (rises > 1)
        tone.frequency = double(rises - 1) * 48000.0 / (last - first);
    return tone;
}

// The engine heard through the player's output (ALSA's default device a file): its tone rises with
// the car's speed as its pitch is set from the wheels; paused at frame 200 with the car at speed,
// the pitch stands still and the mixer's quiet snapshot takes the Music group from -6 to -20 dB. A
// pitch that did not follow the wheels leaves the clip's own tone; a pause that kept the start
// snapshot keeps its level.
TEST_F(DriveGameHeadless, TheEnginesPitchFollowsTheWheelsAndThePauseMenuQuietensIt)
{
#if defined(__SANITIZE_THREAD__)
    // Under the race detector the paused windows' tone was once off the pitch the game set last,
    // in a loaded run of the whole suite (twenty runs of this test alone have passed since the
    // transition's windows are left out); the test runs in the other builds.
    GTEST_SKIP() << "the paused tone is not yet held under the race detector";
#endif
    const std::string raw = m_Folder.PathOf("played.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    const Played played = Play(320, {{"DRIVE_PAUSE_FRAME", "200"}});
    ASSERT_NE(std::string::npos, played.log.find("Drive paused at frame ")) << played.log;
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    std::vector<double> pitches;
    for (const auto& f : DriveLines(played.log, "Drive engine step ([0-9]+) pitch " + number + "\n"))
    {
        EXPECT_EQ(std::stoul(f[0]), pitches.size());
        pitches.push_back(std::stod(f[1]));
    }
    ASSERT_GT(pitches.size(), 150u) << played.log;
    // Its time stood still from the pause on: fewer fixed steps than frames, the pitch where it was.
    EXPECT_LT(pitches.size(), 210u);
    const double paused = pitches.back();
    // Each second of throttle adds about 2.75 m/s, 75 turns a minute of the wheels: a quarter.
    EXPECT_GT(paused, 1.8);
    EXPECT_LT(paused, kEngineMaxPitch);

    const std::vector<float> file = ReadRawStereo16(raw);
    size_t first = 0;
    while (2 * first < file.size() && std::fabs(file[2 * first]) < 1e-3F)
        ++first;
    const size_t window = 4800;
    ASSERT_GT(file.size() / 2, first + 40 * window) << "the output ends early: " << file.size() / 2;
    std::vector<DriveTone> tones;
    for (size_t at = first; at + window <= file.size() / 2; at += window)
        tones.push_back(DriveToneIn(file, at, window));
    const double loud = kEngineAmplitude * std::pow(10.0, -6.0 / 20.0), quiet = kEngineAmplitude * 0.1;
    size_t quietened = 0;
    while (quietened < tones.size() && tones[quietened].peak > 0.5 * loud)
        ++quietened;
    ASSERT_LT(quietened + 5, tones.size()) << "the level never fell";
    ASSERT_GT(quietened, 20u);
    // Up to the pause, at the start snapshot's -6 dB, the tone rises with the car's speed (past
    // the first windows, where the rear wheels spin as the car settles on them), from little over
    // the clip's own to the pitch the game set last.
    for (size_t w = 0; w + 1 < quietened; ++w)
        EXPECT_NEAR(tones[w].peak, loud, 0.05 * loud) << "window " << w;
    for (size_t w = 3; w + 6 < quietened; ++w)
        EXPECT_GT(tones[w + 5].frequency, tones[w].frequency) << "window " << w;
    EXPECT_LT(tones[3].frequency, 1.3 * kEngineTone);
    EXPECT_NEAR(tones[quietened - 2].frequency, kEngineTone * paused, 0.05 * kEngineTone * paused);
    // Paused: the pitch the game set last, exactly, at the quiet snapshot's -20 dB (its low-pass at
    // 500 Hz takes a little), once the snapshot's transition is over. The transition runs on the
    // game's unscaled clock, which the frame step moves a frame at a time, and the output on the
    // wall clock: where frames take longer (an instrumented build) it spans several windows, over
    // which the sweeping filter bends the tone.
    size_t settled = quietened;
    while (settled < tones.size() && std::fabs(tones[settled].peak - quiet) > 0.2 * quiet)
        ++settled;
    ASSERT_LT(settled, quietened + 8) << "the level never settled at the quiet snapshot's";
    ASSERT_LT(settled + 5, tones.size());
    for (size_t w = settled + 1; w + 1 < tones.size(); ++w)
    {
        EXPECT_NEAR(tones[w].frequency, kEngineTone * paused, 0.005 * kEngineTone * paused) << "window " << w;
        EXPECT_NEAR(tones[w].peak, quiet, 0.2 * quiet) << "window " << w;
    }
}
// Dust comes from a rear wheel while its tyre slips (spinning up at the start, locked under the
// brakes), one particle a step, each living kDustLifetime; none while the car runs on its grip, and
// all gone soon after it rests. Falling under part of gravity, the particles meet the terrain and
// stay on it, never below the road. Dust not gated by the slip, or particles that outlived their
// lifetime, break the count; particles that did not collide fall through the road.
TEST_F(DriveGameHeadless, TheRearWheelsRaiseDustWhileTheySlipAndItSettlesOnTheRoad)
{
    const Played played = Play(650);
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    const auto steps = DriveLines(played.log, "Drive dust step ([0-9]+) slip " + number + " " + number +
                                                  " alive ([0-9]+) ([0-9]+) lowest " + number + "\n");
    ASSERT_GE(steps.size(), 640u) << played.log;
    const size_t lifetime = size_t(std::lround(kDustLifetime / kDriveStep));
    size_t spinning = 0, locked = 0;
    for (int wheel = 0; wheel < 2; ++wheel)
    {
        std::vector<bool> emitted;
        for (size_t n = 0; n < steps.size(); ++n)
        {
            EXPECT_EQ(std::stoul(steps[n][0]), n);
            const double slip = std::stod(steps[n][1 + wheel]);
            emitted.push_back(std::fabs(slip) > kDustSlip);
            spinning += n < 50 && slip > kDustSlip ? 1 : 0;
            locked += slip < -kDustSlip ? 1 : 0;
            size_t recent = 0;
            for (size_t k = n + 1 > lifetime ? n + 1 - lifetime : 0; k <= n; ++k)
                recent += emitted[k] ? 1 : 0;
            const long alive = std::stol(steps[n][3 + wheel]);
            EXPECT_NEAR(double(alive), double(recent), 1.0) << "wheel " << wheel << " step " << n;
            if (alive > 0)
            {
                EXPECT_GT(std::stod(steps[n][5]), 0.05) << "step " << n;
                EXPECT_LT(std::stod(steps[n][5]), 0.5) << "step " << n;
            }
        }
    }
    // Both wheels spin up for a few steps and lock for a few seconds under the brakes.
    EXPECT_GT(spinning, 2u * 3u);
    EXPECT_GT(locked, 2u * 50u);
    // Running on its grip under the throttle, and at rest at the end: no dust.
    EXPECT_EQ(steps[300][3], "0");
    EXPECT_EQ(steps[300][4], "0");
    EXPECT_EQ(steps.back()[3], "0");
    EXPECT_EQ(steps.back()[4], "0");
}
// The data folder tools/play writes for the game ("tools/play drive": MakeSampleGame's "drive"),
// without the tests' audio plug-in: played headless, its scripts drive the car up the slope to rest
// on the level top, and the player says once that the mixer's effect is missing.
TEST_F(DriveGameHeadless, TheGameThatToolsPlayWritesDrivesItsLap)
{
    const std::string folder = m_Folder.PathOf("Game_Data");
    std::filesystem::remove_all(folder);
    const ProgramResult made = RunProgram(MAKE_SAMPLE_GAME_PATH, {folder, "--game", "drive"});
    ASSERT_EQ(0, made.exitCode) << made.output << made.errors;
    // Played as tools/play plays it, the scripts write their events and no line every frame.
    const ProgramResult played = Run({"-frame-step", "0.02", "-quit-after-frames", "650"});
    ASSERT_FALSE(played.timedOut) << played.output;
    EXPECT_EQ(0, played.exitCode) << played.output << played.errors;
    EXPECT_EQ(0u, Count(played.output, "Drive car step")) << played.output;
    EXPECT_LT(Count(played.output, "\n"), 200u) << played.output;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "650"}, {{"DRIVE_TRACE", "1"}});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_EQ(0u, Count(result.output, "Exception")) << result.output;
    EXPECT_EQ(1u, Count(result.output, "Audio effect TestGain could not be found.")) << result.output;
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    const auto car = DriveLines(result.output, "Drive car step ([0-9]+) pos \\(" + number + ", " + number + ", " +
                                                   number + "\\) speed " + number + "\n");
    ASSERT_GE(car.size(), 640u) << result.output;
    EXPECT_GT(std::stod(car.back()[3]) - 1.5, kSlopeStart + kSlopeLength);
    EXPECT_NEAR(std::stod(car.back()[2]) - kSlopeRise, std::stod(car[40][2]), 0.01);
    EXPECT_LT(std::stod(car.back()[4]), 1e-3);
}
// A rear wheel leaves a skid mark only while it slips: a short one where it spun up at the start,
// kept unchanged while the car runs on its grip, and, from where the brakes locked it, a new one
// along the road to where the car rests. Marks drawn all the time reach along the whole lap; marks
// never turned on stay empty.
TEST_F(DriveGameHeadless, TheRearWheelsLeaveSkidMarksWhereTheySlid)
{
    const Played played = Play(650);
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    const auto marks = DriveLines(played.log, "Drive skid step ([0-9]+) marks " + number + " " + number + " " + number +
                                                  " " + number + "\n");
    const auto dust = DriveLines(played.log, "Drive dust step ([0-9]+) slip " + number + " " + number + " ");
    ASSERT_GE(marks.size(), 640u) << played.log;
    ASSERT_EQ(marks.size(), dust.size());
    ASSERT_GE(played.car.size(), marks.size());
    size_t locked = 0;
    while (locked < dust.size() && std::stod(dust[locked][1]) > -kDustSlip)
        ++locked;
    ASSERT_LT(locked, dust.size()) << "the brakes never locked the wheels";
    ASSERT_GT(locked, 300u);
    const double rearWheel = 1.2;
    for (int wheel = 0; wheel < 2; ++wheel)
    {
        const auto from = [&](size_t n) { return std::stod(marks[n][1 + 2 * wheel]); };
        const auto to = [&](size_t n) { return std::stod(marks[n][2 + 2 * wheel]); };
        // The spin at the start, under the rear wheel where the car stood.
        EXPECT_NEAR(from(300), kCarStartZ - rearWheel, 0.1) << wheel;
        EXPECT_LT(to(300) - from(300), 0.5) << wheel;
        EXPECT_EQ(marks[300][1 + 2 * wheel], marks[locked - 1][1 + 2 * wheel]) << wheel;
        EXPECT_EQ(marks[300][2 + 2 * wheel], marks[locked - 1][2 + 2 * wheel]) << wheel;
        // Under the brakes, from where they locked to where the car rests.
        EXPECT_NEAR(from(marks.size() - 1), played.car[locked].z - rearWheel, 0.3) << wheel;
        EXPECT_NEAR(to(marks.size() - 1), played.car.back().z - rearWheel, 0.3) << wheel;
    }
}
} // namespace
