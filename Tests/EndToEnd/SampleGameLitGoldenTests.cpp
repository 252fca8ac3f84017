// The lit cubes game in the windowed player: lights and layers, renderer notices to scripts, doors
// that occlude, light probes and real-time GI, flares, halos, projectors and legacy text components.
#include "Tests/EndToEnd/SampleGameGolden.h"

namespace
{
// Each cube of the wall, at the middle of its face, shows the lights that reach it and no other:
// the dim directional light on every drawn cube; a point light's colour on the cubes whose bounds
// its range meets, unless the light leaves out the cube's layer; the spot's yellow on the cube it
// shines at and not two cubes away; nothing of a cube on the layer the camera leaves out. Frame 2
// matches its golden image.
TEST_F(LitGame, EveryCubeShowsTheLightsThatReachItAndTheLeftOutLayerIsNotDrawn)
{
    const ProgramResult result = RunLitGame(LitGameOptions(), "lit", 3, "2");
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("lit-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width);
    ASSERT_EQ(kGoldenHeight, frame.height);
    const uint8_t* background = frame.At(1, 1);
    constexpr int kSun = 89; // 0.35 of full
    constexpr int kLit = kSun + 40;
    int hidden = 0, reached = 0;
    for (int row = 0; row < kLitGameRows; ++row)
        for (int column = 0; column < kLitGameColumns; ++column)
        {
            const LitGameCube cube = GetLitGameCube(column, row);
            const GoldenPixel at =
                GoldenPixelOf(kLitGameCamera, kLitGameFieldOfView, cube.position - Vector3f(0.0F, 0.0F, 0.3F));
            const uint8_t* pixel = frame.At(int(at.x), int(at.y));
            std::ostringstream where;
            where << "cube " << column << " " << row << " at pixel " << int(at.x) << ", " << int(at.y) << ": "
                  << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
            SCOPED_TRACE(where.str());
            if (cube.layer == kLitGameHiddenLayer)
            {
                ++hidden;
                EXPECT_TRUE(GoldenSamePixel(background, pixel, kGoldenChannelTolerance));
                continue;
            }
            const bool red = LitGamePointReaches(kLitGameRedLight, cube);
            const bool green = LitGamePointReaches(kLitGameGreenLight, cube) && cube.layer != kLitGameUnlitLayer;
            const bool blue = LitGamePointReaches(kLitGameBlueLight, cube);
            const int dx = column - kLitGameSpotLight.column, dy = row - kLitGameSpotLight.row;
            const bool yellow = dx == 0 && dy == 0;
            reached += red || green || blue || yellow ? 1 : 0;
            if (!yellow && std::max(std::abs(dx), std::abs(dy)) < 2)
            {
                // Beside the spot's cube, only that no other colour shows.
                EXPECT_LT(int(pixel[2]), kLit);
                continue;
            }
            EXPECT_EQ(red || yellow, int(pixel[0]) > kLit);
            EXPECT_EQ(green || yellow, int(pixel[1]) > kLit);
            EXPECT_EQ(blue, int(pixel[2]) > kLit);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_GE(int(pixel[channel]), kSun - kGoldenChannelTolerance);
        }
    EXPECT_GT(hidden, 10);
    EXPECT_GT(reached, 10);

    const std::string golden = TAVLO_GOLDEN_FOLDER + std::string("/lit-frame-0002.png");
    const std::string actual = m_Games.PathOf("lit-frames/frame-0002.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, "lit-frame-0002"));
}

size_t LitGameCount(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Scripts on renderers hear their notices through the player, under one camera and under two:
// OnBecameVisible once, in the first frame a camera sees the renderer, OnBecameInvisible in the
// early update of the frame after the first that none saw it, OnWillRenderObject once a frame per
// camera while seen (Update in frame 40 runs before that frame's render).
// A renderer enabled from OnWillRenderObject enters the scene at the next update pass: after the
// frame's rendering under one camera, so it is seen from the next frame; inside it under two (the
// second camera's cull runs one), where it is refused, once, by name, and stays out.
// A script that destroyed a renderer later in the scene from a visibility notice or from
// OnWillRenderObject left a freed renderer in the list being walked: of two victims, the one after
// the destroyer hears nothing more (a visibility victim nothing at all), the one before it was told
// already and hears that it became invisible as it goes; the game goes on.
TEST_F(LitGame, ScriptsHearTheirRenderersNoticesAndMayDestroyOrEnableRenderersFromThem)
{
    const std::string refusal = "Enabling or adding a Renderer during rendering; this is not allowed. Renderer "
                                "'Disabled Cube' will not be added.\n";
    for (const int cameras : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << cameras << " cameras");
        LitGameOptions game;
        game.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        game.scriptNamespace = "PlayerScripts";
        game.secondCamera = cameras == 2;
        float x = -6.0F;
        const auto cube = [&x](const char* name, std::vector<std::string> classes, bool enabled = true)
        {
            x += 1.0F;
            return LitGameOptions::ScriptedCube{name, Vector3f(x, -6.5F, 5.0F), std::move(classes), enabled};
        };
        const std::vector<std::string> logger = {"VisibilityNoticeLogger"};
        game.scriptedCubes = {
            cube("Watched Cube", {"VisibilityNoticeLogger", "ViewLeaver"}),
            cube("Still Cube", logger),
            cube("Enabler", {"RendererEnablerWhileRendering"}),
            cube("Disabled Cube", logger, false),
            cube("Seen Victim A", logger),
            cube("Seeing Destroyer", {"RendererDestroyerWhenVisible"}),
            cube("Seen Victim B", logger),
            cube("Drawn Victim A", logger),
            cube("Drawing Destroyer", {"RendererDestroyerWhileRendering"}),
            cube("Drawn Victim B", logger),
            cube("Camera Listener", {"CameraCallbackCounter"}),
        };
        const ProgramResult result = RunLitGame(game, "notices-" + std::to_string(cameras), 45, "44");
        const std::string& log = result.output;
        const auto heard = [&log](const std::string& name, const std::string& what)
        { return LitGameCount(log, name + " " + what + "\n"); };
        const auto became = [&log](const std::string& name) { return LitGameCount(log, name + " became "); };
        const auto drawn = [cameras](int renders)
        { return "was about to be drawn " + std::to_string(renders * cameras) + " times by frame 40"; };

        EXPECT_EQ(1u, heard("Still Cube", "became visible in frame 1")) << log;
        EXPECT_EQ(1u, heard("Still Cube", drawn(39))) << log;
        // Out of view in the renders of frames 10 to 19.
        EXPECT_EQ(1u, heard("Watched Cube", "became visible in frame 1")) << log;
        EXPECT_EQ(1u, heard("Watched Cube", "became invisible in frame 11")) << log;
        EXPECT_EQ(1u, heard("Watched Cube", "became visible in frame 20")) << log;
        EXPECT_EQ(1u, heard("Watched Cube", drawn(29))) << log;
        // Only as the scene goes at the end.
        for (const char* name : {"Still Cube", "Watched Cube"})
        {
            EXPECT_EQ(1u, heard(name, "became invisible in frame 45")) << name << "\n" << log;
            EXPECT_GT(log.find(std::string(name) + " became invisible in frame 45"),
                      log.find("Closing after 45 frames"));
        }

        EXPECT_EQ(1u, LitGameCount(log, "Enabling Disabled Cube while rendering: True\n")) << log;
        if (cameras == 1)
        {
            EXPECT_EQ(0u, LitGameCount(log, refusal)) << log;
            EXPECT_EQ(1u, heard("Disabled Cube", "became visible in frame 2")) << log;
            EXPECT_EQ(1u, heard("Disabled Cube", "became invisible in frame 45")) << log;
            EXPECT_EQ(1u, heard("Disabled Cube", drawn(38))) << log;
            EXPECT_EQ(2u, became("Disabled Cube")) << log;
        }
        else
        {
            EXPECT_EQ(1u, LitGameCount(log, refusal)) << log;
            EXPECT_EQ(1u, heard("Disabled Cube", drawn(0))) << log;
            EXPECT_EQ(0u, became("Disabled Cube")) << log;
        }

        for (const char* name : {"Seen Victim A", "Seen Victim B", "Drawn Victim A", "Drawn Victim B"})
        {
            const std::string destroyer = std::string(name).rfind("Seen", 0) == 0 ? "Seeing" : "Drawing";
            EXPECT_EQ(1u, LitGameCount(log, destroyer + " Destroyer destroys the renderer of " + name + ": True\n"))
                << log;
        }
        // Of the visibility notice's victims, one heard it before the destroyer (and that it became
        // invisible as it went), the other, after the destroyer, nothing.
        const size_t seenA = became("Seen Victim A"), seenB = became("Seen Victim B");
        EXPECT_EQ(2u, seenA + seenB) << log;
        EXPECT_TRUE(seenA == 0 || seenB == 0) << log;
        for (const char* name : {"Seen Victim A", "Seen Victim B"})
            if (became(name) != 0)
            {
                EXPECT_EQ(1u, heard(name, "became visible in frame 1")) << log;
                EXPECT_EQ(1u, heard(name, "became invisible in frame 1")) << log;
                EXPECT_LT(log.find(std::string(name) + " became visible"), log.find("Seeing Destroyer destroys"));
            }
            else
                EXPECT_EQ(1u, heard(name, drawn(0))) << log;
        // Both of OnWillRenderObject's victims heard the notices, which come first; one was called
        // before the destroyer, the other not at all.
        for (const char* name : {"Drawn Victim A", "Drawn Victim B"})
        {
            EXPECT_EQ(1u, heard(name, "became visible in frame 1")) << log;
            EXPECT_EQ(1u, heard(name, "became invisible in frame 1")) << log;
            EXPECT_EQ(2u, became(name)) << log;
        }
        const std::string once = "was about to be drawn 1 times by frame 40";
        EXPECT_EQ(1u, heard("Drawn Victim A", drawn(0)) + heard("Drawn Victim B", drawn(0))) << log;
        EXPECT_EQ(1u, heard("Drawn Victim A", once) + heard("Drawn Victim B", once)) << log;
        // Every camera's managed callbacks, once a render each (39 renders before frame 40's
        // update); a handler's exception is logged once a call and the game goes on.
        const std::string callbacks = std::to_string(39 * cameras);
        EXPECT_EQ(1u, LitGameCount(log, "Camera callbacks by frame 40: pre-cull " + callbacks + ", pre-render " +
                                            callbacks + ", post-render " + callbacks + " from [Main Camera]" +
                                            (cameras == 2 ? "[Second Camera]" : "") + "\n"))
            << log;
        EXPECT_EQ(size_t(cameras), LitGameCount(log, "post-render handler failed")) << "once a camera\n" << log;
        // Nothing else is reported (the refusal and the exception are, with their source lines).
        std::string rest = log;
        if (const size_t at = rest.find(refusal); at != std::string::npos)
            rest.erase(at, rest.find('\n', rest.find("(Filename:", at)) - at);
        for (size_t at = rest.find("InvalidOperationException: post-render handler failed"); at != std::string::npos;
             at = rest.find("InvalidOperationException: post-render handler failed"))
            rest.erase(at, rest.find('\n', rest.find("(Filename:", at)) - at);
        EXPECT_EQ("", GoldenLogProblems(rest + result.errors));
    }
}

// The corridor of baked occlusion data, played: every cube that the open doors let the camera see
// is drawn and hears that it became visible; in frame 10 a script closes door 2, and the cubes
// behind it (baked or not) are culled from that frame's picture and hear that they became
// invisible in the next frame's early update, though nothing drawn stands in front of them; in
// frame 20 it opens the door again and they are seen in that frame.
TEST_F(LitGame, DoorsThatAScriptClosesHideTheCubesBehindThemUntilItOpensThem)
{
    const ProgramResult result = RunWrittenGame("occlusion", 25, "5,15", &WriteOcclusionGame);
    const std::string log = result.output + result.errors;
    EXPECT_EQ("", GoldenLogProblems(log));
    EXPECT_NE(std::string::npos, log.find("Door 2 closed in frame 10\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Door 2 opened in frame 20\n")) << log;
    const std::vector<OcclusionGameCube> cubes = GetOcclusionGameCubes();
    const GoldenImage open = ReadFrame(m_Games.PathOf("occlusion-frames"), 5);
    const GoldenImage closed = ReadFrame(m_Games.PathOf("occlusion-frames"), 15);
    ASSERT_EQ(kGoldenWidth, open.width);
    ASSERT_EQ(kGoldenWidth, closed.width);
    for (const OcclusionGameCube& cube : cubes)
    {
        SCOPED_TRACE(cube.name);
        const bool behindDoor = cube.cell >= kOcclusionGameToggledDoor;
        // The camera looks along +x: the screen's right is -z.
        const Vector3f d = cube.position - kOcclusionGameCamera;
        const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, 0.0F), 60.0F, Vector3f(-d.z, d.y, d.x));
        const uint8_t* background = open.At(1, 1);
        EXPECT_FALSE(GoldenSamePixel(background, open.At(int(at.x), int(at.y)), kGoldenChannelTolerance));
        EXPECT_EQ(behindDoor, GoldenSamePixel(background, closed.At(int(at.x), int(at.y)), kGoldenChannelTolerance));
        const std::string visible = cube.name + " became visible in frame ";
        EXPECT_EQ(behindDoor ? 2u : 1u, LitGameCount(log, visible)) << log;
        EXPECT_NE(std::string::npos, log.find(visible + "1\n"));
        const std::string invisible = cube.name + " became invisible in frame 11\n";
        EXPECT_EQ(behindDoor, log.find(invisible) != std::string::npos) << log;
        EXPECT_EQ(behindDoor, log.find(visible + "20\n") != std::string::npos) << log;
    }
    for (const int frame : {5, 15})
    {
        const std::string name = "occlusion-frame-" + std::string(frame == 5 ? "0005" : "0015");
        const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
        const std::string actual = m_Games.PathOf("occlusion-frames/frame-" + name.substr(name.size() - 4) + ".png");
        if (GoldenUpdateAsked())
        {
            ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
            continue;
        }
        EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
    }
}

#ifdef HAVE_PROBE_CELLS
// The probe field of the probe games: a 4 x 2 x 2 grid around the cubes, each probe off the grid a
// little so that no five probes lie on one sphere.
std::vector<Vector3f> JitteredProbePositions()
{
    std::vector<Vector3f> positions;
    int jitter = 0;
    for (float x : {-6.0F, -2.0F, 2.0F, 6.0F})
        for (float y : {-2.0F, 2.0F})
            for (float z : {-2.0F, 2.0F})
            {
                const float e = 0.01F * float(++jitter % 7);
                positions.emplace_back(x + e, y - e, z + 0.5F * e);
            }
    return positions;
}

// The field's light, in the order of its positions: red at its left end fading to blue at its right.
std::vector<SphericalHarmonicsL2> RedToBlueProbeLighting()
{
    std::vector<SphericalHarmonicsL2> lighting;
    for (float x : {-6.0F, -2.0F, 2.0F, 6.0F})
        for (int yz = 0; yz < 4; ++yz)
        {
            const float blue = (x + 6.0F) / 12.0F;
            SphericalHarmonicsL2 sh;
            sh.SetZero();
            sh.GetPtr(0)[0] = 0.8F * (1.0F - blue);
            sh.GetPtr(2)[0] = 0.8F * blue;
            lighting.push_back(sh);
        }
    return lighting;
}

// A field of probes, red at its left end fading to blue at its right, lights cubes that no light
// reaches: each takes the colour of the probes around it, and a cube below the field the colour of
// the hull face above it.
TEST_F(LitGame, CubesLitByProbesAloneTakeTheColourOfTheFieldAroundThemInsideAndBelowIt)
{
    const std::vector<SphericalHarmonicsL2> lighting = RedToBlueProbeLighting();
    const LightProbes::LightProbeData cells = MakeLightProbeCells(JitteredProbePositions());
    const ProgramResult result = RunWrittenGame("probes", 5, "3",
                                                [&](const std::string& folder, std::string* error)
                                                { return WriteLightProbeGame(folder, cells, lighting, error); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("probes-frames"), 3);
    ASSERT_EQ(kGoldenWidth, frame.width);
    std::map<std::string, const uint8_t*> seen;
    for (const ProbeGameCube& cube : kProbeGameCubes)
    {
        const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, cube.position);
        seen[cube.name] = frame.At(int(at.x), int(at.y));
    }
    std::string shown;
    for (const auto& [name, pixel] : seen)
        shown += name + " " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                 std::to_string(pixel[2]) + "; ";
    SCOPED_TRACE(shown);
    const auto red = [&](const char* name) { return int(seen[name][0]); };
    const auto blue = [&](const char* name) { return int(seen[name][2]); };
    EXPECT_GT(red("Left"), blue("Left") + 60);
    EXPECT_GT(blue("Right"), red("Right") + 60);
    EXPECT_GT(red("Left"), red("Middle"));
    EXPECT_GT(red("Middle"), red("Right"));
    EXPECT_LT(std::abs(red("Middle") - blue("Middle")), 30);
    EXPECT_GT(red("Below") + blue("Below"), 60);
    EXPECT_LT(std::abs(red("Below") - blue("Below")), 30);
    for (const auto& [name, pixel] : seen)
        EXPECT_LT(int(pixel[1]), 10) << name;
}

// The same field over two long bars: the one lit through its proxy volume shades from red at its
// left end to blue at its right, while the one lit by a single probe sample takes one colour.
TEST_F(LitGame, ABarLitThroughItsProbeVolumeShadesAcrossTheFieldWhereOneSampleDoesNot)
{
    const std::vector<SphericalHarmonicsL2> lighting = RedToBlueProbeLighting();
    const LightProbes::LightProbeData cells = MakeLightProbeCells(JitteredProbePositions());
    const ProgramResult result = RunWrittenGame("volume", 5, "3",
                                                [&](const std::string& folder, std::string* error)
                                                { return WriteLightProbeVolumeGame(folder, cells, lighting, error); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("volume-frames"), 3);
    ASSERT_EQ(kGoldenWidth, frame.width);
    struct Seen
    {
        int red, green, blue;
    };
    std::map<std::string, Seen> seen;
    std::string shown;
    for (const ProbeVolumeGameBar& bar : kProbeVolumeGameBars)
        for (const float x : {-4.0F, 0.0F, 4.0F})
        {
            // The bar's front face, half a unit nearer the camera than its centre.
            const Vector3f point(x, bar.position.y, -0.5F);
            const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, point);
            const uint8_t* pixel = frame.At(int(at.x), int(at.y));
            const std::string name = std::string(bar.name) + " " + std::to_string(int(x));
            seen[name] = Seen{pixel[0], pixel[1], pixel[2]};
            shown += name + ": " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                     std::to_string(pixel[2]) + "; ";
        }
    SCOPED_TRACE(shown);
    EXPECT_GT(seen["VolumeBar -4"].red, seen["VolumeBar -4"].blue + 60);
    EXPECT_GT(seen["VolumeBar 4"].blue, seen["VolumeBar 4"].red + 60);
    EXPECT_GT(seen["VolumeBar -4"].red, seen["VolumeBar 0"].red);
    EXPECT_GT(seen["VolumeBar 0"].red, seen["VolumeBar 4"].red);
    for (const char* end : {"ProbeBar -4", "ProbeBar 4"})
    {
        EXPECT_NEAR(seen["ProbeBar 0"].red, seen[end].red, 3) << end;
        EXPECT_NEAR(seen["ProbeBar 0"].blue, seen[end].blue, 3) << end;
    }
    EXPECT_GT(seen["ProbeBar 0"].red + seen["ProbeBar 0"].blue, 60) << "the single sample lights it";
    for (const auto& [name, pixel] : seen)
        EXPECT_LT(pixel.green, 10) << name;
}
#endif

// A point light's flare of three elements, played: once it has faded in, its red, green and blue
// spots lie on the line from the light's place on the screen through the screen's centre, at the
// light, halfway to the centre and just past it; nothing else of the black frame is lit.
TEST_F(LitGame, ALightsFlareDrawsItsElementsAlongTheLineThroughTheScreensCentre)
{
    const ProgramResult result = RunWrittenGame("flare", 31, "30", &WriteFlareGame);
    const std::string log = result.output + result.errors;
    EXPECT_EQ("", GoldenLogProblems(log));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("flare-frames"), 30);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const uint8_t* background = frame.At(kGoldenWidth - 2, 1);
    EXPECT_TRUE(GoldenSamePixel(background, frame.At(kGoldenWidth - 10, 10), kGoldenChannelTolerance));
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // The element's centre across the viewport, y counted up.
        const double v = 0.5 + (1.0 - double(kFlareGameElementPositions[i])) * (kFlareGameLightViewport - 0.5);
        const uint8_t* pixel = frame.At(int(v * kGoldenWidth), int((1.0 - v) * kGoldenHeight));
        EXPECT_FALSE(GoldenSamePixel(background, pixel, kGoldenChannelTolerance));
        // Red, green, then blue strongest.
        const int strongest = pixel[0] >= pixel[1] && pixel[0] >= pixel[2] ? 0 : (pixel[1] >= pixel[2] ? 1 : 2);
        EXPECT_EQ(i, strongest) << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
    }
    const std::string name = "flare-frame-0030";
    const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
    const std::string actual = m_Games.PathOf("flare-frames/frame-0030.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
}

