// Marrowyn's OpenGL contexts over the CGL stand-in: the attribute lists asked for, the samples a
// device affords, the one share group, the master made again after a failure, and quit.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/MacOS/Shell/GraphicsContextOSX.h"
#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Tests/StandInCGL.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Attributes = std::vector<std::uint32_t>;

class GraphicsContextOSXTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        // 512 MB: 8 samples fit a 1024 x 768 window, not a 2048 x 2048 one.
        GetGraphicsCaps().hasMultiSample = true;
        GetGraphicsCaps().videoMemoryMB = 512.0f;
        // The cap that SetSyncToVBL is tested against: an interval of 9 comes out as 4.
        GetGraphicsCaps().maxVSyncInterval = 4;
        g_ForceGLRefDevice = false;
        macgl::SetDisplayID(0);
    }
    void TearDown() override
    {
        // Runs while m_Platform is still alive, since members are destroyed only after TearDown.
        // The master is kept outside the fixture and would otherwise reach the next test.
        macgl::CleanupGraphicsContextsOSX();
        GetGraphicsCaps() = m_SavedCaps;
        g_ForceGLRefDevice = false;
        macgl::SetDisplayID(0);
    }
    // Returns the attribute list without its closing zero, so the expected lists are written
    // without one. The forced renderer and the selected display are not parameters: set them
    // before the call.
    Attributes Generate(int color, int depth, int stencil, bool doubleBuffer, bool mask, int samples)
    {
        std::uint32_t list[macgl::kMaxPixelAttributes];
        const int count = macgl::GeneratePixelAttributes(color, depth, stencil, list, 2, doubleBuffer, mask, samples);
        EXPECT_LE(count, macgl::kMaxPixelAttributes);
        // The count includes the closing zero. For 32-bit colour with no depth or stencil, six
        // attributes are expected, so count is 7 and list[6] is the zero.
        EXPECT_EQ(0u, list[count - 1]);
        return Attributes(list, list + count - 1);
    }

    StandInCGLPlatform m_Platform;
    // Refers into m_Platform, so it must stay declared after it: members are initialised in
    // declaration order.
    StandInCGL& m_CGL = m_Platform.cgl;
    GraphicsCaps m_SavedCaps;
};

// A depth or stencil of 0 leaves its pair (12 or 13 and the bits) out altogether, 0 samples leave
// out 55 and 56, and the forced renderer puts 70, 0x20400 where 72 stood.
TEST_F(GraphicsContextOSXTest, AttributeListsFollowDepthRendererSamplesAndDisplay)
{
    struct Case
    {
        int color, depth, stencil;
        bool doubleBuffer, mask, forceRef;
        // Matters only when mask is set. Display 3 gives 84 followed by 1 << (3 - 1) = 4; display
        // 0 gives 84, 1, the same bit as the main display.
        std::uint32_t display;
        int samples;
        Attributes expected;
    };
    // The stand-in's display mask is bit (id - 1); the main display is 1.
    const Case cases[] = {
        {32, 24, 8, true, false, false, 0, 0, {99, 0x3200, 8, 32, 12, 24, 13, 8, 5, 72}},
        {32, 0, 0, true, false, false, 0, 0, {99, 0x3200, 8, 32, 5, 72}},
        {32, 16, 0, false, false, true, 0, 0, {99, 0x3200, 8, 32, 12, 16, 70, 0x20400}},
        {32, 24, 8, true, true, false, 0, 4, {99, 0x3200, 84, 1, 8, 32, 12, 24, 13, 8, 5, 72, 55, 1, 56, 4}},
        {16, 16, 0, true, true, true, 3, 2, {99, 0x3200, 84, 4, 8, 16, 12, 16, 5, 70, 0x20400, 55, 1, 56, 2}},
    };
    for (const Case& c : cases)
    {
        // Both settings outlast the call, so every row sets them again; otherwise the forced
        // renderer of the third row would leak into the fourth.
        g_ForceGLRefDevice = c.forceRef;
        macgl::SetDisplayID(c.display);
        // Compares whole vectors, so the order of the attributes is checked as well as their
        // values.
        EXPECT_EQ(c.expected, Generate(c.color, c.depth, c.stencil, c.doubleBuffer, c.mask, c.samples))
            << c.color << " " << c.depth << " " << c.forceRef << " " << c.display;
    }
}

