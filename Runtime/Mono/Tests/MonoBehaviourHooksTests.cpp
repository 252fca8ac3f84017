// The messages that reach script behaviours through other engine parts' receiver lists: image
// filters on the camera, the render manager's render-object calls, the GUI module's events and the
// audio mixer thread's filter calls, with a recording GUI module and an audio module whose mixer
// runs on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
// Records the scripts handed to it and runs each event's OnGUI itself.
class RecordingGUI : public IIMGUI
{
public:
    MonoClass* GetGUIStyleScriptingClass() override { return nullptr; }
    int QueryGUIDisplayTarget(MonoClass*) override { return kDisplayMask; }
    // Links the behaviour's own node, by reference. Nothing in this class takes it out again, yet
    // the size falls to 0 once the behaviour is disabled.
    void AddGUIScript(GUIScriptListNode& node) override { scripts.Append(node); }
    bool MonoBehaviourDoGUI(int display, ObjectGUIState& state, int layoutType, int value,
                            const ScriptingMethodMono& method, MonoBehaviour& behaviour) override
    {
        // Recorded before the script runs, so an event counts even if OnGUI throws. The exception
        // is collected below and dropped, and the result is true either way.
        events.push_back(Event{display, &state, layoutType, value});
        ScriptingInvocation invocation(behaviour.GetInstance(), method);
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
        return true;
    }

    // Binary 110, bits 1 and 2. It differs from the 1 and -1 that unmarked scripts get in the
    // other GUI tests, so a match shows the mask came from this module.
    static constexpr int kDisplayMask = 6;
    struct Event
    {
        int display;
        // Kept as an address so that a test can check identity with the behaviour's own state; it
        // is not a copy of that state.
        ObjectGUIState* state;
        int layoutType;
        int value;
    };
    std::vector<Event> events;
    GUIScriptListNode::List scripts;
};

// An audio module whose filters run on a mixer thread of its own: each block of interleaved
// samples goes through every filter that is not bypassed.
class MixerAudio : public IAudio
{
public:
    // Both opaque handle types, AudioCustomFilter and AudioDSP, are the address of this struct
    // under a cast, so one pointer serves as the filter and as its DSP.
    struct Filter
    {
        MonoBehaviour* behaviour = nullptr;
        // A new filter is skipped by Mix until SetBypassOnDSP turns this off.
        bool bypass = true;
        // Set by GetOrCreateDSPFromCustomFilter; until then GetDSPFromAudioCustomFilter answers
        // null.
        bool hasDSP = false;
    };