// A point light with its halo flag, played: a soft orange disc around the light's place at the
// screen's centre, brightest in the middle and falling off outwards to nothing past its radius,
// red over green over blue as the light's colour.
TEST_F(LitGame, ALightsHaloIsASoftDiscThatFallsOffFromItsCentre)
{
    const ProgramResult result = RunWrittenGame("halo", 3, "2", &WriteHaloGame);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("halo-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width);
    // The radius in pixels at the light's depth, 60 degrees over the frame's height.
    const double radius =
        kHaloGameRadius / (std::tan(30.0 * 3.14159265358979 / 180.0) * kHaloGameDepth) * (kGoldenHeight / 2.0);
    const int cx = kGoldenWidth / 2, cy = kGoldenHeight / 2;
    const uint8_t* centre = frame.At(cx, cy);
    EXPECT_GT(int(centre[0]), 120) << int(centre[0]);
    EXPECT_GT(centre[0], centre[1]);
    EXPECT_GT(centre[1], centre[2]);
    int previous = 256;
    for (double along : {0.1, 0.4, 0.7, 0.9})
    {
        SCOPED_TRACE(along);
        // The centre lies on a pixel corner: pixel cx + d mirrors cx - 1 - d.
        const int d = int(along * radius);
        const int red = frame.At(cx + d, cy)[0];
        EXPECT_LT(red, previous) << "the halo falls off outwards";
        previous = red;
        EXPECT_NEAR(red, frame.At(cx - 1 - d, cy)[0], kGoldenChannelTolerance) << "left and right alike";
        EXPECT_NEAR(red, frame.At(cx, cy + d)[0], kGoldenChannelTolerance) << "round";
        EXPECT_NEAR(red, frame.At(cx, cy - 1 - d)[0], kGoldenChannelTolerance) << "round";
    }
    const uint8_t* outside = frame.At(cx + int(1.3 * radius), cy);
    EXPECT_LE(int(outside[0]) + outside[1] + outside[2], 3 * kGoldenChannelTolerance);
    const std::string name = "halo-frame-0002";
    const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
    const std::string actual = m_Games.PathOf("halo-frames/frame-0002.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
}

// The overlay game played: the projector adds red to the wall inside its frame only (around its
// own axis, right of the screen's middle, not mirrored to the left), the haloed light glows where
// it stands, the green GUI texture covers its share of the screen's top right corner over all of
// it, and the script's hit test names the overlay at its centre and nothing elsewhere.
TEST_F(LitGame, AProjectorAHaloAndAGUITextureShowInOneFrameAndTheOverlayIsHit)
{
    const ProgramResult result = RunWrittenGame("overlay", 4, "3", &WriteOverlayGame);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    EXPECT_NE(std::string::npos, result.output.find("HitTest at 256,192 names Overlay")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("HitTest at 20,20 names nothing")) << result.output;
    const GoldenImage frame = ReadFrame(m_Games.PathOf("overlay-frames"), 3);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const Vector3f origin(0.0F, 0.0F, 0.0F);
    const auto at = [&](const Vector3f& world)
    {
        const GoldenPixel p = GoldenPixelOf(origin, 60.0F, world);
        return frame.At(int(p.x), int(p.y));
    };
    const float depth = kOverlayGameWallDepth - 0.1F; // the wall's front face
    const uint8_t* wall = at(Vector3f(-5.0F, 3.0F, depth));
    EXPECT_NEAR(64, int(wall[0]), kGoldenChannelTolerance);
    EXPECT_NEAR(int(wall[0]), int(wall[1]), kGoldenChannelTolerance);
    // Inside the projector's frame (half its width at the wall: depth tan 10 degrees = 1.76).
    const float reach = depth * std::tan(0.5F * kOverlayGameProjectorFieldOfView * 3.14159265F / 180.0F);
    for (const Vector3f& offset : {Vector3f(0, 0, 0), Vector3f(0.8F * reach, 0.8F * reach, 0)})
    {
        const uint8_t* lit = at(kOverlayGameProjector + offset + Vector3f(0, 0, depth));
        EXPECT_GT(int(lit[0]), int(wall[0]) + 150) << "projected red at " << offset.x;
        EXPECT_NEAR(int(wall[1]), int(lit[1]), kGoldenChannelTolerance);
    }
    for (const Vector3f& outside :
         {kOverlayGameProjector + Vector3f(1.3F * reach, 0, depth), Vector3f(-kOverlayGameProjector.x, 0, depth)})
        EXPECT_NEAR(int(wall[0]), int(at(outside)[0]), kGoldenChannelTolerance) << "no red at " << outside.x;
    const uint8_t* halo = at(kOverlayGameHalo);
    EXPECT_GT(int(halo[0]), int(wall[0]) + 60);
    EXPECT_GT(halo[0], halo[1]);
    EXPECT_GT(halo[1], halo[2]);
    const uint8_t* overlay = frame.At(int(kOverlayGameOverlayCentre.x * kGoldenWidth),
                                      int((1.0F - kOverlayGameOverlayCentre.y) * kGoldenHeight));
    EXPECT_GT(int(overlay[1]), 200);
    EXPECT_LT(int(overlay[0]), 40);
    const uint8_t* beside = frame.At(int((kOverlayGameOverlayCentre.x - kOverlayGameOverlaySize) * kGoldenWidth),
                                     int((1.0F - kOverlayGameOverlayCentre.y) * kGoldenHeight));
    EXPECT_NEAR(int(wall[1]), int(beside[1]), kGoldenChannelTolerance) << "the overlay ends at its edge";
    const std::string name = "overlay-frame-0003";
    const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
    const std::string actual = m_Games.PathOf("overlay-frames/frame-0003.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
}

// The reflection probe game played: the probe captures the sky and the hidden wall around the
// cube as it awakes, and the cube shows that capture by each face's world normal. The face turned
// towards the camera shows the sky's -z face, behind the camera; the face turned to the right shows
// the yellow wall that only the probe sees; around the cube the camera's own sky shows its +z face.
TEST_F(LitGame, ACubeShowsTheRealTimeProbesCaptureOfTheSkyBehindTheCameraAndAWallOnlyTheProbeSees)
{
    const ProgramResult result = RunWrittenGame("reflection", 3, "2", &WriteReflectionProbeGame);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("reflection-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const double turn = kReflectionGameCubeTurn * M_PI / 180.0;
    const float half = 0.5F * kReflectionGameCubeSize;
    // A face's centre, its local normal turned about y.
    const auto faceCentre = [&](const Vector3f& n)
    {
        return Vector3f(float(n.x * std::cos(turn) + n.z * std::sin(turn)), n.y,
                        float(-n.x * std::sin(turn) + n.z * std::cos(turn))) *
               half;
    };
    const auto at = [&](const Vector3f& world)
    {
        const GoldenPixel p = GoldenPixelOf(kReflectionGameCamera, 60.0F, world);
        return frame.At(int(p.x), int(p.y));
    };
    const auto expectColour = [](const uint8_t* p, int r, int g, int b, const char* what)
    {
        EXPECT_NEAR(r, int(p[0]), kGoldenChannelTolerance) << what;
        EXPECT_NEAR(g, int(p[1]), kGoldenChannelTolerance) << what;
        EXPECT_NEAR(b, int(p[2]), kGoldenChannelTolerance) << what;
    };
    const ColorRGBA32 behind = kReflectionGameSky[1], ahead = kReflectionGameSky[0];
    expectColour(at(faceCentre(Vector3f(0.0F, 0.0F, -1.0F))), behind.r, behind.g, behind.b, "the front face");
    expectColour(at(faceCentre(Vector3f(1.0F, 0.0F, 0.0F))), 255, 255, 0, "the right face");
    expectColour(frame.At(10, 10), ahead.r, ahead.g, ahead.b, "the sky beside the cube");
    expectColour(frame.At(kGoldenWidth - 10, kGoldenHeight - 10), ahead.r, ahead.g, ahead.b,
                 "no wall in the camera's view");
    const std::string name = "reflection-frame-0002";
    const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
    const std::string actual = m_Games.PathOf("reflection-frames/frame-0002.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
}

// A particle's light in the player: the lights module's copy of a disabled white point light, in
// the red particle's colour, lights the wall behind the particle through the forward lighting
// passes; without the module the wall stays dark (no other light, no ambient).
TEST_F(LitGame, AParticlesLightCopyLightsTheWallBehindIt)
{
    for (bool lightsOn : {false, true})
    {
        SCOPED_TRACE(lightsOn);
        const std::string name = lightsOn ? "ParticleLight" : "ParticleNoLight";
        const ProgramResult result = RunWrittenGame(name, 6, "5",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteParticleLightGame(folder, lightsOn, error); });
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(m_Games.PathOf(name + "-frames"), 5);
        ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
        const GoldenPixel centre = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, Vector3f(0.0F, 0.0F, -2.0F));
        const uint8_t* p = frame.At(int(centre.x), int(centre.y));
        if (lightsOn)
        {
            EXPECT_GT(p[0], 60) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << "\n" << result.output;
            EXPECT_LT(p[1], 20);
            EXPECT_LT(p[2], 20);
        }
        else
            EXPECT_LT(p[0], 10) << int(p[0]);
    }
}

#ifdef HAVE_PROBE_CELLS
// The probe field without baked light beside a wall that a real-time red sun lights (the sun
// lights nothing drawn itself): the GI kit solves the wall and the probes from it, so the cubes
// glow red, most near the wall; with the sun off, or the wall's precomputed visibility shut towards
// the sun, they stay black.
TEST_F(LitGame, ARealtimeSunOnAWallLightsTheProbeLitCubesThroughTheRealtimeGIProbes)
{
    const LightProbes::LightProbeData cells = MakeLightProbeCells(JitteredProbePositions());
    const struct
    {
        const char* name;
        RealtimeGIProbeGameLight lighting;
    } runs[] = {{"giprobes", RealtimeGIProbeGameLight::kSun},
                {"giprobes-dark", RealtimeGIProbeGameLight::kNone},
                {"giprobes-shadowed", RealtimeGIProbeGameLight::kShadowedSun}};
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        const bool sunOn = run.lighting == RealtimeGIProbeGameLight::kSun;
        const std::string name = run.name;
        const ProgramResult result =
            RunWrittenGame(name, 20, "15",
                           [&](const std::string& folder, std::string* error)
                           { return WriteRealtimeGIProbeGame(folder, cells, run.lighting, error); });
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        EXPECT_NE(std::string::npos, result.output.find("Setting up ")) << result.output;
        const GoldenImage frame = ReadFrame(m_Games.PathOf(name + "-frames"), 15);
        ASSERT_EQ(kGoldenWidth, frame.width);
        std::map<std::string, const uint8_t*> seen;
        for (const ProbeGameCube& cube : kProbeGameCubes)
        {
            const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, cube.position);
            seen[cube.name] = frame.At(int(at.x), int(at.y));
        }
        std::string shown;
        for (const auto& [cube, pixel] : seen)
            shown += cube + " " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                     std::to_string(pixel[2]) + "; ";
        SCOPED_TRACE(shown);
        const auto red = [&](const char* cube) { return int(seen[cube][0]); };
        if (sunOn)
        {
            EXPECT_GT(red("Left"), 60);
            EXPECT_GT(red("Left"), red("Middle"));
            EXPECT_GT(red("Middle"), red("Right"));
        }
        for (const auto& [cube, pixel] : seen)
        {
            if (!sunOn)
            {
                EXPECT_LT(int(pixel[0]), 10) << cube;
            }
            EXPECT_LT(int(pixel[1]), 10) << cube;
            EXPECT_LT(int(pixel[2]), 10) << cube;
        }
    }
}

// The probes of the GI probe games: a 4 x 2 x 2 grid around the cubes.
LightProbes::LightProbeData MakeGIProbeFieldCells()
{
    std::vector<Vector3f> positions;
    for (float x : {-6.0F, -2.0F, 2.0F, 6.0F})
        for (float y : {-2.0F, 2.0F})
            for (float z : {-2.0F, 2.0F})
                positions.emplace_back(x, y, z);
    return MakeLightProbeCells(positions);
}

// A wall whose one renderer draws it red in its material's meta pass, under a white real-time sun
// or emitting red itself (its material real-time emissive, no sun): the GI renders the system's
// albedo and emission from the renderer, so what the wall sends the probes is red, and the cubes
// glow red with neither green nor blue, which a white wall would send them too.
TEST_F(LitGame, AWallOfRedAlbedoUnderAWhiteSunOrEmittingRedLightsTheProbeLitCubesRed)
{
    const LightProbes::LightProbeData cells = MakeGIProbeFieldCells();
    const struct
    {
        const char* name;
        RealtimeGIProbeGameLight lighting;
    } runs[] = {{"giredwall", RealtimeGIProbeGameLight::kWhiteSunOnRedWall},
                {"giemissivewall", RealtimeGIProbeGameLight::kEmissiveRedWall}};
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        const std::string name = run.name;
        const ProgramResult result =
            RunWrittenGame(name, 20, "15",
                           [&](const std::string& folder, std::string* error)
                           { return WriteRealtimeGIProbeGame(folder, cells, run.lighting, error); });
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        const GoldenImage frame = ReadFrame(m_Games.PathOf(name + "-frames"), 15);
        ASSERT_EQ(kGoldenWidth, frame.width);
        std::map<std::string, const uint8_t*> seen;
        for (const ProbeGameCube& cube : kProbeGameCubes)
        {
            const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, cube.position);
            seen[cube.name] = frame.At(int(at.x), int(at.y));
        }
        for (const auto& [cube, pixel] : seen)
        {
            SCOPED_TRACE(cube + " " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                         std::to_string(pixel[2]));
            EXPECT_LT(int(pixel[1]), 10);
            EXPECT_LT(int(pixel[2]), 10);
        }
        EXPECT_GT(int(seen["Left"][0]), 60);
        EXPECT_GT(int(seen["Left"][0]), int(seen["Right"][0]));
    }
}