TEST_F(GraphicsContextOSXTest, WindowContextsGetTheSamplesTheDeviceAffordsAndShareWithTheMaster)
{
    struct Case
    {
        // In the rows, depth format 2 gives 24 bits of depth and 8 of stencil, 1 gives 16 and no
        // stencil, and 0 gives neither.
        int width, height, depthFormat, samples;
        bool forceRef;
        // Works as a switch, not as the mask itself: 1 is passed for both display 0 and display 2,
        // and the lists hold 84, 1 and 84, 2.
        int displayMask;
        std::uint32_t display;
        int granted;
        Attributes expected;
    };
    // The first four rows all ask for 8 samples, and the grant falls as the window grows: 8 at
    // 1024 x 768, 4 at 2048 x 2048, 2 at 4096 x 2304, and 0 at 8192 x 4096, where the sample
    // attributes disappear from the list.
    const Case cases[] = {
        {1024, 768, 2, 8, false, 0, 0, 8, {99, 0x3200, 8, 32, 12, 24, 13, 8, 5, 72, 55, 1, 56, 8}},
        {2048, 2048, 2, 8, false, 0, 0, 4, {99, 0x3200, 8, 32, 12, 24, 13, 8, 5, 72, 55, 1, 56, 4}},
        {4096, 2304, 2, 8, true, 0, 0, 2, {99, 0x3200, 8, 32, 12, 24, 13, 8, 5, 70, 0x20400, 55, 1, 56, 2}},
        {8192, 4096, 2, 8, false, 0, 0, 0, {99, 0x3200, 8, 32, 12, 24, 13, 8, 5, 72}},
        {800, 600, 1, 0, false, 1, 0, 0, {99, 0x3200, 84, 1, 8, 32, 12, 16, 5, 72}},
        {800, 600, 0, 0, true, 1, 2, 0, {99, 0x3200, 84, 2, 8, 32, 5, 70, 0x20400}},
    };
    for (const Case& c : cases)
    {
        g_ForceGLRefDevice = c.forceRef;
        macgl::SetDisplayID(c.display);
        // A copy, because MakeNewContext reads the wanted count through the pointer and writes the
        // granted one back.
        int samples = c.samples;
        // The first row also makes the master, as the new context must have something to share
        // with; later rows find it already there.
        GraphicsContextOSX* context =
            macgl::MakeNewContext(2, c.width, c.height, c.displayMask, true, c.depthFormat, &samples);
        ASSERT_NE(nullptr, context) << c.width;
        EXPECT_EQ(c.granted, samples) << c.width;
        EXPECT_EQ(c.expected, m_CGL.contexts[context->context].attributes) << c.width;
        const GraphicsContextOSX* master = macgl::GetMasterGraphicsContext();
        ASSERT_NE(nullptr, master);
        EXPECT_EQ(master->context, m_CGL.contexts[context->context].share);
        EXPECT_EQ(m_CGL.contexts[master->context].shareGroup, m_CGL.contexts[context->context].shareGroup);
        // Made with swap interval 0, and the context current before is current again.
        EXPECT_EQ(0, m_CGL.contexts[context->context].swapInterval);
        EXPECT_EQ(0u, m_CGL.GetCurrentContext());
        // Takes the pointer by reference and clears it, so the caller is not left with a stale
        // one.
        macgl::DestroyContextGL(context);
        EXPECT_EQ(nullptr, context);
    }
    // Sixteen-bit colour takes 16-bit depth and no stencil whatever the depth format.
    g_ForceGLRefDevice = false;
    // Goes in the last place, where MakeNewContext takes its sample count; at 0 the list has no 55
    // and 56.
    int sixteen = 0;
    const GraphicsContextOSX made = macgl::MakeNewContextGL(2, 640, 480, 0, true, true, 2, &sixteen);
    ASSERT_NE(0u, made.context);
    EXPECT_EQ((Attributes{99, 0x3200, 8, 16, 12, 16, 5, 72}), m_CGL.contexts[made.context].attributes);
    EXPECT_EQ(0, m_CGL.DestroyContext(made.context));
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(m_CGL.malformed.empty()) << m_CGL.malformed.front();
    // Every pixel format chosen was destroyed again.
    EXPECT_TRUE(m_CGL.livePixelFormats.empty());
}