    int GetNumDevices() override { return 1; }
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Held through unique_ptr because the address is handed out as the handle: it must stay
        // the same when the vector grows or another filter is erased.
        m_Filters.push_back(std::make_unique<Filter>());
        m_Filters.back()->behaviour = behaviour;
        return reinterpret_cast<AudioCustomFilter*>(m_Filters.back().get());
    }
    AudioDSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) override
    {
        reinterpret_cast<Filter*>(filter)->hasDSP = true;
        return reinterpret_cast<AudioDSP*>(filter);
    }
    AudioDSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) override
    {
        return reinterpret_cast<Filter*>(filter)->hasDSP ? reinterpret_cast<AudioDSP*>(filter) : nullptr;
    }
    void SetBypassOnDSP(AudioDSP* dsp, bool bypass) override
    {
        // Mix holds the same mutex for a whole block, so a change of bypass takes effect between
        // blocks. The mutex is not recursive, so a filter callback must not call back into the
        // methods that lock it.
        std::lock_guard<std::mutex> lock(m_Mutex);
        reinterpret_cast<Filter*>(dsp)->bypass = bypass;
    }
    void DeleteAudioCustomFilter(AudioCustomFilter* filter) override
    {
        // Waits for a block in progress to end, so the filter and its behaviour are not in use by
        // the mixer when the entry goes. A handle that is not in the list changes nothing.
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto it = m_Filters.begin(); it != m_Filters.end(); ++it)
            if (it->get() == reinterpret_cast<Filter*>(filter))
            {
                m_Filters.erase(it);
                return;
            }
    }

    size_t FilterCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Filters.size();
    }
    bool Bypassed(size_t index)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // An index past the end throws std::out_of_range instead of reading beyond the vector.
        return m_Filters.at(index)->bypass;
    }

    struct MixResult
    {
        int filterCalls = 0;
        int failedCalls = 0;
        double inputSum = 0;           // of every block handed to a filter
        double outputSum = 0;          // of those blocks after the filter
        int attachedAfterEachCall = 0; // the most seen after a call
    };
    // Mixes blocks of frames stereo frames on the mixer thread; block b holds the samples
    // (b + 1) * 0.001 * (i % 7), so every block has a different, known sum.
    MixResult Mix(int blocks, int frames)
    {
        // Written by the mixer thread through the lambda's reference captures and read by the
        // caller only after the join.
        MixResult result;
        std::thread mixer(
            [&]
            {
                // Two floats per frame, left and right interleaved: 1024 frames give 2048 samples.
                std::vector<float> samples(size_t(frames) * 2);
                for (int block = 0; block < blocks; ++block)
                {
                    // Taken anew for each block, which lets other threads change the filters
                    // between blocks.
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    for (const std::unique_ptr<Filter>& filter : m_Filters)
                    {
                        if (filter->bypass)
                            continue;
                        // Summed in double, since adding many small floats into a float would lose
                        // more than the tests' tolerance of one part in a million allows.
                        double in = 0, out = 0;
                        for (size_t i = 0; i < samples.size(); ++i)
                        {
                            // Refilled for each filter, so filters are not chained: every one gets
                            // the same input and not the output of the one before. In block 1,
                            // sample 6 is 2 * 0.001 * 6 = 0.012.
                            samples[i] = float(block + 1) * 0.001f * float(i % 7);
                            in += samples[i];
                        }
                        // The length counts the floats of both channels, not frames. The filter
                        // changes the samples in place, so the loop below reads its output from
                        // the same buffer.
                        const bool called =
                            filter->behaviour->CallAudioFilterRead(samples.data(), int(samples.size()), 2);
                        // The conditional picks which counter to increment, so every call lands in
                        // exactly one of the two.
                        ++(called ? result.filterCalls : result.failedCalls);
                        for (float sample : samples)
                            out += sample;
                        result.inputSum += in;
                        result.outputSum += out;
                        // Counted on the mixer thread right after the call. Keeping the maximum
                        // means that a single call that stays attached shows, even if a later one
                        // detaches.
                        result.attachedAfterEachCall =
                            std::max(result.attachedAfterEachCall, CountAttachedScriptingThreads());
                    }
                }
            });
        // The result and the lambda's captures live on this stack frame, so the thread must end
        // before the function returns.
        mixer.join();
        return result;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::unique_ptr<Filter>> m_Filters;
};

// Calls the script class's static Sum and unboxes the double it returns. With no result, as after
// an exception, it gives -1, which cannot pass for a real sum because the mixed samples are never
// negative.
double SumOf(MonoClass* script)
{
    ScriptingInvocation sum(script, "Sum");
    MonoObject* exception = nullptr;
    MonoObject* boxed = sum.Invoke(&exception);
    return boxed != nullptr ? *static_cast<double*>(scripting_object_unbox(boxed)) : -1.0;
}

class MonoBehaviourHooksTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so the failure has to
        // be checked here before the runtime is used.
        if (HasFatalFailure())
            return;
        // Made only when the context has none, so a manager the start-up has already put there is
        // kept.
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        {
            Object* calls = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
        }
        SetIsWorldPlaying(true);
        // Throws away what the log holds so far, so that a test starts with an empty one.
        Calls();
    }
    void TearDown() override
    {
        // The recording GUI and mixer audio are locals of the test body and are already destroyed
        // here, so the registered pointers must not outlive them.
        SetIIMGUI(nullptr);
        SetIAudio(nullptr);
    }

    // Returns the fixture's log of script calls and empties it: a second call with nothing in
    // between gives an empty string. Tests use it both to check and to discard.
    std::string Calls()
    {
        ScriptingInvocation take(FixtureClass("LifeCycleLog"), "Take");
        return MonoStringToCpp(take.Invoke<MonoString*>());
    }
    // A behaviour of the class on a new game object, joined to its managers as after a load.
    MonoBehaviour& Join(const char* className, bool withCamera = false, bool active = true)
    {
        // The order matters. The object is deactivated and given its camera before the behaviour
        // is added, because the behaviour looks for a camera when it joins. The class is set
        // before AwakeFromLoad, which does the joining and needs to know the script's methods.
        GameObject* holder = MonoCreateGameObject("Holder");
        if (!active)
            holder->Deactivate(kNormalDeactivate);
        if (withCamera)
            AddCamera(*holder);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        GameObject::AddComponentInternal(*holder, *behaviour);
        behaviour->SetClass(FixtureClass(className));
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *behaviour;
    }
    static Camera& AddCamera(GameObject& holder)
    {
        Camera* camera =
            static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        GameObject::AddComponentInternal(holder, *camera);
        return *camera;
    }
    // For behaviours joined with a camera; the callers dereference the result without a check.
    static Camera* CameraOf(MonoBehaviour& behaviour) { return behaviour.GetGameObject().QueryComponent<Camera>(); }
    // Every filter of the camera's two chains: (component, callback, LDR, after opaque).
    static std::vector<ImageFilter> Filters(Camera& camera)
    {
        // Copies, opaque chain first and then the final chain. A camera without a render loop
        // gives an empty list, so an empty result alone does not tell the two cases apart.
        std::vector<ImageFilter> all;
        if (camera.GetRenderLoop() == nullptr)
            return all;
        const ImageFilters& filters = camera.GetRenderLoop()->imageFilters;
        all.insert(all.end(), filters.GetOpaqueFilters().begin(), filters.GetOpaqueFilters().end());
        all.insert(all.end(), filters.GetFinalFilters().begin(), filters.GetFinalFilters().end());
        return all;
    }
};