// The same field lit by a green six-sided sky alone, the ambient sky colour red: with the
// environment lighting real-time the GI kit takes the sky as it is drawn, face by face, so the
// cubes glow green through the probes, and none of the red; baked, the sky stays out of the GI and
// the cubes stay dark.
TEST_F(LitGame, ASkyboxLightsTheProbeLitCubesThroughTheRealtimeGIEnvironment)
{
    const LightProbes::LightProbeData cells = MakeGIProbeFieldCells();
    for (const bool realtime : {true, false})
    {
        SCOPED_TRACE(realtime ? "real-time environment" : "baked environment");
        const std::string name = realtime ? "gisky" : "gisky-baked";
        const RealtimeGIProbeGameLight lighting =
            realtime ? RealtimeGIProbeGameLight::kSkybox : RealtimeGIProbeGameLight::kBakedSkybox;
        const ProgramResult result = RunWrittenGame(name, 20, "15",
                                                    [&](const std::string& folder, std::string* error) {
                                                        return WriteRealtimeGIProbeGame(folder, cells, lighting, error);
                                                    });
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        const GoldenImage frame = ReadFrame(m_Games.PathOf(name + "-frames"), 15);
        ASSERT_EQ(kGoldenWidth, frame.width);
        for (const ProbeGameCube& cube : kProbeGameCubes)
        {
            const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, cube.position);
            const uint8_t* pixel = frame.At(int(at.x), int(at.y));
            SCOPED_TRACE(std::string(cube.name) + " " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) +
                         "," + std::to_string(pixel[2]));
            EXPECT_LT(int(pixel[0]), 10);
            EXPECT_LT(int(pixel[2]), 10);
            if (realtime)
                EXPECT_GT(int(pixel[1]), 60);
            else
                EXPECT_LT(int(pixel[1]), 10);
        }
    }
}
#endif