TEST_F(GraphicsContextOSXTest, TheMasterHasItsOwnListAndTheSoftwareRendererWhenForced)
{
    // Must come before the first ask for the master, which is made then and kept.
    g_ForceGLRefDevice = true;
    ASSERT_NE(nullptr, macgl::GetMasterGraphicsContext());
    ASSERT_EQ(1u, m_CGL.chosenAttributes.size());
    EXPECT_EQ((Attributes{99, 0x3200, 8, 8, 12, 24, 5, 70, 0x20400}), m_CGL.chosenAttributes[0]);
    // Zero means it shares with no other context: the master is the root that window contexts
    // share with.
    EXPECT_EQ(0u, m_CGL.contexts[macgl::GetMasterGraphicsContext()->context].share);
    EXPECT_TRUE(macgl::ContextGLES::IsValid());
    // Asked again, the master is the same one.
    macgl::GetMasterGraphicsContext();
    EXPECT_EQ(1u, m_CGL.chosenAttributes.size());
}

// A failed master context used to leave window contexts sharing with nothing: each ask of the
// master retries and logs its failure once, and a window context made meanwhile is none.
TEST_F(GraphicsContextOSXTest, AFailedMasterIsRetriedAndWindowContextsMeanwhileAreNone)
{
    LogCapture log;
    // A countdown: the direct ask uses up one failure and the retry inside the first
    // MakeNewContext the other, so the second MakeNewContext succeeds.
    m_CGL.failCreations = 2;
    EXPECT_EQ(nullptr, macgl::GetMasterGraphicsContext());
    // IsValid only looks. A retry here would use up the second failure and add to the two log
    // lines counted next.
    EXPECT_FALSE(macgl::ContextGLES::IsValid());
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Unable to create OpenGL context."));
    // Tells this failure from a failed pixel format, whose message ends in "context format."
    // instead.
    EXPECT_EQ(std::string::npos, log.Lines()[0].text.find("format"));
    EXPECT_EQ("invalid memory allocation\n", log.Lines()[1].text);

    log.Clear();
    int samples = 0;
    GraphicsContextOSX* window = macgl::MakeNewContext(2, 640, 480, 0, true, 2, &samples);
    EXPECT_EQ(nullptr, window);
    EXPECT_EQ(0, m_CGL.LiveContextCount());
    // The master's retry logged its one failure; the window added none of its own.
    ASSERT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Unable to create OpenGL context."));

    log.Clear();
    window = macgl::MakeNewContext(2, 640, 480, 0, true, 2, &samples);
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(macgl::ContextGLES::IsValid());
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(macgl::GetMasterGraphicsContext()->context, m_CGL.contexts[window->context].share);
    EXPECT_TRUE(m_CGL.livePixelFormats.empty());
    macgl::DestroyContextGL(window);
}

TEST_F(GraphicsContextOSXTest, FailuresLogTheirMessagesWithCGLsText)
{
    LogCapture log;
    m_CGL.failChoices = 1;
    macgl::MakeMasterGLContext(0);
    ASSERT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Unable to create OpenGL context format."));
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_EQ("invalid memory allocation\n", log.Lines()[1].text);

    log.Clear();
    // The context itself can be made here, but a pixel format that cannot be destroyed counts as
    // failure: the new context is dropped, leaving no valid master and no live context.
    m_CGL.failPixelFormatDestroys = 1;
    macgl::MakeMasterGLContext(0);
    EXPECT_FALSE(macgl::IsMasterGraphicsContextValid());
    ASSERT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Failed to destroy pixel format."));
    EXPECT_EQ(0, m_CGL.LiveContextCount());

    // A window context whose pixel format cannot be had.
    ASSERT_NE(nullptr, macgl::GetMasterGraphicsContext());
    log.Clear();
    // Lowered only after the master exists, so the window's choice is what fails. Memory allows
    // the 4 samples asked for at 640 x 480, so they reach the choice unreduced. No format matches,
    // which is not a CGL error, hence "no error" in the log.
    m_CGL.maxSamples = 2;
    int samples = 4;
    EXPECT_EQ(nullptr, macgl::MakeNewContext(2, 640, 480, 0, true, 2, &samples));
    ASSERT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Unable to create OpenGL context format."));
    EXPECT_EQ("no error\n", log.Lines()[1].text);

    log.Clear();
    // Only the master is live by now, so the cleanup logs exactly one line.
    m_CGL.failContextDestroys = 1;
    macgl::CleanupGraphicsContextsOSX();
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("CGLDestroyContext failed: invalid memory allocation!\n", log.Lines()[0].text);
}