TEST_F(MonoBehaviourHooksTest, AnImageFilterJoinsTheCameraPresentWhenTheBehaviourJoinsAndRunsStartFirst)
{
    MonoBehaviour& effect = Join("ImageEffectScript");
    Camera& late = AddCamera(effect.GetGameObject());
    EXPECT_TRUE(Filters(late).empty()) << "a camera added later is not used until the behaviour joins again";

    // Disabling and enabling makes the behaviour leave its managers and join again, and this time
    // the camera is there to be found.
    effect.SetEnabled(false);
    effect.SetEnabled(true);
    std::vector<ImageFilter> filters = Filters(late);
    ASSERT_EQ(1u, filters.size());
    EXPECT_EQ(&effect, filters[0].component);
    EXPECT_FALSE(filters[0].transformsToLDR);
    EXPECT_FALSE(filters[0].afterOpaque);
    // Without the after-opaque mark the filter belongs to the final chain.
    EXPECT_EQ(1u, late.GetRenderLoop()->imageFilters.GetFinalFilters().size());

    // Drops the calls logged while joining, so the string below holds just what the two callbacks
    // cause.
    Calls();
    filters[0].callback(filters[0].component, nullptr, nullptr);
    filters[0].callback(filters[0].component, nullptr, nullptr);
    EXPECT_EQ("Start;OnRenderImage True True;OnRenderImage True True;", Calls());

    effect.SetEnabled(false);
    EXPECT_TRUE(Filters(late).empty()) << "leaving the managers removes the filter";
}

TEST_F(MonoBehaviourHooksTest, TheFilterFlagsComeFromTheAttributesOfOnRenderImage)
{
    MonoBehaviour& tonemap = Join("TonemapScript", true);
    Camera& camera = *CameraOf(tonemap);
    const ImageFilters& filters = camera.GetRenderLoop()->imageFilters;
    // The after-opaque mark puts the filter in the opaque chain, and the final chain stays empty:
    // it is listed once, not in both.
    ASSERT_EQ(1u, filters.GetOpaqueFilters().size());
    EXPECT_TRUE(filters.GetFinalFilters().empty());
    EXPECT_TRUE(filters.GetOpaqueFilters()[0].transformsToLDR);
    EXPECT_TRUE(filters.GetOpaqueFilters()[0].afterOpaque);

    // This object has a camera too, so the empty list comes from the missing method and not from a
    // missing camera.
    MonoBehaviour& plain = Join("RenderObjectScript", true);
    EXPECT_TRUE(Filters(*CameraOf(plain)).empty()) << "a script without OnRenderImage adds no filter";
}

TEST_F(MonoBehaviourHooksTest, RenderObjectCallsRunStartFirstAndOnlyWhileListedAndActive)
{
    MonoBehaviour& receiver = Join("RenderObjectScript");
    Calls();
    // Two rounds, to show that Start runs once, ahead of the first call, and is not repeated.
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    EXPECT_EQ("Start;OnRenderObject;OnRenderObject;", Calls());

    receiver.SetEnabled(false);
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    EXPECT_EQ("", Calls()) << "an unlinked receiver is not called";
    receiver.SetEnabled(true);
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    // No second Start after enabling again: it belongs to the behaviour's life and not to each
    // joining.
    EXPECT_EQ("OnRenderObject;", Calls());

    // Called directly while its game object is inactive, the script is not reached.
    receiver.GetGameObject().Deactivate(kNormalDeactivate);
    // Goes past the render manager's list, so this checks the behaviour's own test for an active
    // object.
    receiver.InvokeOnRenderObject();
    EXPECT_EQ("", Calls());
}

