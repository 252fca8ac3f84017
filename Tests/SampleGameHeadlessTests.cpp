// The sample game end to end without a window: the player started on the data folder that the
// sample-game writer makes loads the first scene with its objects, binds the scripts to them and
// runs their Start and Update with the scene's clock, and ends cleanly; and game scripts beside the
// sample game's own meet what a game maker's scripts and data folders bring: arguments, fields,
// downloads, sounds, the GI module and terrains. The animation, 3D physics, 2D physics and
// navigation games have files of their own beside this one.
#include "Tests/SampleGameHeadless.h"

namespace
{
TEST_F(SampleGameHeadless, TheScriptsStartAndTurnTheCubeByTheFrameTimeUntilTheGameQuits)
{
    // The scripts' number formatting threw TypeInitializationException: the data folder lacked the
    // runtime's native helper, and the runtime, opened locally, could not have bound a copy of it.
    // Fixed frame steps make the clock, and so the turn, exact: 25 steps of 0.02 s.
    const int frames = 25;
    const double step = 0.02;
    const ProgramResult result =
        Run({"-frame-step", "0.02", "-quit-after-frames", "100", "-sample-game-report", std::to_string(frames)});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_NE(std::string::npos, log.find("Loading " + m_Folder.PathOf("Game_Data/Managed/SampleGame.dll"))) << log;
    EXPECT_NE(std::string::npos, log.find("Turner started on Turning Cube\n")) << log;
    EXPECT_NE(std::string::npos, log.find("ArrowKeyMover started on Moving Cube\n")) << log;
    const double turned = kSampleGameTurnerDegreesPerSecond * step * frames;
    EXPECT_NE(std::string::npos,
              log.find("Turner Turning Cube: 25 frames in " + SampleGameFixed(step * frames) + " s, turned " +
                       SampleGameFixed(turned) + " degrees, now at " + SampleGameFixed(turned) + "\n"))
        << log;
    // No key is down: the second cube stays where the scene put it.
    EXPECT_NE(std::string::npos, log.find("ArrowKeyMover Moving Cube: 25 frames, at (1.750, -0.500, 0.000)\n")) << log;
    // The game itself quit, one frame after the reports, before the frame limit.
    EXPECT_EQ(std::string::npos, log.find("Closing after 100 frames")) << log;
    for (const char* fault :
         {"Could not produce class", "script on this Behaviour is missing", "Exception", "Failed to load"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
}

TEST_F(SampleGameHeadless, WithoutTheReportSwitchTheGameRunsOnUntilTheFrameLimit)
{
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "12"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("Closing after 12 frames")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Turner started")) << result.output;
}

// A script's camera texture on a machine without cameras (none can be made here): the texture is
// named "no camera available.", plays without capturing, and says why each read gives nothing.
TEST_F(SampleGameHeadless, AScriptsCameraTextureWithoutACameraPlaysEmptyAndSaysWhy)
{
    WriteGame({{"Camera Probe", {"WebCamProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "6"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    if (log.find("WebCamProbe devices 0\n") == std::string::npos)
        GTEST_SKIP() << "this machine has a camera";
    for (const char* line :
         {"WebCamProbe named no camera available.\n", "Cannot find webcam device no camera available..\n",
          "WebCamProbe playing True updated False\n",
          "Input color array length needs to match width * height, but 255 != 16 * 16\n",
          "WebCamProbe short array gives null True\n", "Cannot get pixels when webcam is not running\n",
          "WebCamProbe whole 256 pixel 0\n", "WebCamProbe asked 640 at 2997\n",
          "No available webcams are found. Either there is no webcam connected, or they are all "
          "in use by other applications (like Skype).\n",
          "WebCamProbe later updated False playing True\n", "WebCamProbe destroyed texture raises\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    // The pixel read and the whole-image read each say so once.
    EXPECT_EQ(2u, Count(log, "Cannot get pixels when webcam is not running\n")) << log;
}

// A string or a game object sent to a method taking an int or a float was unboxed as a number
// before its kind was looked at: the runtime's own assertion ended the player.
TEST_F(SampleGameHeadless, ArgumentsThatFitNoNumberParameterAreLoggedAndTheGameGoesOn)
{
    WriteGame({{"Messages", {"MessageReceiver", "MessageSender"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    // The pairs that fit are converted.
    EXPECT_NE(std::string::npos, log.find("TakesInt got 2\n")) << log;
    EXPECT_NE(std::string::npos, log.find("TakesFloat got hundredths 300\n")) << log;
    EXPECT_NE(std::string::npos, log.find("MessageSender went on after every call\n")) << log;
    // The four that do not go by name through reflection, which finds no method to take them.
    EXPECT_EQ(2u, Count(log, "MissingMethodException: Method 'PlayerScripts.MessageReceiver.TakesInt' not found.\n"))
        << log;
    EXPECT_EQ(2u, Count(log, "MissingMethodException: Method 'PlayerScripts.MessageReceiver.TakesFloat' not found.\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "TakesInt got")) << log;
    EXPECT_EQ(1u, Count(log, "TakesFloat got")) << log;
}

// A behaviour stored without its script's fields (an older data folder) was read with the streamed
// reader past its bytes: the scene file reported as corrupted and every field zeroed.
TEST_F(SampleGameHeadless, FieldsAbsentFromTheStoredBehaviourKeepTheirClassDefaults)
{
    // Two objects, so that a comparison made once for all behaviours would show on the second too.
    WriteGame({{"First Defaults", {"FieldDefaults"}}, {"Second Defaults", {"FieldDefaults"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(2u, Count(log, "FieldDefaults count 7 label seven values 3 after 11\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("is corrupted")) << log;
    EXPECT_EQ(std::string::npos, log.find("different serialization layout")) << log;
}

// The player starts its real-time GI module with the runtime and takes it down at the quit: a
// script's synchronous mode and indirect scale hold, and the game ends cleanly.
// The player installed its shell's input after the runtime had registered the input bindings, so
// the mapped-controller call, registered only for a shell that answers it, was never registered.
TEST_F(SampleGameHeadless, AScriptAsksThePlayersShellWhetherAControllerIsMapped)
{
    WriteGame({{"Joystick Probe", {"JoystickMappingProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "10"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_NE(std::string::npos, log.find("JoystickMappingProbe named False null False\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("cant resolve internal call")) << log;
}

TEST_F(SampleGameHeadless, AScriptReachesTheRealtimeGIModuleOfThePlayer)
{
    WriteGame({{"GI Probe", {"RealtimeGIProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "20"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_NE(std::string::npos, log.find("RealtimeGIProbe synchronous True scale hundredths 200\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}
} // namespace

// A game's script downloads a text from a server while its frames go on, reads the body and the
// response's header text, then posts a form; the server sees the player's version and user agent.
// A game's script streams a tone in realtime, as Ogg Vorbis (decoded as it arrives) and as WAV (read
// by the audio kit through the download's file calls), while the server holds back the second half
// of it: the clip is ready and plays (heard in the output) before the download is done.
TEST_F(SampleGameHeadless, AScriptsRealtimeClipPlaysBeforeItsDownloadIsDone)
{
    for (const TestSoundFormat format : {TestSoundFormat::kOggVorbis, TestSoundFormat::kWav16})
    {
        const bool ogg = format == TestSoundFormat::kOggVorbis;
        SCOPED_TRACE(ogg ? "ogg" : "wav");
        const std::string raw = m_Folder.PathOf(ogg ? "web-stream.raw" : "web-stream-wav.raw");
        m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
        LoopbackHttpServer server;
        LoopbackHttpServer::Response tone;
        const std::vector<uint8_t> bytes = EncodeTestSound(MakeSine(440, 0.5f, 44100, 20 * 44100), 44100, format);
        tone.body.assign(bytes.begin(), bytes.end());
        tone.holdAfterBodyBytes = int64_t(bytes.size() / 2);
        const char* song = ogg ? "/long.ogg" : "/long.wav";
        server.SetResponse(song, tone);
        const ProgramResult result = RunWebGame(server, "WebStreamClipProbe", "200 OK", song);
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        const std::string log = result.output + result.errors;
        EXPECT_NE(std::string::npos, log.find("WebStreamClipProbe ready, done False, channels 1 frequency 44100"))
            << log;
        EXPECT_NE(std::string::npos, log.find("WebStreamClipProbe playing True, done False")) << log;
        EXPECT_EQ(std::string::npos, log.find("Error")) << log;
        const std::vector<float> file = ReadRawStereo16(raw);
        const double loudest = LoudestTone(file, 440.0f);
        EXPECT_GT(loudest, 0.1) << "the stream's tone is not heard in " << file.size() / 2 << " frames";
    }
}

// A server that says a WAV tone is twice its size: the realtime clip's file is opened on that
// estimate while the download runs, plays what arrives, and once the download has ended short of
// it the voice plays to the end of the bytes and stops.
TEST_F(SampleGameHeadless, ARealtimeClipOfADownloadEndingShortOfItsLengthEndsWithIt)
{
    const std::string raw = m_Folder.PathOf("web-stream-short.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    LoopbackHttpServer server;
    LoopbackHttpServer::Response tone;
    const std::vector<uint8_t> bytes =
        EncodeTestSound(MakeSine(440, 0.5f, 44100, 44100), 44100, TestSoundFormat::kWav16);
    tone.body.assign(bytes.begin(), bytes.end());
    tone.contentLength = int64_t(bytes.size() * 2);
    tone.holdAfterBodyBytes = int64_t(bytes.size() / 2);
    server.SetResponse("/short.wav", tone);
    // The game asks for "/release" once its voice plays: the rest of the tone goes then.
    std::thread release(
        [&server]()
        {
            server.WaitForRequests(2);
            server.ReleaseHeld();
        });
    const ProgramResult result = RunWebGame(server, "WebStreamEndProbe", "200 OK", "/short.wav");
    server.ReleaseHeld();
    release.join();
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("WebStreamEndProbe ready, done False")) << log;
    EXPECT_NE(std::string::npos, log.find("WebStreamEndProbe ended, done True")) << log;
    const double loudest = LoudestTone(ReadRawStereo16(raw), 440.0f);
    EXPECT_GT(loudest, 0.1) << "the stream's tone is not heard";
}

// A game's script asks for a tracker module (XM) as a realtime stream and is refused, then takes
// the clip of its finished download: the module's song (one held 522.7 Hz tone of 64 rows) is
// rendered in stereo (7.68 s) and heard in the output.
TEST_F(SampleGameHeadless, AScriptsTrackerModulePlaysOnceDownloadedAndIsRefusedInRealtime)
{
    const std::string raw = m_Folder.PathOf("web-tracker.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    const ProgramResult result = RunWebTrackerGame(MakeTestTrackerModule(TestTrackerKind::kXM, 16));
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be "
                                          "fully downloaded before they can play."))
        << log;
    EXPECT_NE(std::string::npos, log.find("WebTrackerClipProbe realtime clip refused")) << log;
    EXPECT_NE(std::string::npos, log.find("WebTrackerClipProbe clip channels 2 frequency 44100 length 7.7")) << log;
    EXPECT_NE(std::string::npos, log.find("WebTrackerClipProbe playing True")) << log;
    const std::vector<float> file = ReadRawStereo16(raw);
    const double loudest = LoudestTone(file, 8363.0f / 16.0f);
    EXPECT_GT(loudest, 0.05) << "the module's tone is not heard in " << file.size() / 2 << " frames";
}

// A downloaded tracker module of a few kilobytes whose order list plays its pattern thirty times
// says it lasts 15 minutes (~325 MB of samples made whole): the script's clip of it is refused
// with the kit's error, and the game goes on to quit as its script asks.
TEST_F(SampleGameHeadless, AScriptsTrackerModuleThatPlaysForFifteenMinutesIsRefusedAsAWholeClip)
{
    std::vector<uint8_t> module = MakeTestTrackerModule(TestTrackerKind::kXM, 16, 256);
    module[64] = 30; // the song's length in orders, each naming the one pattern
    const ProgramResult result = RunWebTrackerGame(module);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("WebTrackerClipProbe no clip")) << log;
    EXPECT_EQ(std::string::npos, log.find("WebTrackerClipProbe clip channels")) << log;
    EXPECT_NE(
        std::string::npos,
        log.find("Error executing GetAudioManager().CreateFMODSoundFromWWW(...) (Not enough memory or resources. )"))
        << log;
}

// A game's script takes an audio clip of a finished download of a WAV tone (22050 Hz mono, 0.5 s
// of 440 Hz at half amplitude): the clip is ready, holds the tone's format and samples (read back:
// its peak and its 440 sign changes) and plays from an audio source, heard in the output (ALSA's
// default device pointed at a file); a clip of an MP3 is refused.
TEST_F(SampleGameHeadless, AScriptsClipOfAFinishedDownloadHoldsAndPlaysItsSound)
{
    const std::string raw = m_Folder.PathOf("web-clip.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    LoopbackHttpServer server;
    LoopbackHttpServer::Response tone;
    const std::vector<uint8_t> wav = EncodeTestSound(MakeSine(440, 0.5f, 22050, 11025), 22050, TestSoundFormat::kWav16);
    tone.body.assign(wav.begin(), wav.end());
    server.SetResponse("/tone.wav", tone);
    const ProgramResult result = RunWebGame(server, "WebClipProbe", "200 OK");
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("WebClipProbe clip ready True channels 1 frequency 22050 samples 11025 read "
                                          "True peak 50 crossings 439"))
        << log;
    EXPECT_NE(std::string::npos, log.find("WebClipProbe playing True")) << log;
    EXPECT_NE(std::string::npos, log.find("Streaming of 'mp3' on this platform is not supported")) << log;
    EXPECT_NE(std::string::npos, log.find("WebClipProbe mp3 clip refused")) << log;
    const std::vector<float> file = ReadRawStereo16(raw);
    const double loudest = LoudestTone(file, 440.0f);
    EXPECT_GT(loudest, 0.1) << "the download's tone is not heard in " << file.size() / 2 << " frames";
}

TEST_F(SampleGameHeadless, AScriptDownloadsATextAndPostsAFormThroughThePlayer)
{
    LoopbackHttpServer server;
    const ProgramResult result = RunWebGame(server, "WebDownloadProbe", "200 OK");
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex get("WebDownloadProbe get done error none text \\[hello from the loopback\\] headers "
                         "\\[HTTP/1.1 200 OK\\|[^\\]]*X-Probe: yes\\|[^\\]]*\\]\n");
    EXPECT_TRUE(std::regex_search(log, get)) << log;
    EXPECT_NE(std::string::npos, log.find("WebDownloadProbe post done error none text [saved]")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;

    const std::vector<LoopbackHttpServer::Request> requests = server.Requests();
    ASSERT_EQ(2u, requests.size()) << log;
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("/greeting", requests[0].target);
    EXPECT_EQ("POST", requests[1].method);
    EXPECT_EQ("/form", requests[1].target);
    EXPECT_EQ("name=probe&score=7", requests[1].body);
    for (const LoopbackHttpServer::Request& request : requests)
    {
        EXPECT_EQ(1u, LoopbackHttpServer::HeaderValues(request.head, "X-Tavlo-Version").size()) << request.head;
        const std::vector<std::string> agent = LoopbackHttpServer::HeaderValues(request.head, "User-Agent");
        ASSERT_EQ(1u, agent.size()) << request.head;
        EXPECT_EQ(0u, agent[0].find("TavloPlayer/")) << agent[0];
    }
}

// A game's script drops the web handlers it made: those a request holds stay its own until the
// request goes (the body is read through the request after full collections), those nobody holds
// are collected with their native handlers, and one disposed twice while its request runs stops
// the request with the write error.
TEST_F(SampleGameHeadless, AScriptsDroppedWebHandlersGoUnlessARequestHoldsThem)
{
#if defined(__SANITIZE_THREAD__)
    // The collector hands what it found unreachable to its finalizer thread after stopping the main
    // thread with signals, which the race detector does not count as synchronisation.
    GTEST_SKIP() << "the race detector cannot see the collector's hand-off to the finalizer thread";
#endif
    LoopbackHttpServer server;
    const std::string log =
        RunWebGameFor(server, "WebHandlerCollectionProbe", "200 OK",
                      {"WebHandlerCollectionProbe held text [saved] upload True\n",
                       "WebHandlerCollectionProbe dropped handlers given back True\n",
                       "WebHandlerCollectionProbe disposed while running: done True error Unable to write data\n"});
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

// A game's script sends web requests and waits on their operations in a coroutine: the body, a
// response header and the code come back in a later frame, a header the system sets is refused, a
// form is posted, a script download handler is handed the body in chunks, one that refuses stops
// its transfer, and a URL that cannot be parsed ends with its error.
TEST_F(SampleGameHeadless, AScriptSendsWebRequestsAndWaitsForThemInACoroutine)
{
    LoopbackHttpServer server;
    const std::string log =
        RunWebGameFor(server, "WebRequestProbe", "404 Not Found",
                      {"WebRequestProbe refused: Cannot override system-specified headers\n",
                       "WebRequestProbe refused: Cannot set a redirect limit higher than 128 redirects\n",
                       "WebRequestProbe redirect limit -1 upload progress -1\n",
                       "WebRequestProbe refused: Cannot create a data handler without payload data\n",
                       "WebRequestProbe refused: DownloadHandler has already been destroyed\n",
                       "WebRequestProbe refused a new URL once sent\n"});
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe get 404 done True operation True error none text [hello "
                                          "from the loopback] header [yes] later frame True\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe post 200 text [saved]\n")) << log;
    // The script handler's chunks are no larger than its 16-byte array; the announced length reaches
    // it before the body, and its CompleteContent before the operation completes.
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe script handler 404 text [hello from the loopback] announced "
                                          "23 largest chunk 16 completed True progress 1 bytes 23\n"))
        << log;
    // A handler that refuses stops the transfer: a body larger than its ring cannot all be taken.
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe refusing handler calls 1 error Unable to write data\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe bad url error Malformed URL\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;

    const std::vector<LoopbackHttpServer::Request> requests = server.Requests();
    ASSERT_EQ(4u, requests.size()) << log;
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ(std::vector<std::string>{"from the script"},
              LoopbackHttpServer::HeaderValues(requests[0].head, "X-Probe"));
    EXPECT_EQ("POST", requests[1].method);
    EXPECT_EQ("/form", requests[1].target);
    EXPECT_EQ("name=probe&score=7", requests[1].body);
    EXPECT_EQ(std::vector<std::string>{"application/x-www-form-urlencoded"},
              LoopbackHttpServer::HeaderValues(requests[1].head, "Content-Type"));
    for (const LoopbackHttpServer::Request& request : requests)
        EXPECT_EQ(std::vector<std::string>{"5.5.0"}, LoopbackHttpServer::HeaderValues(request.head, "X-Tavlo-Version"));
}

// A scene whose lightmap settings switch real-time lightmaps on at half the processors: loading it
// builds the GI kit on that many workers (by the scene's rule, below normal priority), a script's
// DynamicGI settings are read back as set, and the game ends cleanly with the workers joined.
TEST_F(SampleGameHeadless, AScenesLightmapSettingsStartTheRealtimeGIWorkersAndScriptsSetItsScaleAndMode)
{
    struct Case
    {
        bool realtime;
        int usage;
    };
    const int processors = systeminfo::GetProcessorCount();
    for (const Case c : {Case{true, 50}, Case{false, 100}})
    {
        SCOPED_TRACE(testing::Message() << (c.realtime ? "real-time lightmaps on at " : "off at ") << c.usage << "%");
        RealtimeGIGameOptions options;
        options.realtimeLightmaps = c.realtime;
        options.runtimeCPUUsage = c.usage;
        std::string error;
        ASSERT_TRUE(WriteRealtimeGIGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "20"});
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        const std::string& log = result.output;
        // The kit is built when the scene is synchronised, whether or not it then runs.
        const int workers = std::max(std::min(processors, int(float(processors) * float(c.usage) / 100.0F)), 1);
        EXPECT_EQ(1u, Count(log, "Setting up " + std::to_string(workers) + " worker threads for Enlighten.\n")) << log;
        EXPECT_EQ(size_t(workers), Count(log, " -> priority: 1 \n")) << log;
        for (const char* line : {"DynamicGIProbe synchronousMode False indirectScale 1.00\n",
                                 "DynamicGIProbe set synchronousMode True indirectScale 2.50\n",
                                 "Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000.",
                                 "DynamicGIProbe clamped indirectScale 5.00\n",
                                 "DynamicGIProbe frame 10 synchronousMode True indirectScale 5.00\n"})
            EXPECT_EQ(1u, Count(log, line)) << line << "\n" << log;
        EXPECT_NE(std::string::npos, log.find("Closing after 20 frames")) << log;
        for (const char* fault : {"Could not produce class", "Exception", "Failed to load", "Failed to create"})
            EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
    }
}

// A scene with real-time lightmaps whose GI folder holds one system: the player reads the system's
// file, the kit solves it into the scene's atlas texture, and a script reads the lit texels back.
// The probe script's DynamicGI.indirectScale (clamped to 5) scales all output. Without ambient the
// texels hold emission and bounce; a flat grey ambient (0.2, linear 0.0331) adds its light to both
// patches and its bounce to the receiver.
TEST_F(SampleGameHeadless, ASceneWithRealtimeGIDataLightsItsSystemsTexelsInTheAtlasTexture)
{
    for (const float ambient : {0.0F, 0.2F})
    {
        SCOPED_TRACE(ambient);
        CheckRealtimeGIDataGameTexels(ambient);
    }
}

// A script gives a renderer of the system a GI emission: the kit lights the system's clusters of
// its material with it, without any rendering, and the texels show it.
TEST_F(SampleGameHeadless, AScriptsEmissiveColourForARendererLightsItsGISystem)
{
    CheckRealtimeGIDataGameTexels(0.0F, true);
}

void SampleGameHeadless::CheckRealtimeGIDataGameTexels(float ambient, bool emissiveLamp)
{
    RealtimeGIGameOptions options;
    options.litSystem = true;
    options.emissiveLamp = emissiveLamp;
    options.flatAmbient = ColorRGBAf(ambient, ambient, ambient, 1.0F);
    const float environment = GammaToLinearSpace(ambient);
    std::string error;
    ASSERT_TRUE(WriteRealtimeGIGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "20"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    for (const char* fault : {"Failed opening GI file", "Failed loading Enlighten system data",
                              "Error adding Enlighten", "Exception", "is missing"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;

    // The irradiance and directional textures of the one atlas. The patches lie in a row along x
    // facing +z: the receiver's light comes from the emitter at -x, (0, 128, 128) at 0.5 + 0.5, and
    // the ambient's from all above; the emitter receives only the ambient, from above, (128, 128, 255).
    const auto decode = [](const int* rgbm, int channel)
    { return float(rgbm[channel]) / 255.0F * float(rgbm[3]) / 255.0F * 5.0F; };
    int lit = 0, directional = 0;
    for (size_t at = log.find("RealtimeGITexelProbe "); at != std::string::npos;
         at = log.find("RealtimeGITexelProbe ", at + 1))
    {
        int width = 0, height = 0, emitter[4] = {}, receiver[4] = {};
        ASSERT_EQ(10,
                  std::sscanf(log.c_str() + at, "RealtimeGITexelProbe %dx%d emitter %d %d %d %d receiver %d %d %d %d",
                              &width, &height, &emitter[0], &emitter[1], &emitter[2], &emitter[3], &receiver[0],
                              &receiver[1], &receiver[2], &receiver[3]))
            << log.substr(at, 120);
        EXPECT_EQ(8, width);
        EXPECT_EQ(8, height);
        if (receiver[0] < 16 && receiver[1] == 128)
        {
            ++directional;
            EXPECT_GT(receiver[3], 200) << "mostly from the emitter";
            EXPECT_LT(receiver[2], ambient > 0.0F ? 160 : 129);
            if (ambient > 0.0F)
            {
                EXPECT_EQ(128, emitter[0]);
                EXPECT_EQ(128, emitter[1]);
                EXPECT_EQ(255, emitter[2]);
                EXPECT_GT(emitter[3], 0);
            }
            else
                EXPECT_EQ(0, emitter[3]) << "no light, no direction";
            continue;
        }
        ++lit;
        // The receiver: half of the emission (2, 1, 0.5) at albedo 0.8, times 5, with the ambient's
        // light and its bounce off the emitter.
        const float step = 2.0F * 5.0F / 255.0F;
        const float received = 1.4F * environment * 5.0F;
        EXPECT_NEAR(4.0F + received, decode(receiver, 0), step);
        EXPECT_NEAR(2.0F + received, decode(receiver, 1), step);
        // The lamp's blue, made linear, on both patches: the receiver's own and its bounce.
        const float lamp = emissiveLamp ? 1.4F * GammaToLinearSpace(0.5F) * 5.0F : 0.0F;
        EXPECT_NEAR(1.0F + received + lamp, decode(receiver, 2), step);
        // The emitter, (10, 5, 2.5), is clamped to the output's range of 5.
        EXPECT_NEAR(5.0F, decode(emitter, 0), step);
        EXPECT_NEAR(2.5F + environment * 5.0F + (emissiveLamp ? GammaToLinearSpace(0.5F) * 5.0F : 0.0F),
                    decode(emitter, 2), step);
    }
    EXPECT_EQ(1, lit) << log;
    EXPECT_EQ(1, directional) << log;
    EXPECT_EQ(emissiveLamp, log.find("EmissiveLamp set") != std::string::npos) << log;
    EXPECT_NE(std::string::npos, log.find("Closing after 20 frames")) << log;
}

namespace
{
// A script makes a terrain of its own in the player: it writes and reads heights, places a tree on
// the ground, changes its colour but may not move it, and the tree follows the ground when the
// heights change (not while the change is delayed).
TEST_F(SampleGameHeadless, AScriptWritesAndReadsATerrainsHeightsAndTrees)
{
    WriteGame({{"Terrain Maker", {"TerrainScriptProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe resolution 33 x 33 size 100000 20000 100000\n")) << log;
    // Heights are kept as 16-bit samples: x / 64 reads back within 1/32767 (normalised); one sample
    // and the height between samples are world heights (of the 20 high terrain).
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe heights 2 x 3 125 156 sample 10000 between 5000\n")) << log;
    EXPECT_EQ(
        1u,
        Count(log, "TerrainScriptProbe out of bounds: Trying to access out-of-bounds terrain height information.\n"))
        << log;
    // World heights: 20 × 50 / 100 / 2 = 5 at x 50.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe terrain True active 1 ground 5000 lightmap -1\n")) << log;
    // The tree at x 0.25 stands on the ground (0.125 of the height), not at the 0.9 it was given.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe trees 1 prototypes 1 placed y 125 height 2000\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe refused: Cannot change the tree position.\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe index: index\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe raised 15000 tree delayed 125 then 750 red 200\n")) << log;
    // Details: a 64 square map of 4 × 4 patches of 16 samples, counts written and read back in
    // their rectangle, prototypes and texture layers as the script gave them.
    EXPECT_EQ(1u,
              Count(log, "TerrainScriptProbe details 64 per patch 16 speed 250 tint 250 750 count 7 0 layers 1 grass "
                         "500 2000 mode 1 splat 1 8000 500 alpha 1\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe alphamaps: Invalid argument for GetAlphaMaps\n")) << log;
    // A bias not above 0 is held to 0.001 with one warning; specular channels are held to 0 ... 1 and rounded to bytes.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe bias 500 then 1 specular 255 0 128 lightmap 3\n")) << log;
    EXPECT_EQ(1u, Count(log, "treeLODBiasMultiplier must be greater than 0. Clamp to 0.001.")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe probes 0\n")) << log; // the sample game has no probe
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe splat block 250 cleared True\n")) << log;
    // A rectangle of 2^40 counts is refused before an array of it is asked for.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe huge layer: Invalid argument for GetDetailLayer\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe negative width 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe null trees: (null)\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe null prototype: Element 1 is null kept 1\n")) << log;
    // Without prototypes the tree's index names none: it is removed, and said so once.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe no prototypes: trees 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "Tree removed: invalid prototype 0")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe destroyed data raises\n")) << log;
}
} // namespace

namespace
{
// The sample data folder stored its sounds' resource as the absolute path the writer made it at,
// so a data folder moved elsewhere played no sound. The shipped game, made by its own writer and
// then moved beside the player, hums and knocks once at each of its crate's logged bounces.
TEST_F(SampleGameHeadless, TheShippedGameMovedToAnotherFolderHumsAndKnocksAtEachBounce)
{
    const std::string written = m_Folder.PathOf("Written_Data");
    const ProgramResult made = RunProgram(MAKE_SAMPLE_GAME_PATH, {written});
    ASSERT_EQ(0, made.exitCode) << made.output << made.errors;
    std::error_code failure;
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"), failure);
    std::filesystem::rename(written, m_Folder.PathOf("Game_Data"), failure);
    ASSERT_FALSE(failure) << failure.message();
    const std::string raw = m_Folder.PathOf("played.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "200"});
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_EQ(std::string::npos, result.output.find("Cannot create FMOD::Sound")) << result.output;
    const size_t knocks = Count(result.output, "Crate knock ");
    ASSERT_GE(knocks, 3u) << result.output;
    const std::vector<float> file = ReadRawStereo16(raw);
    // The hum: its amplitude 0.1 at the speaker's distance from the camera's listener.
    EXPECT_NEAR(0.1 / std::sqrt(1.5 * 1.5 + 5.0 * 5.0), LoudestTone(file, 220.0F), 0.005);
    // A knock starts where its tone, in windows of 10 ms, rises past a trace and to twice the
    // window before; the windows of one knock's rise count once.
    const size_t window = 480;
    size_t onsets = 0, lastOnset = 0;
    double before = 0;
    for (size_t at = 0; 2 * (at + window) <= file.size(); at += window)
    {
        const double level = StereoToneAmplitude(file, at, window, kSampleGameKnockFrequency);
        if (level > 0.004 && level > 2.0 * before && (onsets == 0 || at > lastOnset + 5 * window))
        {
            ++onsets;
            lastOnset = at;
        }
        before = level;
    }
    EXPECT_EQ(knocks, onsets) << result.output;
}

// One sound with NaN or infinite samples silenced a game's audio for the rest of its run: the
// mixer summed them into the whole mix and the device writer turned NaN into full scale. A script
// writes NaN and infinities over every fiftieth sample of its clip with SetData and plays it: the
// tone is heard at its level through the whole second, with no sample near full scale.
TEST_F(SampleGameHeadless, AClipAScriptFilledWithNaNIsHeardAndSilencesNothing)
{
    std::string error;
    ASSERT_TRUE(WriteAudioScriptGame(m_Folder.PathOf("Game_Data"), &error, "NaNClipWriter")) << error;
    const std::string raw = m_Folder.PathOf("played.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "1000"});
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    for (const char* line :
         {"NaNClipWriter wrote True read 0", "NaNClipWriter heard 1024 finite of 1024", "NaNClipWriter ended"})
        EXPECT_NE(std::string::npos, result.output.find(line)) << line << "\n" << result.output;
    const std::vector<float> file = ReadRawStereo16(raw);
    size_t first = 0;
    while (2 * first < file.size() && std::fabs(file[2 * first]) <= 1e-3f)
        ++first;
    const size_t window = 4800; // 0.1 s: 100 whole cycles of the 1 kHz tone
    ASSERT_GE(file.size() / 2, first + 9 * window) << "nothing, or the clip cut short";
    for (size_t w = 0; w < 9; ++w)
        EXPECT_NEAR(0.5, StereoToneAmplitude(file, first + w * window, window, 1000), 0.03) << "window " << w;
    float loudest = 0;
    for (const float sample : file)
        loudest = std::max(loudest, std::fabs(sample));
    EXPECT_LT(loudest, 0.6f) << "a sample near full scale";
}
} // namespace