TEST_F(GraphicsContextOSXTest, QuitDestroysEveryContextOnce)
{
    int samples = 0;
    GraphicsContextOSX* window = macgl::MakeNewContext(2, 640, 480, 0, true, 2, &samples);
    ASSERT_NE(nullptr, window);
    macgl::SetMainGraphicsContext(window);
    ASSERT_TRUE(macgl::ActivateGraphicsContextGL(window));
    const MacCGL::Object windowId = window->context;
    // Taken before the cleanup, because asking for the master afterwards would make a new one.
    const MacCGL::Object masterId = macgl::GetMasterGraphicsContext()->context;
    // Counted after the activation, so that only the cleanup's own flush makes the difference.
    const int flushes = m_CGL.flushes;

    macgl::CleanupGraphicsContextsOSX();
    EXPECT_EQ(1, m_CGL.contexts[windowId].destroys);
    EXPECT_EQ(1, m_CGL.contexts[masterId].destroys);
    EXPECT_EQ(0, m_CGL.LiveContextCount());
    EXPECT_EQ(0u, m_CGL.GetCurrentContext());
    EXPECT_EQ(flushes + 1, m_CGL.flushes);
    EXPECT_FALSE(macgl::IsMasterGraphicsContextValid());
    EXPECT_EQ(nullptr, macgl::GetMainGraphicsContext());

    // A second cleanup has nothing left to destroy.
    macgl::CleanupGraphicsContextsOSX();
    EXPECT_EQ(1, m_CGL.contexts[windowId].destroys);
    EXPECT_EQ(1, m_CGL.contexts[masterId].destroys);
}

TEST_F(GraphicsContextOSXTest, SwapIntervalIsCappedAndSetupRestoresTheCurrentContext)
{
    GraphicsContextOSX* master = macgl::GetMasterGraphicsContext();
    ASSERT_NE(nullptr, master);
    macgl::SetSyncToVBL(master, 9);
    EXPECT_EQ(4, m_CGL.contexts[master->context].swapInterval);
    macgl::SetSyncToVBL(master, 1);
    EXPECT_EQ(1, m_CGL.contexts[master->context].swapInterval);
    // A null context must simply be tolerated; the check is that the call returns.
    macgl::SetSyncToVBL(nullptr, 1);

    int samples = 0;
    GraphicsContextOSX* window = macgl::MakeNewContext(2, 640, 480, 0, true, 0, &samples);
    ASSERT_NE(nullptr, window);
    // Gives SetupDefaultContextState a current context other than the window's, so that putting it
    // back can be seen.
    ASSERT_TRUE(macgl::ActivateGraphicsContextGL(master));
    macgl::SetupDefaultContextState(window);
    EXPECT_EQ(0, m_CGL.contexts[window->context].swapInterval);
    EXPECT_EQ(master->context, m_CGL.GetCurrentContext());

    macgl::PresentContextGL(window);
    EXPECT_EQ(1, m_CGL.contexts[window->context].presents);
    macgl::SetMainGraphicsContext(window);
    // Takes no context and presents the main one, so the window's count goes from 1 to 2.
    macgl::ContextGLES::Present();
    EXPECT_EQ(2, m_CGL.contexts[window->context].presents);
    macgl::DestroyContextGL(window);
    // The main context is gone: the device presents the master again.
    EXPECT_EQ(master, macgl::GetMainGraphicsContext());
}

TEST_F(GraphicsContextOSXTest, AnUnthreadedDeviceHasNothingToHandOver)
{
    ASSERT_NE(nullptr, macgl::GetMasterGraphicsContext());
    // Starts as true so that the false expected below proves the call wrote it.
    bool lost = true;
    EXPECT_TRUE(macgl::ContextGLES::HandleInvalidState(&lost));
    EXPECT_FALSE(lost);
    EXPECT_TRUE(macgl::ContextGLES::Create(2));
    // Not threaded: Acquire makes nothing current, Release takes nothing away.
    EXPECT_TRUE(macgl::ContextGLES::Acquire());
    EXPECT_EQ(0u, m_CGL.GetCurrentContext());
    // Made current by hand, since Acquire did not do it; otherwise Release would have nothing it
    // could wrongly take away.
    ASSERT_TRUE(macgl::ActivateGraphicsContextGL(macgl::GetMasterGraphicsContext()));
    macgl::ContextGLES::Release();
    EXPECT_EQ(macgl::GetMasterGraphicsContext()->context, m_CGL.GetCurrentContext());
    // Leaves the master alone, so the contexts stay valid afterwards.
    macgl::ContextGLES::Destroy();
    EXPECT_TRUE(macgl::ContextGLES::IsValid());
}
// A device whose thread ownership is counted, and held, as a threaded device's would be.
class OwnershipCountingDevice : public NullGfxDevice
{
public:
    void AcquireThreadOwnership() override
    {
        ++acquires;
        held = true;
    }
    void ReleaseThreadOwnership() override
    {
        ++releases;
        held = false;
    }
    int acquires = 0, releases = 0;
    // A flag, not a depth: a nested release would clear it early. The tests therefore check the
    // counts as well.
    bool held = false;
};