TEST_F(MonoBehaviourHooksTest, OnGUIJoinsTheGUIModuleWithItsDisplayMaskAndGetsStartBeforeTheFirstEvent)
{
    RecordingGUI gui;
    // Must come before Join, since the behaviour hands its node to the GUI module while joining.
    SetIIMGUI(&gui);
    MonoBehaviour& script = Join("GUIScript");
    ASSERT_EQ(1u, gui.scripts.size());
    EXPECT_EQ(RecordingGUI::kDisplayMask, script.GetGUIDisplayMask());
    Calls();

    // The GUI manager's walk over its scripts, one event on display 2.
    std::vector<bool> used;
    // DoGUI takes the layout type, the value and then the display, while the module receives the
    // display first. The 7 and the 2 differ so that a swap would show in the recorded event.
    gui.scripts.Walk([&](MonoBehaviour* listed) { used.push_back(listed->DoGUI(MonoBehaviour::kGameLayout, 7, 2)); });
    // One entry means the walk met one behaviour; true is the module's own answer passed back
    // through DoGUI.
    EXPECT_EQ(std::vector<bool>{true}, used);
    EXPECT_EQ("Start;OnGUI;", Calls());
    ASSERT_EQ(1u, gui.events.size());
    EXPECT_EQ(2, gui.events[0].display);
    EXPECT_EQ(7, gui.events[0].value);
    EXPECT_EQ(int(MonoBehaviour::kGameLayout), gui.events[0].layoutType);
    EXPECT_EQ(&script.GetObjectGUIState(), gui.events[0].state) << "one state kept between events";

    script.SetEnabled(false);
    EXPECT_EQ(0u, gui.scripts.size()) << "leaving the managers leaves the GUI list";

    MonoBehaviour& other = Join("RenderObjectScript");
    EXPECT_FALSE(other.DoGUI(MonoBehaviour::kGameLayout, 0, 0)) << "no OnGUI: no event used";
    // Still the one event from before: without OnGUI the module is not even asked.
    EXPECT_EQ(1u, gui.events.size());
}

TEST_F(MonoBehaviourHooksTest, TheGUIModuleReadsTheDisplaysFromTheGUITargetMarkOfOnGUI)
{
    // Uses the engine's own GUI module in place of the recording one, so the mask is worked out
    // from the script's attribute.
    InitializeModule_IMGUI();
    ASSERT_NE(nullptr, GetIIMGUI());
    MonoBehaviour& marked = Join("SecondDisplayGUIScript");
    // Displays 1 and 2, one bit each: 2 | 4 = 6.
    EXPECT_EQ((1 << 1) | (1 << 2), marked.GetGUIDisplayMask());
    MonoBehaviour& unmarked = Join("GUIScript");
    // -1 has every bit set.
    EXPECT_EQ(-1, unmarked.GetGUIDisplayMask()) << "every display";
    Calls();
    EXPECT_FALSE(unmarked.DoGUI(MonoBehaviour::kGameLayout, 0, 0)) << "no GUI manager uses the event";
    // The script did run although DoGUI returned false: the result tells whether the event was
    // used, not whether OnGUI was called.
    EXPECT_EQ("Start;OnGUI;", Calls());
    // TearDown merely clears the interface pointer, so the module started above is cleaned up
    // here.
    CleanupModule_IMGUI();
}

TEST_F(MonoBehaviourHooksTest, WithoutTheGUIModuleOnGUIIsNotListedAndNoEventRunsIt)
{
    // No GUI module is registered at this point, so joining has no list to enter.
    MonoBehaviour& script = Join("GUIScript");
    Calls();
    EXPECT_FALSE(script.DoGUI(MonoBehaviour::kGameLayout, 0, 0));
    // Bit 0 alone, the mask of a behaviour that had no module to ask.
    EXPECT_EQ(1, script.GetGUIDisplayMask());
}