// The ink of the two legacy text components in a captured frame: pixels of the mesh's colour inside
// the middle of the screen and of the GUI text's inside its box, either colour anywhere else, and
// the mesh's ink left and right of the middle (it is centred on its anchor).
struct TextComponentsInk
{
    int meshInside = 0, guiInside = 0, meshBox = 0, guiBox = 0, stray = 0, left = 0, right = 0;
};

template<class MeshColour, class GUIColour>
TextComponentsInk InkOfTextComponents(const GoldenImage& frame, MeshColour meshColour, GUIColour guiColour)
{
    // The GUI text's upper left in image rows (top down); one line of 16-pixel text below it.
    const int guiLeft = int(std::floor(kTextComponentsGameGUITextPosition.x * kGoldenWidth + 0.5F));
    const int guiTop = kGoldenHeight - int(std::floor(kTextComponentsGameGUITextPosition.y * kGoldenHeight + 0.5F));
    TextComponentsInk ink;
    for (int y = 0; y < kGoldenHeight; ++y)
        for (int x = 0; x < kGoldenWidth; ++x)
        {
            const uint8_t* p = frame.At(x, y);
            const bool inMesh =
                x > kGoldenWidth / 5 && x < kGoldenWidth * 4 / 5 && y > kGoldenHeight / 3 && y < kGoldenHeight * 2 / 3;
            const bool inGUI = x >= guiLeft - 1 && x < guiLeft + 40 && y >= guiTop - 1 && y < guiTop + 20;
            ink.meshInside += inMesh && meshColour(p);
            ink.guiInside += inGUI && guiColour(p);
            ink.meshBox += inMesh;
            ink.guiBox += inGUI;
            ink.stray += (!inMesh && meshColour(p)) || (!inGUI && guiColour(p));
            if (y > kGoldenHeight / 3 && y < kGoldenHeight * 2 / 3)
            {
                (x < kGoldenWidth / 2 ? ink.left : ink.right) += meshColour(p);
            }
        }
    return ink;
}