TEST_F(GraphicsContextOSXTest, ContextsAreMadeWhileThisThreadOwnsTheDeviceAndItIsHandedBackOnEveryWayOut)
{
    OwnershipCountingDevice device;
    SetGfxDevice(&device);
    // The real device belongs to another thread (the render thread's), as when threaded.
    std::thread owner([&device] { SetRealGfxDevice(&device); });
    // Joined at once: the thread is needed only to make the call, so that the device is recorded
    // as belonging to a thread other than this one.
    owner.join();
    std::vector<bool> heldAtChoice;
    // Records at the moment of each choice whether the device was held, which the counts alone
    // could not show.
    m_CGL.onChoose = [&] { heldAtChoice.push_back(device.held); };

    int samples = 0;
    GraphicsContextOSX* window = macgl::MakeNewContext(2, 640, 480, 0, true, 2, &samples);
    ASSERT_NE(nullptr, window);
    // One acquire covers both the window and the master made inside the call.
    EXPECT_EQ(1, device.acquires);
    EXPECT_EQ(1, device.releases);
    // The window's choice (the master, made inside it, is chosen under the same ownership).
    ASSERT_EQ(2u, heldAtChoice.size());
    EXPECT_TRUE(heldAtChoice[0]);
    EXPECT_TRUE(heldAtChoice[1]);

    // A failed choice hands it back too.
    LogCapture log;
    // The master exists by now, so the one failure falls on the window's own choice.
    m_CGL.failChoices = 1;
    EXPECT_EQ(nullptr, macgl::MakeNewContext(2, 640, 480, 0, true, 2, &samples));
    EXPECT_EQ(2, device.acquires);
    EXPECT_EQ(2, device.releases);
    macgl::SetSyncToVBL(window, 1);
    EXPECT_EQ(3, device.acquires);
    EXPECT_EQ(3, device.releases);
    EXPECT_FALSE(device.held);

    macgl::DestroyContextGL(window);
    m_CGL.onChoose = nullptr;
    // The device is a local too, and TearDown still runs the cleanup after it is gone, so both
    // global pointers are cleared here.
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}

TEST_F(GraphicsContextOSXTest, AThreadedDeviceMovesTheMainContextToTheThreadThatAcquires)
{
    // The fixture does not keep the threading mode, so this test restores it itself.
    const int savedMode = GetGfxThreadingMode();
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    int samples = 0;
    GraphicsContextOSX* window = macgl::MakeNewContext(2, 640, 480, 0, true, 2, &samples);
    ASSERT_NE(nullptr, window);
    macgl::SetMainGraphicsContext(window);

    bool acquired = false;
    // Both start at the opposite of what is expected, so a render thread that never stored its
    // results would fail the checks.
    MacCGL::Object currentThere = 0, afterRelease = 1;
    std::thread render(
        [&]
        {
            acquired = macgl::ContextGLES::Acquire();
            // The current context belongs to a thread, so it has to be read on the render thread,
            // between Acquire and Release.
            currentThere = m_CGL.GetCurrentContext();
            macgl::ContextGLES::Release();
            afterRelease = m_CGL.GetCurrentContext();
        });
    render.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(window->context, currentThere);
    EXPECT_EQ(0u, afterRelease);
    // The main thread was not touched.
    EXPECT_EQ(0u, m_CGL.GetCurrentContext());

    // Without any context there is nothing to acquire.
    macgl::CleanupGraphicsContextsOSX();
    // Still in threaded mode, but the cleanup took both the main context and the master, so
    // Acquire reports failure.
    EXPECT_FALSE(macgl::ContextGLES::Acquire());
    SetGfxThreadingMode(savedMode);
}
} // namespace
