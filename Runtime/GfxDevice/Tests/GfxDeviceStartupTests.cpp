/*
 * Starts and stops the graphics device under many configurations and checks which renderers are
 * tried, which threading mode results and what remains after shutdown. A fixture installs build
 * and player settings and replaces the real-device factory with one that logs each request and
 * yields a recording null device only for renderers the test has listed as working. A test
 * prepares the command line and the forced-mode globals, calls InitializeGfxDevice and inspects
 * the device, the client in front of it and the log. The argument list, request log and recorder
 * counters are static, so a test resets what it measures before the step that changes it.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The command line keeps the pointers it is given: they must outlive the test.
void SetStartupArguments(const std::vector<const char*>& arguments)
{
    // Static because SetupArgv receives a pointer into this vector; a local one would leave that
    // pointer dangling on return. Only the pointers are stored, not the characters, so callers
    // pass string literals. Each call replaces the previous list.
    static std::vector<const char*> s_StartupArguments;
    s_StartupArguments = arguments;
    // The program name takes slot 0, as in a normal argv, so options begin at index 1:
    // {"-batchmode"} becomes {"player", "-batchmode"} with a count of 2. An empty list still gives
    // a count of 1.
    s_StartupArguments.insert(s_StartupArguments.begin(), "player");
    SetupArgv(int(s_StartupArguments.size()), s_StartupArguments.data());
}

// Records the render-target setups it is given and whether the render-texture map existed then.
class StartupRecordingDevice : public NullGfxDevice
{
public:
    // Static because the factory creates the device inside start-up, when a test has no instance
    // to reset yet. The values persist from one device to the next.
    static int s_TargetSetups;
    static bool s_MapReadyAtSetup;
    static int s_DeletedBuffers;

    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Counts deletions that arrive at this device. One issued through a client shows up here
        // when its command is carried out, not when it is requested.
        ++s_DeletedBuffers;
        NullGfxDevice::DeleteBuffer(buffer);
    }

protected:
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override
    {
        ++s_TargetSetups;
        // Overwritten by each setup, so it describes the latest one. The second condition holds
        // only if this very device sits in the main thread's slot, which is not so with a client
        // in front; the test that reads the flag therefore forces direct mode.
        s_MapReadyAtSetup = RenderTextureMap::IsInitialized() && GetMainThreadGfxDevice() == this;
        NullGfxDevice::SetRenderTargetsImpl(setup);
    }
};
int StartupRecordingDevice::s_TargetSetups = 0;
bool StartupRecordingDevice::s_MapReadyAtSetup = false;
int StartupRecordingDevice::s_DeletedBuffers = 0;

// The renderers the start-up asked for, in order; only those in s_StartupWorkingRenderers give a device.
std::string s_StartupTried;
// An empty list means that every start fails.
std::vector<int> s_StartupWorkingRenderers;
GfxDevice* MakeStartupTestDevice(int renderer)
{
    // Logged before the outcome is known, so failed attempts appear too. With only 4 working,
    // requests for 16 and then 4 leave "16 4 "; the trailing space is part of the expected
    // strings.
    s_StartupTried += std::to_string(renderer) + " ";
    for (int working : s_StartupWorkingRenderers)
        if (working == renderer)
            return TAVLO_NEW_ALIGNED(StartupRecordingDevice, kMemGfxDevice, 32)();
    return nullptr;
}

// Brings up the engine without graphics, so that each test starts the device itself. Managers put
// into context slots are remembered together with the previous occupant, which lets TearDown put
// the slots back.
class GfxDeviceStartupTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // A failure here leaves SetUp early; gtest then skips the test body but still runs
        // TearDown, which finds m_Installed empty.
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Build = Install<BuildSettings>(ManagerContext::kBuildSettings);
        m_Player = Install<PlayerSettings>(ManagerContext::kPlayerSettings);
        SetRealGfxDeviceFactoryForTesting(MakeStartupTestDevice);
        // Both live at namespace scope and would otherwise carry entries over from the test
        // before.
        s_StartupTried.clear();
        s_StartupWorkingRenderers.clear();
    }
    // The device goes first, while its factory, the settings managers and the engine still exist.
    // The globals and the manager slots follow, and the engine itself comes last.
    void TearDown() override
    {
        // For tests that already shut down this is a second call with no device left. For one that
        // stopped at a failed assertion it is the call that removes the device.
        DestroyGfxDevice();
        SetRealGfxDeviceFactoryForTesting(nullptr);
        // Leaves "player" as the whole command line, so that no option leaks into the next test.
        SetStartupArguments({});
        systeminfo::SetProcessorCountOverride(0);
        // -1 forces no renderer, the same value the renderer cases use for an unforced start.
        g_ForcedGfxRenderer = -1;
        g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
        g_ForcedGLLevel = 0;
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        // Newest first, so that a slot installed twice would end up with its oldest occupant. The
        // old pointer goes back before the object is destroyed, so the context never holds a dead
        // manager.
        for (auto it = m_Installed.rbegin(); it != m_Installed.rend(); ++it)
        {
            SetManagerPtrInContext(it->first, it->second.first);
            DestroySingleObject(it->second.second);
        }
        RuntimeStartupTest::TearDown();
    }
    // Creates a T, resets it, places it in the slot and records it for TearDown. The fixture keeps
    // ownership; the returned pointer is valid until TearDown.
    template<class T>
    T* Install(int slot)
    {
        T* manager = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        manager->Reset();
        // Must run before the slot is overwritten, or the previous occupant would be lost and
        // could not be restored.
        m_Installed.push_back({slot, {GetManagerPtrFromContext(slot), manager}});
        SetManagerPtrInContext(slot, manager);
        return manager;
    }

    BuildSettings* m_Build = nullptr;
    PlayerSettings* m_Player = nullptr;
    // Slot, then previous occupant and installed object. The first object is only put back; the
    // second is owned by the fixture and destroyed.
    std::vector<std::pair<int, std::pair<Object*, Object*>>> m_Installed;
};

// Checks the flag computation alone, without creating a device. An explicit threading option
// outranks batch mode and the processor count; without one, 8 processors give threading, while one
// processor, -batchmode or -automated gives none.
TEST_F(GfxDeviceStartupTest, ThreadingFollowsTheCommandLineBatchModeAndProcessorCount)
{
    struct Case
    {
        std::vector<const char*> arguments;
        int processors;
        uint32_t flags; // the threaded and direct bits that must come out
    };
    const uint32_t kThreaded = kGfxCreateDeviceThreaded, kDirect = kGfxCreateDeviceDirect;
    // The fifth row shows -force-gfx-mt winning over both batch mode and a single processor. The
    // last row keeps both bits, because the flags record each request and the choice between them
    // falls later.
    const Case cases[] = {
        {{}, 8, kThreaded},
        {{}, 1, 0},
        {{"-batchmode"}, 8, 0},
        {{"-automated"}, 8, 0},
        {{"-force-gfx-mt", "-batchmode"}, 1, kThreaded},
        {{"-force-gfx-st"}, 8, 0},
        {{"-force-gfx-direct", "-force-gfx-mt"}, 8, kThreaded | kDirect}, // direct wins at creation
    };
    for (const Case& c : cases)
    {
        SetStartupArguments(c.arguments);
        // A mode forced by the previous row must not carry over into this one.
        g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
        ParseGfxDeviceArgs();
        systeminfo::SetProcessorCountOverride(c.processors);
        // The additional-client bit goes in to show that incoming flags survive. With no option
        // and 8 processors the result must be exactly that bit plus the threaded one; comparing
        // for equality also rules out stray bits.
        const uint32_t working = GetGfxDeviceWorkingFlags(kGfxCreateDeviceAdditionalClient);
        EXPECT_EQ(c.flags | kGfxCreateDeviceAdditionalClient, working)
            << (c.arguments.empty() ? "" : c.arguments[0]) << " with " << c.processors << " processors";
    }
}

// Reads the order of attempts from the factory's log. The last resort, 17, is tried even if the
// list already contained it, which is why 17 can appear twice in a row.
TEST_F(GfxDeviceStartupTest, RenderersAreTriedForcedFirstThenInBuildOrderThenOpenGLCore)
{
    struct Case
    {
        int forced;
        std::vector<int32_t> built;
        std::vector<int> working;
        // Adds -force-gfx-without-build, with which a renderer the build does not list is tried
        // after all.
        bool withoutBuild;
        const char* tried;
        bool device;
        // Whether the "was not built from editor" message was logged. With the option above it can
        // be true although a device starts.
        bool refused;
    };
    // In row two 16 is listed first but does not work, so 4 follows and starts: "16 4 ". In row
    // three nothing is forced or listed, leaving only 17. Forcing 18 with just 2 listed is
    // attempted without the message, so being unlisted does not by itself lead to a refusal.
    const Case cases[] = {
        {-1, {4, 17}, {4, 17}, false, "4 ", true, false},
        {-1, {16, 4}, {4}, false, "16 4 ", true, false},
        {-1, {}, {}, false, "17 ", false, false},
        // A forced renderer the build does not list ends the start-up, even with OpenGL core listed.
        {11, {17}, {11, 17}, false, "", false, true},
        {11, {17}, {}, true, "11 17 17 ", false, true},
        {11, {17}, {11}, true, "11 ", true, true},
        // A forced renderer that fails is tried again from the list before the last resort.
        {17, {17, 4}, {4}, false, "17 17 4 ", true, false},
        {18, {2}, {}, false, "18 2 17 ", false, false},
        {4, {}, {4}, false, "4 ", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tried);
        SetStartupArguments(c.withoutBuild ? std::vector<const char*>{"-force-gfx-without-build"}
                                           : std::vector<const char*>{});
        m_Build->m_GraphicsAPIs = c.built;
        s_StartupWorkingRenderers = c.working;
        s_StartupTried.clear();
        // Written directly, as this test does not call ParseGfxDeviceArgs; the without-build
        // option is picked up from the command line during start-up.
        g_ForcedGfxRenderer = c.forced;
        // One capture for each row, so that a message from an earlier row cannot satisfy the
        // search below.
        LogCapture log;
        GfxDevice* device = InitializeGfxDevice(0);
        EXPECT_EQ(c.tried, s_StartupTried);
        EXPECT_EQ(c.device, device != nullptr);
        EXPECT_EQ(c.device, IsGfxDevice());
        const bool refused = log.Text().find("was not built from editor") != std::string::npos;
        EXPECT_EQ(c.refused, refused);
        DestroyGfxDevice();
    }
}

// Covers the order inside start-up: the render-texture map comes first, then exactly one target
// setup for the back buffer. Shutdown must remove the map along with the device.
TEST_F(GfxDeviceStartupTest, ADeviceSetsUpTheTargetMapsAndShutdownTakesThemDown)
{
    // The device itself, so that its calls are seen as they happen.
    SetStartupArguments({"-force-gfx-direct"});
    ParseGfxDeviceArgs();
    // Sufficient whatever the build lists, since 17 is also the last resort.
    s_StartupWorkingRenderers = {17};
    StartupRecordingDevice::s_TargetSetups = 0;
    StartupRecordingDevice::s_MapReadyAtSetup = false;
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, GetMainThreadGfxDevice());
    EXPECT_TRUE(RenderTextureMap::IsInitialized());
    // The back buffer was made the active target once the maps existed.
    EXPECT_EQ(1, StartupRecordingDevice::s_TargetSetups);
    EXPECT_TRUE(StartupRecordingDevice::s_MapReadyAtSetup);
    // Compares the surface objects themselves: the active colour target has to be the back buffer,
    // not merely one like it.
    EXPECT_EQ(device->GetBackBufferColorSurface().object, device->GetActiveRenderColorSurface(0).object);
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_FALSE(RenderTextureMap::IsInitialized());
}

TEST_F(GfxDeviceStartupTest, ForcedGraphicsJobsTurnOnTheSettingBeforeTheDeviceExists)
{
    for (bool forced : {false, true})
    {
        // Cleared in each round, so a true value can only come from the option.
        m_Player->graphicsJobs = false;
        SetStartupArguments(forced ? std::vector<const char*>{"-force-gfx-jobs"} : std::vector<const char*>{});
        InitializeGfxDevice(0); // no renderer works: the flag is set all the same
        EXPECT_EQ(forced, m_Player->graphicsJobs);
    }
}
} // namespace

namespace
{
bool StartupLogHas(const LogCapture& log, const char* text)
{
    return log.Text().find(text) != std::string::npos;
}

// Starts a device for each threading choice and checks what stands in front of the real one.
// Threaded mode gives a client whose worker has its own thread, non-threaded mode a client whose
// worker has none, and direct mode returns the real device itself.
TEST_F(GfxDeviceStartupTest, TheThreadingModeDecidesWhetherAClientAndARenderThreadStandInFront)
{
    struct Case
    {
        std::vector<const char*> arguments;
        int processors;
        int mode;
        bool client;
        // Looked at only when there is a client, so its value in the direct row has no effect.
        bool renderThread;
    };
    const Case cases[] = {
        {{}, 8, kGfxThreadingModeThreaded, true, true},
        {{}, 1, kGfxThreadingModeNonThreaded, true, false},
        {{"-batchmode"}, 8, kGfxThreadingModeNonThreaded, true, false},
        {{"-force-gfx-direct", "-force-gfx-mt"}, 8, kGfxThreadingModeDirect, false, false},
        {{"-force-gfx-st"}, 8, kGfxThreadingModeNonThreaded, true, false},
        {{"-force-gfx-mt", "-batchmode"}, 1, kGfxThreadingModeThreaded, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((c.arguments.empty() ? std::string("no option") : std::string(c.arguments[0])) + ", " +
                     std::to_string(c.processors) + " processors");
        SetStartupArguments(c.arguments);
        g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
        ParseGfxDeviceArgs();
        systeminfo::SetProcessorCountOverride(c.processors);
        // Every row starts from direct, so a threaded or non-threaded mode read afterwards was set
        // by this start and not left by the row before.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        s_StartupWorkingRenderers = {17};
        StartupRecordingDevice::s_TargetSetups = 0;
        LogCapture log;
        GfxDevice* device = InitializeGfxDevice(0);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(c.mode, GetGfxThreadingMode());
        // Null for a device that is not a client, which is how direct mode is recognised here.
        GfxDeviceClient* client = GfxDeviceClient::FromDevice(*device);
        EXPECT_EQ(c.client, client != nullptr);
        EXPECT_EQ(c.client, StartupLogHas(log, "GfxDevice: creating device client; threaded="));
        if (client != nullptr)
        {
            // The newline belongs to the searched text, so the digit must be the whole value.
            EXPECT_TRUE(StartupLogHas(log, c.renderThread ? "GfxDevice: creating device client; threaded=1\n"
                                                          : "GfxDevice: creating device client; threaded=0\n"));
            ASSERT_NE(nullptr, client->GetRealDevice());
            EXPECT_EQ(static_cast<GfxDevice*>(client->GetRealDevice()), GetUncheckedRealGfxDevice());
            EXPECT_EQ(c.renderThread, client->IsSerializingClient());
            ASSERT_NE(nullptr, client->GetGfxDeviceWorker());
            EXPECT_EQ(c.renderThread, client->GetGfxDeviceWorker()->IsThreaded());
            EXPECT_EQ(client->GetRealDevice()->GetRenderer(), client->GetRenderer());
            // The back buffer made active at start-up reached the real device, as its own back buffer.
            client->FinishRendering();
            // Read only after FinishRendering, because with a render thread the setup is queued
            // and might not have run before. Exactly one means it was neither lost nor repeated on
            // its way through the client.
            EXPECT_EQ(1, StartupRecordingDevice::s_TargetSetups);
            // The client hands out proxy surfaces, so its own two are compared with each other
            // first. The next check follows the proxy's internalHandle to the real device's back
            // buffer.
            EXPECT_EQ(client->GetBackBufferColorSurface().object, client->GetActiveRenderColorSurface(0).object);
            EXPECT_EQ(
                client->GetRealDevice()->GetBackBufferColorSurface().object,
                static_cast<ClientDeviceRenderSurface*>(client->GetBackBufferColorSurface().object)->internalHandle);
        }
        DestroyGfxDevice();
        EXPECT_FALSE(IsGfxDevice());
    }
}

// Both client modes must unwind fully when no renderer starts: no device is returned, neither slot
// keeps a pointer, and the mode does not stay at the one requested.
TEST_F(GfxDeviceStartupTest, AClientWhoseRealDeviceCannotStartIsDiscardedAndTheModeIsDirectAgain)
{
    for (const char* option : {"-force-gfx-mt", "-force-gfx-st"})
    {
        SCOPED_TRACE(option);
        SetStartupArguments({option});
        g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
        ParseGfxDeviceArgs();
        m_Build->m_GraphicsAPIs = {4, 17};
        s_StartupWorkingRenderers = {};
        s_StartupTried.clear();
        LogCapture log;
        EXPECT_EQ(nullptr, InitializeGfxDevice(0));
        // The build list 4, 17 and then the last resort 17, passed through once; the failure does
        // not cause a second round in another threading mode.
        EXPECT_EQ("4 17 17 ", s_StartupTried);
        EXPECT_EQ(kGfxThreadingModeDirect, GetGfxThreadingMode());
        EXPECT_FALSE(IsGfxDevice());
        EXPECT_EQ(nullptr, GetUncheckedRealGfxDevice());
    }
}

// An additional client shares the main client's worker and real device but records into a stream
// of its own. It takes over no thread slot.
TEST_F(GfxDeviceStartupTest, AJobClientFeedsTheMainClientsRenderThread)
{
    SetStartupArguments({"-force-gfx-mt"});
    g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
    ParseGfxDeviceArgs();
    s_StartupWorkingRenderers = {17};
    GfxDevice* mainDevice = InitializeGfxDevice(0);
    ASSERT_NE(nullptr, mainDevice);
    GfxDeviceClient* mainClient = GfxDeviceClient::FromDevice(*mainDevice);
    ASSERT_NE(nullptr, mainClient);
    // Cleared after the main start, so that only requests made for the job client could show up.
    s_StartupTried.clear();

    GfxDevice* jobDevice = InitializeGfxDevice(kGfxCreateDeviceAdditionalClient);
    ASSERT_NE(nullptr, jobDevice);
    GfxDeviceClient* job = GfxDeviceClient::FromDevice(*jobDevice);
    ASSERT_NE(nullptr, job);
    EXPECT_EQ("", s_StartupTried); // no second real device
    EXPECT_EQ(mainClient->GetGfxDeviceWorker(), job->GetGfxDeviceWorker());
    EXPECT_EQ(mainClient->GetRealDevice(), job->GetRealDevice());
    EXPECT_EQ(mainDevice, GetMainThreadGfxDevice());
    EXPECT_EQ(mainDevice, GetThreadedGfxDevice());
    // The job client writes into its own queue, which the render thread reads only when told to.
    EXPECT_NE(mainClient->GetCurrentStream(), job->GetCurrentStream());
    // The test owns the additional client and deletes it before the main device, whose worker and
    // real device it uses.
    TAVLO_DELETE(job, kMemGfxDevice);
    // The shared worker outlives the job client: the main client still reaches the render thread.
    mainClient->FinishRendering();
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
}

// A pooled job client's queue is never read once the pool lets it go: what it made is deleted
// through the main client's queue, by the render thread.
TEST_F(GfxDeviceStartupTest, ShutdownDeletesAJobClientsBuffersThroughTheMainQueue)
{
    SetStartupArguments({"-force-gfx-mt"});
    g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
    ParseGfxDeviceArgs();
    s_StartupWorkingRenderers = {17};
    GfxDevice* mainDevice = InitializeGfxDevice(0);
    ASSERT_NE(nullptr, mainDevice);
    GfxDeviceClient* mainClient = GfxDeviceClient::FromDevice(*mainDevice);
    ASSERT_NE(nullptr, mainClient);
    // Still reserved when DestroyGfxDevice runs, so shutdown has to reclaim it; the reserved count
    // must then be 0.
    GfxDevice* job = ReserveClientDevice();
    ASSERT_NE(nullptr, job);
    // Makes the job client own a buffer for which only a proxy exists so far.
    const VertexStreamSource source = job->GetDefaultVertexBuffer(GfxDefaultVertexBufferType(0), 4);
    ASSERT_NE(nullptr, source.buffer);
    {
        // As if the render thread had run the job's stream: the proxy has its real buffer.
        GfxDeviceOwnershipScope ownership;
        // Filled in by hand while this thread owns the real device, since the render thread holds
        // it otherwise. Without a real buffer behind the proxy the recorder would have no deletion
        // to count.
        static_cast<ThreadedBuffer*>(source.buffer)->realBuffer = mainClient->GetRealDevice()->CreateVertexBuffer();
    }
    // Zeroed after start-up, so the expected 1 covers shutdown alone.
    StartupRecordingDevice::s_DeletedBuffers = 0;
    DestroyGfxDevice();
    EXPECT_EQ(1, StartupRecordingDevice::s_DeletedBuffers);
    EXPECT_EQ(0, GetReservedClientDeviceCount());
}

TEST_F(GfxDeviceStartupTest, BorrowingAThreadedDeviceGoesThroughTheClient)
{
    // The borrowing scope took the real device behind the render thread's back, so that both threads
    // drove it (and its GL context) at once.
    SetStartupArguments({"-force-gfx-mt"});
    g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
    ParseGfxDeviceArgs();
    s_StartupWorkingRenderers = {17};
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(nullptr, device);
    GfxDeviceClient* client = GfxDeviceClient::FromDevice(*device);
    ASSERT_NE(nullptr, client);
    // The render thread holds the real device at this point, not the thread that started it.
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    {
        GfxDeviceOwnershipScope outer;
        EXPECT_EQ(1, client->GetThreadOwnershipCount());
        EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
        // Shares the block with the outer scope, so both end at the closing brace, inner first.
        // The count goes 1, 2, 1, 0, and the render thread gets the device back only at 0.
        GfxDeviceOwnershipScope inner;
        EXPECT_EQ(2, client->GetThreadOwnershipCount());
    }
    EXPECT_EQ(0, client->GetThreadOwnershipCount());
    // The render thread has the device again and answers.
    client->FinishRendering();
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
    DestroyGfxDevice();
}

// Without a main client there is no real device to share. The additional client is returned all
// the same, reports the null renderer and one buffered frame, and does not count as the graphics
// device.
TEST_F(GfxDeviceStartupTest, AJobClientWithoutAMainClientHasNoRealDevice)
{
    SetStartupArguments({"-force-gfx-st"});
    g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
    ParseGfxDeviceArgs();
    // 17 would work, so the absent real device is not due to a failing factory.
    s_StartupWorkingRenderers = {17};
    GfxDevice* jobDevice = InitializeGfxDevice(kGfxCreateDeviceAdditionalClient);
    ASSERT_NE(nullptr, jobDevice);
    GfxDeviceClient* job = GfxDeviceClient::FromDevice(*jobDevice);
    ASSERT_NE(nullptr, job);
    EXPECT_EQ(nullptr, job->GetRealDevice());
    EXPECT_EQ(kGfxRendererNull, job->GetRenderer());
    EXPECT_EQ(1, job->GetMaxBufferedFrames());
    EXPECT_FALSE(IsGfxDevice());
    // It sits in no device slot, as IsGfxDevice has just shown, so the test must delete it itself.
    TAVLO_DELETE(job, kMemGfxDevice);
}
// Under a low address-space limit the render thread (or its 8 MiB ring) could not be had, yet the
// threaded client kept waiting for answers from that thread: start-up hung for good.
TEST_F(GfxDeviceStartupTest, WithoutItsRenderThreadOrItsRingTheDeviceRunsOnTheCallingThread)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator ends the process when the address space runs out";
#endif
    // Each row withholds one thing the render thread needs; all of them must end with the same
    // working non-threaded client.
    struct Case
    {
        const char* name;
        bool fillHeap;        // leave the heap no free range of the ring's size
        size_t stackSize;     // default stack of new threads (0: unchanged)
        const char* error;    // what the start-up says
        bool refused = false; // the render thread's start refused as such
    };
    // Row two asks for a 1 GiB stack (1 << 30) against a ceiling argument of 64 MiB. Row three
    // leaves memory alone and injects the refusal.
    const Case cases[] = {
        {"no room for the ring", true, 0, "GfxDevice: no memory for the render thread's command queue"},
        {"no room for the thread", false, size_t(1) << 30, "GfxDevice: the render thread could not start"},
        {"the thread refused", false, 0, "GfxDevice: the render thread could not start", true},
    };
    SetStartupArguments({"-force-gfx-mt"});
    g_ForcedGfxThreadingMode = kGfxThreadingModeNone;
    ParseGfxDeviceArgs();
    s_StartupWorkingRenderers = {17};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Checks return codes, because a gtest failure recorded in a child process would not reach
        // the parent. 0 is success, 10 to 16 name the check that failed, 270 is a hang (256 + 14
        // for SIGALRM) and -1 means no ceiling could be set.
        const int result = RunUnderAddressSpaceCeiling(64u << 20, [&] {
            // A hang ends the child (status 256 + SIGALRM) instead of the test run.
            alarm(30);
            if (c.fillHeap)
            {
                // Earlier tests freed rings of their own into the heap: take every range, then give
                // back 4 MiB in one piece for what start-up needs besides the 8 MiB ring.
                constexpr size_t kPiece = 64 * 1024;
                std::vector<void*> ballast;
                // Reserved up front, so that push_back does not allocate while memory runs out.
                // 65536 pieces of 64 KiB make 4 GiB, far above the ceiling, so the loop is
                // expected to end at the failed malloc. The pieces stay allocated after the vector
                // is gone, which keeps the heap full during start-up.
                ballast.reserve(1u << 16);
                while (ballast.size() < ballast.capacity())
                {
                    void* piece = malloc(kPiece);
                    if (piece == nullptr)
                        break;
                    ballast.push_back(piece);
                }
                // 64 pieces of 64 KiB are 4 MiB, too little for the 8 MiB ring. The empty check
                // covers a heap that gave fewer than 64 pieces.
                for (int i = 0; i < 64 && !ballast.empty(); ++i)
                {
                    free(ballast.back());
                    ballast.pop_back();
                }
            }
            if (c.stackSize != 0)
            {
                pthread_attr_t attributes;
                pthread_attr_init(&attributes);
                // Takes effect through the process-wide default for new threads, so it is done in
                // the child, where it cannot affect later tests.
                pthread_attr_setstacksize(&attributes, c.stackSize);
                if (pthread_setattr_default_np(&attributes) != 0)
                    return 10;
                pthread_attr_destroy(&attributes);
            }
            LogCapture log;
            // Armed directly before start-up, so the single refusal meets the render thread's
            // start. The pending count read afterwards must be 0, which shows that the refusal was
            // used up.
            if (c.refused)
                RefuseNextThreadStartsForTests(1);
            GfxDevice* device = InitializeGfxDevice(0);
            if (GetPendingThreadStartRefusalsForTests() != 0)
                return 16;
            if (device == nullptr)
                return 11;
            GfxDeviceClient* client = GfxDeviceClient::FromDevice(*device);
            // The null test comes first because the others dereference the client. Together they
            // describe the fallback: a client with a real device that neither serializes nor has a
            // thread.
            if (client == nullptr || client->IsSerializingClient() || client->GetGfxDeviceWorker()->IsThreaded() ||
                client->GetRealDevice() == nullptr)
                return 12;
            if (GetGfxThreadingMode() != kGfxThreadingModeNonThreaded)
                return 13;
            if (!StartupLogHas(log, c.error))
                return 14;
            // The synchronous operations, which waited for the missing thread, run through.
            client->FinishRendering();
            {
                // Taking ownership and giving it back at once is one of the operations that must
                // not wait for a thread.
                GfxDeviceOwnershipScope borrow;
            }
            DestroyGfxDevice();
            return IsGfxDevice() ? 15 : 0;
        });
        // The skip returns from the test, so the remaining rows are not tried either.
        if (result == -1)
            GTEST_SKIP() << "no address-space ceiling here";
        EXPECT_EQ(0, result) << "1x: the child's check that failed; 270: it hung";
    }
}

} // namespace