// The legacy text components played: the text mesh's glyphs show green around the screen's centre
// (its anchor) through the font's material its renderer took at load, the GUI text's yellow glyphs
// hang from their pixel-snapped upper left near the top left corner; each colour only where its
// text lies, and inside each text's box both ink and gaps (glyph shapes from the atlas, not quads).
TEST_F(LitGame, ATextMeshAndAGUITextShowTheirGlyphsWhereTheirTextsLie)
{
    const ProgramResult result = RunWrittenGame("text-components", 3, "2",
                                                [](const std::string& folder, std::string* error)
                                                { return WriteTextComponentsGame(folder, error); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("text-components-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
    const auto green = [](const uint8_t* p) { return p[1] > 120 && p[0] < 60; };
    const auto yellow = [](const uint8_t* p) { return p[0] > 120 && p[1] > 120 && p[2] < 100; };
    const TextComponentsInk ink = InkOfTextComponents(frame, green, yellow);
    EXPECT_GT(ink.meshInside, 150) << result.output << result.errors;
    EXPECT_LT(ink.meshInside, ink.meshBox / 2);
    EXPECT_GT(ink.guiInside, 40) << result.output << result.errors;
    EXPECT_LT(ink.guiInside, ink.guiBox / 2);
    EXPECT_EQ(0, ink.stray);
    EXPECT_GT(ink.left, 50);
    EXPECT_GT(ink.right, 50);
}

// The same game with a script on the GUI text: through the components' script calls the text mesh
// turns red (channels out of range clamped: 1.5, -0.2, 0.5 read back as 255 0 128) and the GUI text
// cyan with its text reversed, shown in the first captured frame; the values read back, the GUI
// text's own material instance kept between reads, and a text generator's characters and lines read
// into lists and arrays (a null list refused; the extents those given plus 0.0001) are logged as
// the script saw them.
TEST_F(LitGame, AScriptRecoloursATextMeshAndAGUITextAndReadsAGeneratorsCharactersAndLines)
{
    const ProgramResult result =
        RunWrittenGame("text-scripted", 3, "2",
                       [](const std::string& folder, std::string* error)
                       { return WriteTextComponentsGame(folder, error, "TextComponentsScripter"); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("TextMesh text MESH color 255 0 128 255 then 255 0 0 255 anchor MiddleCenter "
                                          "alignment Left size 0 font DejaVu Sans rich True"))
        << log;
    EXPECT_NE(std::string::npos, log.find("GUIText text IUG color 0 255 255 255 offset 2 -1 tab 8 material Text "
                                          "(Instance) kept True font DejaVu Sans"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("TextGenerator characters 6 6 lines 2 2 second line from 3 below True c "
                       "after a True vertices 24 24 extents 200.0001 100.0001 null list The results list "
                       "cannot be null"))
        << log;
    const GoldenImage frame = ReadFrame(m_Games.PathOf("text-scripted-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width) << log;
    const auto red = [](const uint8_t* p) { return p[0] > 120 && p[1] < 60 && p[2] < 100; };
    const auto cyan = [](const uint8_t* p) { return p[1] > 120 && p[2] > 120 && p[0] < 60; };
    const TextComponentsInk ink = InkOfTextComponents(frame, red, cyan);
    EXPECT_GT(ink.meshInside, 150) << log;
    EXPECT_LT(ink.meshInside, ink.meshBox / 2);
    EXPECT_GT(ink.guiInside, 40) << log;
    EXPECT_LT(ink.guiInside, ink.guiBox / 2);
    EXPECT_EQ(0, ink.stray);
    EXPECT_GT(ink.left, 50);
    EXPECT_GT(ink.right, 50);
}
} // namespace
