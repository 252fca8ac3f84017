// Frames of the sample game with 1,000 and 10,000 turning cubes, each turned by its script every
// frame, and of 1,000 boxes (rigid bodies with box colliders) falling onto a ground and coming to
// rest, one physics step a frame: the player headless (-batchmode -nographics) and windowed (640 x 480, under a private
// X server when no display answers), in milliseconds per frame; beside it the same scene for Debian's godot3 runtime (a
// generated project: as many cubes, each a node whose script turns it every frame), headless (--no-window, which that
// runtime honours only on Windows, so also
// --disable-render-loop: nothing is drawn) and windowed. Where godot3 is absent the peer runs say so
// and the engine's times stand alone. The drive game is timed too, beside a godot3 scene of the
// parts that runtime has (a vehicle body on four wheels, kinematic walkers, followers on its
// navigation, a hinged gate, a pinned chain, a label): both must first hold as many of each part
// and play them (the engine's step lines name every part and the lap's time; the peer's car drives
// up the road).
//
// The engine's frame time is the difference of two runs of the same folder, short and long, over the
// frames between them, so start-up and the scene's load are left out; the peer's is taken by its own
// clock over the same frames (its process start and end vary by more than its frames take). Before anything is timed,
// both runtimes run a few fixed frame steps and must report the turn that 90 degrees a second gives;
// for the falling boxes (the peer's are RigidBody nodes with box shapes over a static body), both
// must report every box resting after kPhysicsFrames steps of 0.02 s, the frames then timed. The
// frames are timed one run after another on whatever else the machine does: a shared machine's
// figures are not results.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/RunProgram.h"

