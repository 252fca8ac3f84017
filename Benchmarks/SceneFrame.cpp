// Frames of the sample game with 1,000 and 10,000 turning cubes, each turned by its script every
// frame: the player headless (-batchmode -nographics) and windowed (640 x 480, under a private X
// server when no display answers), in milliseconds per frame; beside it the same scene for Debian's
// godot3 runtime (a generated project: as many cubes, each a node whose script turns it every
// frame), headless (--no-window, which that runtime honours only on Windows, so also
// --disable-render-loop: nothing is drawn) and windowed. Where godot3 is absent the peer runs say so
// and the engine's times stand alone.
//
// The engine's frame time is the difference of two runs of the same folder, short and long, over the
// frames between them, so start-up and the scene's load are left out; the peer's is taken by its own
// clock over the same frames (its process start and end vary by more than its frames take). Before anything is timed,
// both runtimes run a few fixed frame steps and must report the turn that 90 degrees a second gives.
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

// The player beside a data folder with the sample scene and count turning cubes in all.
std::string EngineGame(int count)
{
    static std::map<int, std::string> s_Games;
    if (const auto found = s_Games.find(count); found != s_Games.end())
        return found->second;
    const std::string folder = GetWorkFolder() + "/engine-" + std::to_string(count);
    const std::string executable = folder + "/Game.x86_64";
    mkdir(folder.c_str(), 0755);
    // A hard link or a copy: the player looks for its data folder beside the file it runs from, which
    // a symbolic link would resolve to the build's own.
    if (link(SCENE_FRAME_PLAYER, executable.c_str()) != 0)
    {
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
    const ProgramResult made = RunProgram(SCENE_FRAME_MAKER, {folder + "/Game_Data", std::to_string(count - 1)});
    if (made.exitCode != 0)
        Fail("the sample game cannot be written", made);
    // The check: fixed steps turn every cube by exactly the frame time.
    ProgramOptions options = RunOptions(false);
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
    s_Games[count] = executable;
    return executable;
}

double EngineRun(const std::string& executable, int frames, bool windowed)
{
    std::vector<std::string> arguments = {"-logfile", "/dev/null", "-quit-after-frames", std::to_string(frames)};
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
           "\t\tadd_child(node)\n"
           "\tvar light = DirectionalLight.new()\n"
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
           "\tif frames == FRAMES:\n"
           "\t\tprint(\"turned \", get_child(0).rotation_degrees.y)\n"
           "\t\tprint(\"frame_usec \", float(OS.get_ticks_usec() - started) / max(1, FRAMES - START))\n"
           "\t\tget_tree().quit()\n";
}

// A project of count turning cubes; each run rewrites its frame count.
std::string GodotProject(int count)
{
    const std::string folder = GetWorkFolder() + "/godot-" + std::to_string(count);
    mkdir(folder.c_str(), 0755);
    const bool written =
        WriteText(folder + "/project.godot", "config_version=4\n\n[application]\nrun/main_scene=\"res://main.tscn\"\n\n"
                                             "[display]\nwindow/size/width=640\nwindow/size/height=480\n"
                                             "window/vsync/use_vsync=false\n") &&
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

ProgramResult GodotRun(const std::string& godot, const std::string& project, int count, int frames, bool windowed,
                       double* seconds)
{
    if (!WriteText(project + "/main.gd", GodotMain(count, frames)))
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

// The peer's project for count cubes, checked once: its cubes turn at the same rate.
std::string GodotCheckedProject(const std::string& godot, int count)
{
    static std::map<int, std::string> s_Projects;
    if (const auto found = s_Projects.find(count); found != s_Projects.end())
        return found->second;
    const std::string project = GodotProject(count);
    double seconds = 0;
    const ProgramResult check = GodotRun(godot, project, count, kCheckFrames, false, &seconds);
    const size_t at = check.output.find("turned ");
    const double turned = at != std::string::npos ? atof(check.output.c_str() + at + 7) : -1000.0;
    // Its first frames may take a shorter step than the fixed one: two steps of slack.
    if (std::fabs(turned - kDegreesPerSecond * kCheckFrames * kCheckStep) > 2 * kDegreesPerSecond * kCheckStep)
        Fail("godot3 does not turn its cubes as the engine does", check);
    s_Projects[count] = project;
    return project;
}

// Long enough that the frames outweigh the start-up's jitter (about a tenth of a second).
int LongRun(int count)
{
    return count >= 10000 ? 150 : 500;
}

void BM_SceneFrameEngine(benchmark::State& state, bool windowed)
{
    const int count = int(state.range(0));
    if (windowed && GetDisplay().name.empty())
    {
        state.SkipWithError("no X server: no windowed run");
        return;
    }
    const std::string game = EngineGame(count);
    const int frames = LongRun(count);
    for (auto _ : state)
    {
        const double perFrame =
            (EngineRun(game, kShortRun + frames, windowed) - EngineRun(game, kShortRun, windowed)) / frames;
        state.SetIterationTime(std::max(perFrame, 1e-9));
        state.counters["ms_per_frame"] = perFrame * 1000.0;
    }
    state.counters["objects"] = count;
}

void BM_SceneFramePeer(benchmark::State& state, bool windowed)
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
    const std::string project = GodotCheckedProject(godot, count);
    const int frames = LongRun(count);
    for (auto _ : state)
    {
        // Timed by the peer's own clock between the same frames: its process takes about a second
        // and a half to start and end whatever it does, too unsteady a part to subtract.
        double seconds = 0;
        const ProgramResult result = GodotRun(godot, project, count, kShortRun + frames, windowed, &seconds);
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
} // namespace

#define SCENE_FRAME_RUNS(function)                                                                                     \
    BENCHMARK(function)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
SCENE_FRAME_RUNS(BM_SceneFrameEngine_Headless);
SCENE_FRAME_RUNS(BM_SceneFramePeer_Headless);
SCENE_FRAME_RUNS(BM_SceneFrameEngine_Windowed);
SCENE_FRAME_RUNS(BM_SceneFramePeer_Windowed);

BENCHMARK_COMPARE("BM_SceneFrameEngine_Headless/1000/iterations:1/manual_time",
                  "BM_SceneFramePeer_Headless/1000/iterations:1/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_SceneFrameEngine_Headless/10000/iterations:1/manual_time",
                  "BM_SceneFramePeer_Headless/10000/iterations:1/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_SceneFrameEngine_Windowed/1000/iterations:1/manual_time",
                  "BM_SceneFramePeer_Windowed/1000/iterations:1/manual_time", "<=0.5");
BENCHMARK_COMPARE("BM_SceneFrameEngine_Windowed/10000/iterations:1/manual_time",
                  "BM_SceneFramePeer_Windowed/10000/iterations:1/manual_time", "<=0.5");