TEST_F(MonoBehaviourHooksTest, TheMixerThreadRunsOnAudioFilterReadOnTheSamplesAndDetachesAfterEachCall)
{
    MixerAudio audio;
    // Registered before Join, because joining is what creates the filter and turns its bypass off.
    SetIAudio(&audio);
    MonoBehaviour& filter = Join("AudioFilterScript");
    EXPECT_TRUE(filter.HaveAudioCallback());
    ASSERT_EQ(1u, audio.FilterCount()) << "joining made the filter and turned bypass off";
    EXPECT_FALSE(audio.Bypassed(0));
    EXPECT_NE(nullptr, filter.GetDSP());

    // The inputs of a block add up to 6.138 * (b + 1), so 200 blocks give about 123,374. The
    // relative tolerance of 1e-6 then allows an output error of about 0.25.
    const int kBlocks = 200, kFrames = 1024;
    const MixerAudio::MixResult mixed = audio.Mix(kBlocks, kFrames);
    EXPECT_EQ(kBlocks, mixed.filterCalls);
    EXPECT_EQ(0, mixed.failedCalls);
    // The script doubles each sample, so the output sum is twice the input sum if its changes
    // reach the native buffer.
    EXPECT_NEAR(2.0 * mixed.inputSum, mixed.outputSum, 1e-6 * mixed.outputSum) << "the script's changes come back";
    EXPECT_EQ(0, mixed.attachedAfterEachCall) << "the mixer thread is detached after each call";
    EXPECT_EQ(0, CountAttachedScriptingThreads());

    MonoClass* script = FixtureClass("AudioFilterScript");
    // Read before the shorter mixes below, which would add to the script's counters.
    EXPECT_EQ(kBlocks, ScriptingInvocation(script, "Calls").Invoke<int>());
    // The channel count passed to the callback, not a number of filters.
    EXPECT_EQ(2, ScriptingInvocation(script, "Channels").Invoke<int>());
    EXPECT_NEAR(mixed.inputSum, SumOf(script), 1e-6 * mixed.inputSum) << "the samples arrived";

    // Disabled, the filter stays in place and is bypassed; enabled again, it runs.
    filter.SetEnabled(false);
    ASSERT_EQ(1u, audio.FilterCount());
    EXPECT_TRUE(audio.Bypassed(0));
    // Three blocks are mixed, but the only filter is bypassed and gets no call.
    EXPECT_EQ(0, audio.Mix(3, 16).filterCalls);
    filter.SetEnabled(true);
    EXPECT_FALSE(audio.Bypassed(0));
    // One filter over three blocks gives three calls again.
    EXPECT_EQ(3, audio.Mix(3, 16).filterCalls);
}

TEST_F(MonoBehaviourHooksTest, AFilterThatThrowsIsReportedAndTheThreadStillDetaches)
{
    MixerAudio audio;
    SetIAudio(&audio);
    Join("ThrowingAudioFilterScript");
    // Starts after Join, so the count below leaves out whatever joining logs.
    LogCapture log;
    const MixerAudio::MixResult mixed = audio.Mix(2, 8);
    // One failed call for each of the two blocks: an exception in the first does not stop the
    // mixer from calling the filter again.
    EXPECT_EQ(2, mixed.failedCalls);
    EXPECT_EQ(0, CountAttachedScriptingThreads());
    // At least one entry per failed call; a lower bound, as a report may take more than one.
    EXPECT_GE(log.Count(), 2u);
}

TEST_F(MonoBehaviourHooksTest, OnlyAScriptWithOnAudioFilterReadOnAnActiveObjectGetsAFilter)
{
    MixerAudio audio;
    SetIAudio(&audio);
    MonoBehaviour& other = Join("RenderObjectScript");
    EXPECT_FALSE(other.HaveAudioCallback());
    // Asks for a DSP outright, to show that even an explicit request makes no filter for a script
    // without the method.
    EXPECT_EQ(nullptr, other.GetOrCreateDSP());
    EXPECT_EQ(0u, audio.FilterCount());

    MonoBehaviour& filter = Join("AudioFilterScript");
    filter.GetGameObject().Deactivate(kNormalDeactivate);
    ASSERT_EQ(1u, audio.FilterCount()) << "made while the object was active, kept while inactive";
    EXPECT_TRUE(audio.Bypassed(0));

    // The object is inactive before the behaviour is added, so unlike the one above it never had
    // an active moment in which a filter could be made.
    MonoBehaviour& inactive = Join("AudioFilterScript", false, false);
    EXPECT_EQ(nullptr, inactive.GetOrCreateDSP());
    // The one filter is still that of the first behaviour.
    EXPECT_EQ(1u, audio.FilterCount());

    // Done while the audio module is still registered, since the behaviour's clean-up reaches
    // DeleteAudioCustomFilter through it.
    DestroyObjectHighLevel(&filter);
    EXPECT_EQ(0u, audio.FilterCount()) << "the clean-up deletes the filter";
}
} // namespace