namespace
{
const double kDegreesPerSecond = kSampleGameTurnerDegreesPerSecond;
const int kCheckFrames = 10;
const double kCheckStep = 0.02;
const int kShortRun = 10;
// The falling boxes' run: all have landed and gone to sleep by then in both runtimes.
const int kPhysicsFrames = 150;

// The two scenes each runtime is timed on.
enum class Scene
{
    kTurningCubes,
    kFallingBoxes,
    kDrive
};

// The drive game's frames: its scripted lap and what else it plays, from the car's start until
// well after it has braked to rest.
const int kDriveFrames = 600;

struct SceneDisplay
{
    std::string name; // empty when no X server can be had
    std::unique_ptr<XvfbServer> server;
};

bool DisplayAnswers(const char* name)
{
    if (name == nullptr || *name == 0)
        return false;
    ::Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

SceneDisplay& GetDisplay()
{
    static SceneDisplay s_Display = []
    {
        SceneDisplay display;
        if (DisplayAnswers(getenv("DISPLAY")))
            display.name = getenv("DISPLAY");
        else if (XvfbServer::IsAvailable())
        {
            display.server = std::make_unique<XvfbServer>();
            std::string reason;
            if (display.server->Start(1024, 768, false, &reason))
                display.name = display.server->GetDisplayName();
            else
                fprintf(stderr, "SceneFrame: no X server (%s): the windowed runs are skipped\n", reason.c_str());
        }
        return display;
    }();
    return s_Display;
}

std::string FindGodot()
{
    const char* path = getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin";
    for (size_t start = 0; start <= folders.size();)
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/godot3";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    return out.good();
}

// The temporary folder of the whole run, removed at exit.
const std::string& GetWorkFolder()
{
    static const std::string s_Folder = []
    {
        char pattern[] = "/tmp/tavlo-scene-frame-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
        {
            fprintf(stderr, "SceneFrame: cannot make a temporary folder\n");
            std::abort();
        }
        std::string folder = made;
        static const std::string s_Remove = folder;
        atexit([] { RunProgram("/bin/rm", {"-rf", s_Remove}); });
        return folder;
    }();
    return s_Folder;
}

ProgramOptions RunOptions(bool windowed)
{
    ProgramOptions options;
    options.timeoutSeconds = 600;
    options.environment = {{"HOME", GetWorkFolder() + "/home"},
                           {"XDG_CONFIG_HOME", GetWorkFolder() + "/config"},
                           {"DISPLAY", windowed ? GetDisplay().name : std::string(":255")},
                           {"TAVLO_LOG_FILE", ""}};
    return options;
}

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Fail(const std::string& what, const ProgramResult& result)
{
    fprintf(stderr, "SceneFrame: %s (status %d)\n%s\n%s\n", what.c_str(), result.exitCode, result.output.c_str(),
            result.errors.c_str());
    std::abort();
}

// ---- the engine

// Places the player at executable, linked or copied: it looks for its data folder beside the file
// it runs from, which a symbolic link would resolve to the build's own.
void PlacePlayer(const std::string& folder, const std::string& executable)
{
    mkdir(folder.c_str(), 0755);
    if (link(SCENE_FRAME_PLAYER, executable.c_str()) == 0)
        return;
    std::ifstream in(SCENE_FRAME_PLAYER, std::ios::binary);
    std::ofstream out(executable, std::ios::binary);
    out << in.rdbuf();
    out.close();
    if (!out.good() || chmod(executable.c_str(), 0755) != 0)
    {
        fprintf(stderr, "SceneFrame: cannot put the player into %s\n", folder.c_str());
        std::abort();
    }
}

// How many of each part a drive scene holds, as both runtimes report them.
struct DriveCounts
{
    int vehicles = 0, walkers = 0, followers = 0, gates = 0, links = 0;
    std::string Text() const
    {
        return "vehicles " + std::to_string(vehicles) + " walkers " + std::to_string(walkers) + " followers " +
               std::to_string(followers) + " gates " + std::to_string(gates) + " links " + std::to_string(links);
    }
};

// The parts of the drive game seen in its step lines: the names each kind of line gives.
DriveCounts CountDriveParts(const std::string& log)
{
    const auto names = [&log](const std::string& prefix, const std::string& end)
    {
        std::vector<std::string> seen;
        for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
        {
            const size_t from = at + prefix.size(), to = log.find(end, from);
            if (to == std::string::npos)
                break;
            const std::string name = log.substr(from, to - from);
            if (std::find(seen.begin(), seen.end(), name) == seen.end())
                seen.push_back(name);
        }
        return int(seen.size());
    };
    DriveCounts counts;
    counts.vehicles = log.find("Drive car step ") != std::string::npos ? 1 : 0;
    counts.walkers = (log.find("Drive walker step ") != std::string::npos ? 1 : 0) + names("Drive Stroller", " step");
    counts.followers = names("Drive follower ", " frame");
    counts.gates = log.find("Drive gate step ") != std::string::npos ? 1 : 0;
    counts.links = names("Drive chain ", " sags");
    return counts;
}

// The counts the drive scene of both runtimes holds.
DriveCounts ExpectedDriveCounts()
{
    DriveCounts counts;
    counts.vehicles = 1;
    counts.walkers = 2;
    counts.followers = 3;
    counts.gates = 1;
    counts.links = 3;
    return counts;
}

// The player beside the drive game's data folder, checked once: its step lines show every part of
// the scene and the car's lap.
std::string EngineDriveGame()
{
    static const std::string s_Executable = []
    {
        const std::string folder = GetWorkFolder() + "/engine-drive";
        const std::string executable = folder + "/Game.x86_64";
        PlacePlayer(folder, executable);
        const ProgramResult made = RunProgram(SCENE_FRAME_MAKER, {folder + "/Game_Data", "--game", "drive"});
        if (made.exitCode != 0)
            Fail("the drive game cannot be written", made);
        ProgramOptions options = RunOptions(false);
        options.environment["DRIVE_TRACE"] = "1";
        const ProgramResult check = RunProgram(executable,
                                               {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02",
                                                "-quit-after-frames", std::to_string(kDriveFrames)},
                                               options);
        const DriveCounts counts = CountDriveParts(check.output);
        if (check.exitCode != 0 || counts.Text() != ExpectedDriveCounts().Text() ||
            check.output.find("Drive lap time ") == std::string::npos)
            Fail("the drive game does not play its parts (" + counts.Text() + ")", check);
        return executable;
    }();
    return s_Executable;
}

// The player beside a data folder with the sample scene and count turning cubes in all, or with
// count falling boxes.
std::string EngineGame(Scene scene, int count)
{
    static std::map<std::pair<Scene, int>, std::string> s_Games;
    if (const auto found = s_Games.find({scene, count}); found != s_Games.end())
        return found->second;
    const bool boxes = scene == Scene::kFallingBoxes;
    if (scene == Scene::kDrive)
        return EngineDriveGame();
    const std::string folder = GetWorkFolder() + (boxes ? "/engine-boxes-" : "/engine-") + std::to_string(count);
    const std::string executable = folder + "/Game.x86_64";
    PlacePlayer(folder, executable);
    const ProgramResult made =
        boxes ? RunProgram(SCENE_FRAME_MAKER, {folder + "/Game_Data", "--falling-boxes", std::to_string(count)})
              : RunProgram(SCENE_FRAME_MAKER, {folder + "/Game_Data", std::to_string(count - 1)});
    if (made.exitCode != 0)
        Fail("the sample game cannot be written", made);
    ProgramOptions options = RunOptions(false);
    if (boxes)
    {
        // The check: every box has come to rest after the timed frames' fixed steps.
        const ProgramResult check =
            RunProgram(executable,
                       {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames",
                        std::to_string(kPhysicsFrames + 10), "-sample-game-report", std::to_string(kPhysicsFrames)},
                       options);
        const std::string expected = "RestCounter: " + std::to_string(count) + " of " + std::to_string(count) +
                                     " bodies rest after " + std::to_string(kPhysicsFrames) + " frames";
        if (check.exitCode != 0 || check.output.find(expected) == std::string::npos)
            Fail("the boxes do not all come to rest", check);
        s_Games[{scene, count}] = executable;
        return executable;
    }
    // The check: fixed steps turn every cube by exactly the frame time.
    const ProgramResult check =
        RunProgram(executable,
                   {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "100",
                    "-sample-game-report", std::to_string(kCheckFrames)},
                   options);
    char expected[128];
    snprintf(expected, sizeof(expected), ": %d frames in %.3f s, turned %.3f degrees", kCheckFrames,
             kCheckFrames * kCheckStep, kDegreesPerSecond * kCheckFrames * kCheckStep);
    if (check.exitCode != 0 || check.output.find(std::string("Turner Turning Cube") + expected) == std::string::npos)
        Fail("the sample game does not turn its cubes as it should", check);
    s_Games[{scene, count}] = executable;
    return executable;
}

// With a frame step, every frame advances game time by it (one physics step a frame at 0.02); the
// frames run back to back, unpaced.
double EngineRun(const std::string& executable, int frames, bool windowed, const char* frameStep = nullptr)
{
    std::vector<std::string> arguments = {"-logfile", "/dev/null", "-quit-after-frames", std::to_string(frames)};
    if (frameStep != nullptr)
        arguments.insert(arguments.end(), {"-frame-step", frameStep, "-no-frame-pacing"});
    if (windowed)
        arguments.insert(arguments.end(), {"-screen-width", "640", "-screen-height", "480"});
    else
        arguments.insert(arguments.end(), {"-batchmode", "-nographics"});
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult result = RunProgram(executable, arguments, RunOptions(windowed));
    const double seconds = Seconds(start);
    if (result.exitCode != 0 || result.timedOut)
        Fail("the player did not end cleanly", result);
    return seconds;
}

// ---- the peer

// Turns at the sample game's rate.
std::string GodotTurner()
{
    return "extends Spatial\n"
           "\n"
           "func _process(delta):\n"
           "\trotate_y(deg2rad(" +
           std::to_string(kDegreesPerSecond) + ") * delta)\n";
}

// The end of both scenes' _ready: a light and a camera where the sample game's are; then their
// _process up to the last frame's branch: the frames counted, the clock read at START.
std::string GodotViewAndFrameCount()
{
    return "\tvar light = DirectionalLight.new()\n"
           "\tlight.rotation_degrees = Vector3(-50, 150, 0)\n"
           "\tadd_child(light)\n"
           "\tvar camera = Camera.new()\n"
           "\tcamera.translation = Vector3(0, 1.5, -5)\n"
           "\tcamera.rotation_degrees = Vector3(-16.7, 180, 0)\n"
           "\tadd_child(camera)\n"
           "\n"
           "func _process(delta):\n"
           "\tframes += 1\n"
           "\tif frames == START:\n"
           "\t\tstarted = OS.get_ticks_usec()\n"
           "\tif frames == FRAMES:\n";
}

std::string GodotMain(int count, int frames)
{
    // The same grid as the sample game's further cubes, and a camera where the game's is.
    return "extends Spatial\n"
           "\n"
           "const COUNT = " +
           std::to_string(count) +
           "\n"
           "const FRAMES = " +
           std::to_string(frames) +
           "\n"
           "const START = " +
           std::to_string(kShortRun) +
           "\n"
           "const Turner = preload(\"res://turner.gd\")\n"
           "var frames = 0\n"
           "var started = 0\n"
           "\n"
           "func _ready():\n"
           "\tvar mesh = CubeMesh.new()\n"
           "\tvar material = SpatialMaterial.new()\n"
           "\tmaterial.albedo_color = Color(0.9, 0.9, 0.9)\n"
           "\tmesh.material = material\n"
           "\tfor i in range(COUNT):\n"
           "\t\tvar node = MeshInstance.new()\n"
           "\t\tnode.mesh = mesh\n"
           "\t\tnode.set_script(Turner)\n"
           "\t\tnode.translation = Vector3((i % 100 - 50) * 1.5, (i / 100 % 100) * 1.5 - 5.0, 10.0 + (i / 10000) * "
           "2.0)\n"
           "\t\tnode.scale = Vector3(0.25, 0.25, 0.25)\n"
           "\t\tadd_child(node)\n" +
           GodotViewAndFrameCount() +
           "\t\tprint(\"turned \", get_child(0).rotation_degrees.y)\n"
           "\t\tprint(\"frame_usec \", float(OS.get_ticks_usec() - started) / max(1, FRAMES - START))\n"
           "\t\tget_tree().quit()\n";
}

// The falling boxes where the engine's stand, each a rigid body with a box shape and a cube mesh,
// over a static ground box; after frames frames it reports how many sleep.
std::string GodotFallingBoxes(int count, int frames)
{
    const std::string columns = std::to_string(kSampleGameFallingBoxColumns);
    const std::string half = std::to_string(kSampleGameFallingBoxSize * 0.5F);
    const std::string top = std::to_string(kSampleGameGroundTop);
    return "extends Spatial\n"
           "\n"
           "const COUNT = " +
           std::to_string(count) + "\nconst FRAMES = " + std::to_string(frames) +
           "\nconst START = " + std::to_string(kShortRun) +
           "\n"
           "var frames = 0\n"
           "var started = 0\n"
           "var bodies = []\n"
           "\n"
           "func _ready():\n"
           "\tvar half = " +
           half +
           "\n"
           "\tvar mesh = CubeMesh.new()\n"
           "\tmesh.size = Vector3(2 * half, 2 * half, 2 * half)\n"
           "\tvar shape = BoxShape.new()\n"
           "\tshape.extents = Vector3(half, half, half)\n"
           "\tvar ground = StaticBody.new()\n"
           "\tvar groundShape = CollisionShape.new()\n"
           "\tgroundShape.shape = BoxShape.new()\n"
           "\tgroundShape.shape.extents = Vector3(30, 0.5, 30)\n"
           "\tground.add_child(groundShape)\n"
           "\tvar groundMesh = MeshInstance.new()\n"
           "\tgroundMesh.mesh = CubeMesh.new()\n"
           "\tgroundMesh.mesh.size = Vector3(60, 1, 60)\n"
           "\tground.add_child(groundMesh)\n"
           "\tground.translation = Vector3(0, " +
           top +
           " - 0.5, 15)\n"
           "\tadd_child(ground)\n"
           "\tfor i in range(COUNT):\n"
           "\t\tvar body = RigidBody.new()\n"
           "\t\tvar collision = CollisionShape.new()\n"
           "\t\tcollision.shape = shape\n"
           "\t\tbody.add_child(collision)\n"
           "\t\tvar drawn = MeshInstance.new()\n"
           "\t\tdrawn.mesh = mesh\n"
           "\t\tbody.add_child(drawn)\n"
           "\t\tbody.translation = Vector3(i % " +
           columns + " - 20.0, " + top + " + half + 0.5 * (1 + i % 3), 5.0 + i / " + columns +
           ")\n"
           "\t\tadd_child(body)\n"
           "\t\tbodies.append(body)\n" +
           GodotViewAndFrameCount() +
           "\t\tvar resting = 0\n"
           "\t\tfor body in bodies:\n"
           "\t\t\tif body.sleeping:\n"
           "\t\t\t\tresting += 1\n"
           "\t\tprint(\"frame_usec \", float(OS.get_ticks_usec() - started) / max(1, FRAMES - START))\n"
           "\t\tprint(\"resting \", resting, \" of \", COUNT)\n"
           "\t\tget_tree().quit()\n";
}

// The drive scene for godot3 where it has the parts: a ground with the road's slope, a vehicle body
// on four wheels that drives up it for 7 s and then brakes, two kinematic walkers that walk into a
// wall, three followers that take the navigation's path to the first walker every frame, a gate on
// a hinge across the road, a chain of three links on pin joints under a held top, two trees, a
// label, a shadowed sun and a camera where the engine's game has them. It reports what it holds
// ("counts ..." as `DriveCounts` words them) and how far the car went.
std::string GodotDrive(int frames)
{
    return "extends Spatial\n"
           "\n"
           "const FRAMES = " +
           std::to_string(frames) + "\nconst START = " + std::to_string(kShortRun) +
           "\n"
           "var frames = 0\n"
           "var started = 0\n"
           "var car\n"
           "var walkers = []\n"
           "var followers = []\n"
           "var nav\n"
           "var gates = 0\n"
           "var links = 0\n"
           "var elapsed = 0.0\n"
           "\n"
           "func box(size, at, parent, body):\n"
           "\tvar shape = CollisionShape.new()\n"
           "\tshape.shape = BoxShape.new()\n"
           "\tshape.shape.extents = size * 0.5\n"
           "\tbody.add_child(shape)\n"
           "\tvar drawn = MeshInstance.new()\n"
           "\tdrawn.mesh = CubeMesh.new()\n"
           "\tdrawn.mesh.size = size\n"
           "\tbody.add_child(drawn)\n"
           "\tbody.translation = at\n"
           "\tparent.add_child(body)\n"
           "\treturn body\n"
           "\n"
           "func _ready():\n"
           "\tbox(Vector3(128, 1, 20), Vector3(64, -0.5, 10), self, StaticBody.new())\n"
           "\tvar slope = box(Vector3(128, 1, 40.2), Vector3(64, 1.5, 40), self, StaticBody.new())\n"
           "\tslope.rotation = Vector3(-atan(4.0 / 40.0), 0, 0)\n"
           "\tbox(Vector3(128, 1, 68), Vector3(64, 3.5, 94), self, StaticBody.new())\n"
           "\tfor place in [Vector3(64, 6, 108.8), Vector3(51.2, 6, 115.2)]:\n"
           "\t\tbox(Vector3(1, 4, 1), place, self, StaticBody.new())\n"
           "\tcar = VehicleBody.new()\n"
           "\tcar.mass = 1000\n"
           "\tbox(Vector3(1.6, 0.5, 3), Vector3(64, 0.8, 4), self, car)\n"
           "\tfor corner in [Vector3(-0.8, -0.2, 1.2), Vector3(0.8, -0.2, 1.2), Vector3(-0.8, -0.2, -1.2), "
           "Vector3(0.8, "
           "-0.2, -1.2)]:\n"
           "\t\tvar wheel = VehicleWheel.new()\n"
           "\t\twheel.translation = corner\n"
           "\t\twheel.wheel_radius = 0.35\n"
           "\t\twheel.suspension_travel = 0.3\n"
           "\t\twheel.suspension_stiffness = 40\n"
           "\t\twheel.wheel_rest_length = 0.3\n"
           "\t\twheel.use_as_traction = corner.z < 0\n"
           "\t\twheel.use_as_steering = corner.z > 0\n"
           "\t\tcar.add_child(wheel)\n"
           "\tvar gate = box(Vector3(4, 1.5, 0.2), Vector3(64, 0.9, 12), self, RigidBody.new())\n"
           "\tgate.mass = 20\n"
           "\tvar hinge = HingeJoint.new()\n"
           "\thinge.translation = Vector3(62, 0.9, 12)\n"
           // Its axis (the joint's z) upright.
           "\thinge.rotation_degrees = Vector3(90, 0, 0)\n"
           "\tadd_child(hinge)\n"
           "\thinge.set_node_a(hinge.get_path_to(gate))\n"
           "\tgates += 1\n"
           "\tvar above = box(Vector3(0.5, 0.5, 0.5), Vector3(100, 10, 10), self, StaticBody.new())\n"
           "\tfor i in range(3):\n"
           "\t\tvar link = box(Vector3(0.5, 0.5, 0.5), Vector3(100, 9 - i, 10), self, RigidBody.new())\n"
           "\t\tvar pin = PinJoint.new()\n"
           "\t\tpin.translation = Vector3(100, 9.5 - i, 10)\n"
           "\t\tadd_child(pin)\n"
           "\t\tpin.set_node_a(pin.get_path_to(above))\n"
           "\t\tpin.set_node_b(pin.get_path_to(link))\n"
           "\t\tabove = link\n"
           "\t\tlinks += 1\n"
           "\tbox(Vector3(1, 3, 20), Vector3(20.5, 1.5, 8), self, StaticBody.new())\n"
           "\tfor z in [8.0, 9.3]:\n"
           "\t\tvar walker = KinematicBody.new()\n"
           "\t\tvar capsule = CollisionShape.new()\n"
           "\t\tcapsule.shape = CapsuleShape.new()\n"
           "\t\tcapsule.shape.radius = 0.5\n"
           "\t\tcapsule.shape.height = 1.0\n"
           "\t\tcapsule.rotation = Vector3(PI / 2, 0, 0)\n"
           "\t\twalker.add_child(capsule)\n"
           "\t\twalker.translation = Vector3(12, 1.1, z)\n"
           "\t\tadd_child(walker)\n"
           "\t\twalkers.append(walker)\n"
           "\tnav = Navigation.new()\n"
           "\tadd_child(nav)\n"
           "\tvar plane = PlaneMesh.new()\n"
           "\tplane.size = Vector2(20, 16)\n"
           "\tvar mesh = NavigationMesh.new()\n"
           "\tmesh.create_from_mesh(plane)\n"
           "\tvar instance = NavigationMeshInstance.new()\n"
           "\tinstance.navmesh = mesh\n"
           "\tinstance.translation = Vector3(10, 0, 8)\n"
           "\tnav.add_child(instance)\n"
           "\tfor start in [Vector3(2, 0, 2), Vector3(2, 0, 14), Vector3(4, 0, 8)]:\n"
           "\t\tvar follower = Spatial.new()\n"
           "\t\tfollower.translation = start\n"
           "\t\tadd_child(follower)\n"
           "\t\tfollowers.append(follower)\n"
           "\tvar label = Label.new()\n"
           "\tlabel.text = \"Best laps\\nno laps yet\"\n"
           "\tadd_child(label)\n"
           "\tvar light = DirectionalLight.new()\n"
           "\tlight.rotation_degrees = Vector3(-50, 0, 0)\n"
           "\tlight.shadow_enabled = true\n"
           "\tadd_child(light)\n"
           "\tvar camera = Camera.new()\n"
           "\tcamera.translation = Vector3(64, 5, -4)\n"
           "\tcamera.rotation_degrees = Vector3(-16, 180, 0)\n"
           "\tadd_child(camera)\n"
           "\n"
           "func _physics_process(delta):\n"
           "\telapsed += delta\n"
           "\tcar.engine_force = 500.0 / 0.35 if elapsed < 7.0 else 0.0\n"
           "\tcar.brake = 0.0 if elapsed < 7.0 else 3000.0 / 0.35\n"
           "\tfor walker in walkers:\n"
           "\t\twalker.move_and_slide(Vector3(2, -9.81, 0), Vector3.UP)\n"
           "\tvar goal = walkers[0].translation\n"
           "\tfor follower in followers:\n"
           "\t\tvar path = nav.get_simple_path(follower.translation, Vector3(goal.x, 0, goal.z))\n"
           "\t\tif path.size() > 1 and follower.translation.distance_to(path[path.size() - 1]) > 1.5:\n"
           "\t\t\tfollower.translation = follower.translation.move_toward(path[1], 3.5 * delta)\n"
           "\n"
           "func _process(delta):\n"
           "\tframes += 1\n"
           "\tif frames == START:\n"
           "\t\tstarted = OS.get_ticks_usec()\n"
           "\tif frames == FRAMES:\n"
           "\t\tprint(\"counts vehicles 1 walkers \", walkers.size(), \" followers \", followers.size(), \" gates \", "
           "gates, \" links \", links)\n"
           "\t\tprint(\"car travel \", car.translation.z - 4.0)\n"
           "\t\tprint(\"frame_usec \", float(OS.get_ticks_usec() - started) / max(1, FRAMES - START))\n"
           "\t\tget_tree().quit()\n";
}

// A project of count turning cubes or falling boxes; each run rewrites its frame count. Physics
// steps at the frame rate the runs fix, one a frame, as the engine's do.
std::string GodotProject(Scene scene, int count)
{
    const std::string folder = GetWorkFolder() +
                               (scene == Scene::kDrive          ? "/godot-drive-"
                                : scene == Scene::kFallingBoxes ? "/godot-boxes-"
                                                                : "/godot-") +
                               std::to_string(count);
    mkdir(folder.c_str(), 0755);
    const bool written =
        WriteText(folder + "/project.godot", "config_version=4\n\n[application]\nrun/main_scene=\"res://main.tscn\"\n\n"
                                             "[display]\nwindow/size/width=640\nwindow/size/height=480\n"
                                             "window/vsync/use_vsync=false\n\n"
                                             "[physics]\ncommon/physics_fps=50\n") &&
        WriteText(folder + "/main.tscn", "[gd_scene load_steps=2 format=2]\n\n[ext_resource path=\"res://main.gd\" "
                                         "type=\"Script\" id=1]\n\n[node name=\"Main\" type=\"Spatial\"]\nscript = "
                                         "ExtResource( 1 )\n") &&
        WriteText(folder + "/turner.gd", GodotTurner());
    if (!written)
    {
        fprintf(stderr, "SceneFrame: cannot write the peer's project into %s\n", folder.c_str());
        std::abort();
    }
    return folder;
}

ProgramResult GodotRun(const std::string& godot, const std::string& project, Scene scene, int count, int frames,
                       bool windowed, double* seconds)
{
    if (!WriteText(project + "/main.gd", scene == Scene::kDrive          ? GodotDrive(frames)
                                         : scene == Scene::kFallingBoxes ? GodotFallingBoxes(count, frames)
                                                                         : GodotMain(count, frames)))
    {
        fprintf(stderr, "SceneFrame: cannot write the peer's script\n");
        std::abort();
    }
    // Fixed steps of 0.02 s, run as fast as it can (no real-time synchronisation), as -frame-step does.
    std::vector<std::string> arguments = {"--audio-driver", "Dummy", "--fixed-fps", "50", "--path", project};
    if (!windowed)
        arguments.insert(arguments.begin(), {"--no-window", "--disable-render-loop"});
    const auto start = std::chrono::steady_clock::now();
    ProgramResult result = RunProgram(godot, arguments, RunOptions(true));
    *seconds = Seconds(start);
    if (result.exitCode != 0 || result.timedOut)
        Fail("godot3 did not end cleanly", result);
    return result;
}

// The peer's project for count cubes, checked once: its cubes turn at the same rate; or for count
// falling boxes: all of them rest after the timed frames.
std::string GodotCheckedProject(const std::string& godot, Scene scene, int count)
{
    static std::map<std::pair<Scene, int>, std::string> s_Projects;
    if (const auto found = s_Projects.find({scene, count}); found != s_Projects.end())
        return found->second;
    const std::string project = GodotProject(scene, count);
    double seconds = 0;
    if (scene == Scene::kDrive)
    {
        // The same parts as the engine's game, and a car that drives up the road.
        const ProgramResult check = GodotRun(godot, project, scene, count, kDriveFrames, false, &seconds);
        const size_t travel = check.output.find("car travel ");
        if (check.output.find("counts " + ExpectedDriveCounts().Text() + "\n") == std::string::npos ||
            travel == std::string::npos || atof(check.output.c_str() + travel + 11) < 10.0)
            Fail("godot3's drive scene does not hold or play the engine's parts", check);
        s_Projects[{scene, count}] = project;
        return project;
    }
    if (scene == Scene::kFallingBoxes)
    {
        const ProgramResult check = GodotRun(godot, project, scene, count, kPhysicsFrames, false, &seconds);
        const std::string expected = "resting " + std::to_string(count) + " of " + std::to_string(count) + "\n";
        if (check.output.find(expected) == std::string::npos)
            Fail("godot3's boxes do not all come to rest", check);
        s_Projects[{scene, count}] = project;
        return project;
    }
    const ProgramResult check = GodotRun(godot, project, scene, count, kCheckFrames, false, &seconds);
    const size_t at = check.output.find("turned ");
    const double turned = at != std::string::npos ? atof(check.output.c_str() + at + 7) : -1000.0;
    // Its first frames may take a shorter step than the fixed one: two steps of slack.
    if (std::fabs(turned - kDegreesPerSecond * kCheckFrames * kCheckStep) > 2 * kDegreesPerSecond * kCheckStep)
        Fail("godot3 does not turn its cubes as the engine does", check);
    s_Projects[{scene, count}] = project;
    return project;
}

// Long enough that the frames outweigh the start-up's jitter (about a tenth of a second, several
// on a busy host, where 500 headless frames of 1,000 cubes take less); the falling boxes' frames
// run from the fall to the rest.
int LongRun(Scene scene, int count, bool windowed)
{
    if (scene == Scene::kDrive)
        return kDriveFrames - kShortRun;
    if (scene == Scene::kFallingBoxes)
        return kPhysicsFrames - kShortRun;
    if (count >= 10000)
        return 150;
    return windowed ? 500 : 3000;
}

void BM_SceneFrameEngine(benchmark::State& state, bool windowed, Scene scene = Scene::kTurningCubes)
{
    const int count = int(state.range(0));
    if (windowed && GetDisplay().name.empty())
    {
        state.SkipWithError("no X server: no windowed run");
        return;
    }
    const std::string game = EngineGame(scene, count);
    const int frames = LongRun(scene, count, windowed);
    // Fixed steps run back to back, as the peer's --fixed-fps 50 runs.
    const char* step = "0.02";
    for (auto _ : state)
    {
        const double perFrame =
            (EngineRun(game, kShortRun + frames, windowed, step) - EngineRun(game, kShortRun, windowed, step)) / frames;
        state.SetIterationTime(std::max(perFrame, 1e-9));
        state.counters["ms_per_frame"] = perFrame * 1000.0;
    }
    state.counters["objects"] = count;
}

void BM_SceneFramePeer(benchmark::State& state, bool windowed, Scene scene = Scene::kTurningCubes)
{
    const int count = int(state.range(0));
    const std::string godot = FindGodot();
    if (godot.empty())
    {
        state.SkipWithError("godot3 is not installed: the engine's times stand alone");
        return;
    }
    if (GetDisplay().name.empty())
    {
        state.SkipWithError("no X server: godot3 needs one even without a window");
        return;
    }
    const std::string project = GodotCheckedProject(godot, scene, count);
    const int frames = LongRun(scene, count, windowed);
    for (auto _ : state)
    {
        // Timed by the peer's own clock between the same frames: its process takes about a second
        // and a half to start and end whatever it does, too unsteady a part to subtract.
        double seconds = 0;
        const ProgramResult result = GodotRun(godot, project, scene, count, kShortRun + frames, windowed, &seconds);
        const size_t at = result.output.find("frame_usec ");
        if (at == std::string::npos)
            Fail("godot3 did not report its frame time", result);
        const double perFrame = atof(result.output.c_str() + at + 11) * 1e-6;
        state.SetIterationTime(std::max(perFrame, 1e-9));
        state.counters["ms_per_frame"] = perFrame * 1000.0;
    }
    state.counters["objects"] = count;
}

void BM_SceneFrameEngine_Headless(benchmark::State& state)
{
    BM_SceneFrameEngine(state, false);
}
void BM_SceneFrameEngine_Windowed(benchmark::State& state)
{
    BM_SceneFrameEngine(state, true);
}
void BM_SceneFramePeer_Headless(benchmark::State& state)
{
    BM_SceneFramePeer(state, false);
}
void BM_SceneFramePeer_Windowed(benchmark::State& state)
{
    BM_SceneFramePeer(state, true);
}
void BM_PhysicsFrameEngine_Headless(benchmark::State& state)
{
    BM_SceneFrameEngine(state, false, Scene::kFallingBoxes);
}
void BM_PhysicsFrameEngine_Windowed(benchmark::State& state)
{
    BM_SceneFrameEngine(state, true, Scene::kFallingBoxes);
}
void BM_PhysicsFramePeer_Headless(benchmark::State& state)
{
    BM_SceneFramePeer(state, false, Scene::kFallingBoxes);
}
void BM_PhysicsFramePeer_Windowed(benchmark::State& state)
{
    BM_SceneFramePeer(state, true, Scene::kFallingBoxes);
}
void BM_DriveFrameEngine_Headless(benchmark::State& state)
{
    BM_SceneFrameEngine(state, false, Scene::kDrive);
}
void BM_DriveFrameEngine_Windowed(benchmark::State& state)
{
    BM_SceneFrameEngine(state, true, Scene::kDrive);
}
void BM_DriveFramePeer_Headless(benchmark::State& state)
{
    BM_SceneFramePeer(state, false, Scene::kDrive);
}
void BM_DriveFramePeer_Windowed(benchmark::State& state)
{
    BM_SceneFramePeer(state, true, Scene::kDrive);
}
} // namespace

#define SCENE_FRAME_RUNS(function)                                                                                     \
    BENCHMARK(function)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
SCENE_FRAME_RUNS(BM_SceneFrameEngine_Headless);
SCENE_FRAME_RUNS(BM_SceneFramePeer_Headless);
SCENE_FRAME_RUNS(BM_SceneFrameEngine_Windowed);
SCENE_FRAME_RUNS(BM_SceneFramePeer_Windowed);
#define PHYSICS_FRAME_RUNS(function)                                                                                   \
    BENCHMARK(function)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
PHYSICS_FRAME_RUNS(BM_PhysicsFrameEngine_Headless);
PHYSICS_FRAME_RUNS(BM_PhysicsFramePeer_Headless);
PHYSICS_FRAME_RUNS(BM_PhysicsFrameEngine_Windowed);
PHYSICS_FRAME_RUNS(BM_PhysicsFramePeer_Windowed);

BENCHMARK_COMPARE("BM_SceneFrameEngine_Headless/1000/iterations:1/manual_time",
                  "BM_SceneFramePeer_Headless/1000/iterations:1/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_SceneFrameEngine_Headless/10000/iterations:1/manual_time",
                  "BM_SceneFramePeer_Headless/10000/iterations:1/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_SceneFrameEngine_Windowed/1000/iterations:1/manual_time",
                  "BM_SceneFramePeer_Windowed/1000/iterations:1/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_SceneFrameEngine_Windowed/10000/iterations:1/manual_time",
                  "BM_SceneFramePeer_Windowed/10000/iterations:1/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_PhysicsFrameEngine_Headless/1000/iterations:1/manual_time",
                  "BM_PhysicsFramePeer_Headless/1000/iterations:1/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_PhysicsFrameEngine_Windowed/1000/iterations:1/manual_time",
                  "BM_PhysicsFramePeer_Windowed/1000/iterations:1/manual_time", "<=0.5");
// The drive game: one scene of each part (see GodotDrive).
#define DRIVE_FRAME_RUNS(function)                                                                                     \
    BENCHMARK(function)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
DRIVE_FRAME_RUNS(BM_DriveFrameEngine_Headless);
DRIVE_FRAME_RUNS(BM_DriveFramePeer_Headless);
DRIVE_FRAME_RUNS(BM_DriveFrameEngine_Windowed);
DRIVE_FRAME_RUNS(BM_DriveFramePeer_Windowed);
BENCHMARK_COMPARE("BM_DriveFrameEngine_Headless/1/iterations:1/manual_time",
                  "BM_DriveFramePeer_Headless/1/iterations:1/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_DriveFrameEngine_Windowed/1/iterations:1/manual_time",
                  "BM_DriveFramePeer_Windowed/1/iterations:1/manual_time", "<=0.5");
