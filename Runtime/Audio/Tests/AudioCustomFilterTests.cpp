// Script audio filters on real Mono: a behaviour with OnAudioFilterRead on a listener's or a
// source's object gets a unit of the kit whose blocks, mixed on a thread of the test's own as the
// mixer thread mixes them, pass through the script in one shared array and are heard in the mix.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Tests/Support/AudioTestManager.h"

void InitializeModule_Audio();
void CleanupModule_Audio();

namespace
{
class AudioCustomFilterTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        InitializeModule_Audio();
        ASSERT_TRUE(m_Manager.Start());
        m_Audio = m_Manager.Get();
        SetIsWorldPlaying(true);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object);
        m_Manager.Stop();
        CleanupModule_Audio();
    }
    GameObject& Made(GameObject& object)
    {
        m_Objects.push_back(object.GetInstanceID());
        return object;
    }
    // The splitting script joined to the object as a load joins it.
    MonoBehaviour& JoinFilter(GameObject& holder)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        GameObject::AddComponentInternal(holder, *behaviour);
        behaviour->SetClass(FixtureClass("SplitAudioFilterScript"));
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *behaviour;
    }
    // One block of frames mixed on a thread of the test's own, which then keeps the kit's lock
    // until the mix is let go of: meanwhile the kit's own mixer thread mixes nothing, so what the
    // script last saw is this block's.
    class HeldMix
    {
    public:
        HeldMix(FMOD::System* system, uint32_t frames) : block(size_t(frames) * 2)
        {
            m_Thread = std::thread(
                [this, system, frames]
                {
                    system->lockDSP();
                    system->MixBlock(block.data(), frames);
                    std::unique_lock<std::mutex> lock(m_Mutex);
                    m_Mixed = true;
                    m_Changed.notify_all();
                    m_Changed.wait(lock, [this] { return m_Released; });
                    lock.unlock();
                    system->unlockDSP();
                });
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Changed.wait(lock, [this] { return m_Mixed; });
        }
        ~HeldMix()
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Released = true;
            }
            m_Changed.notify_all();
            m_Thread.join();
        }
        std::vector<float> block;

    private:
        std::mutex m_Mutex;
        std::condition_variable m_Changed;
        bool m_Mixed = false;
        bool m_Released = false;
        std::thread m_Thread;
    };
    std::vector<float> MixOnMixerThread(uint32_t frames) { return HeldMix(m_Audio->GetFMODSystem(), frames).block; }
    int Script(const char* method)
    {
        return ScriptingInvocation(FixtureClass("SplitAudioFilterScript"), method).Invoke<int>();
    }
    // Frames whose left is +0.25 and right -0.25, as the script writes them.
    static size_t SplitFrames(const std::vector<float>& block)
    {
        size_t count = 0;
        for (size_t i = 0; i + 1 < block.size(); i += 2)
            count += block[i] == 0.25f && block[i + 1] == -0.25f ? 1 : 0;
        return count;
    }
    static bool Silent(const std::vector<float>& block)
    {
        for (float sample : block)
            if (sample != 0.0f)
                return false;
        return true;
    }

    AudioTestManager m_Manager;
    AudioManager* m_Audio = nullptr;
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(AudioCustomFilterTest, AListenersScriptFilterIsHeardThroughOneArrayShortenedToEachBlock)
{
    GameObject& ear = Made(CreateGameObject("Ear", "Transform", "AudioListener", nullptr));
    MonoBehaviour& script = JoinFilter(ear);
    ear.QueryComponent<AudioListener>()->ApplyFilters();
    ASSERT_NE(nullptr, script.GetDSP());
    const int arrayLength = m_Audio->GetScriptBufferManager().GetDSPFilterArrayLength();
    ASSERT_GE(arrayLength, 1024);

    {
        HeldMix mix(m_Audio->GetFMODSystem(), 512);
        EXPECT_EQ(512u, SplitFrames(mix.block)) << "every frame heard, left and right in order";
        EXPECT_EQ(1024, Script("Length"));
        EXPECT_EQ(2, Script("Channels"));
        EXPECT_EQ(0, CountAttachedScriptingThreads()) << "the mixer thread detaches after the call";
    }
    {
        HeldMix mix(m_Audio->GetFMODSystem(), 100);
        EXPECT_EQ(100u, SplitFrames(mix.block));
        EXPECT_EQ(200, Script("Length"));
        EXPECT_TRUE(ScriptingInvocation(FixtureClass("SplitAudioFilterScript"), "SameArray").Invoke<bool>())
            << "no array is made per block";
    }
    // A block larger than the array never reaches the script: the mix goes on as it was.
    EXPECT_TRUE(Silent(MixOnMixerThread(uint32_t(arrayLength / 2 + 1))));

    // Disabled, the unit is bypassed and the script not called.
    script.SetEnabled(false);
    EXPECT_TRUE(Silent(MixOnMixerThread(64)));
    script.SetEnabled(true);
    EXPECT_EQ(64u, SplitFrames(MixOnMixerThread(64)));
}

TEST_F(AudioCustomFilterTest, ASourcesScriptFilterSitsOnItsWetGroupAndAThrowIsLoggedWithTheMixGoingOn)
{
    GameObject& speaker = Made(CreateGameObject("Speaker", "Transform", "AudioSource", nullptr));
    MonoBehaviour& script = JoinFilter(speaker);
    AudioClip* clip = m_Manager.MakeSineClip(m_Folder.PathOf("clip.resource"), 48000);
    m_Objects.insert(m_Objects.begin(), clip->GetInstanceID());
    AudioSource& source = *speaker.QueryComponent<AudioSource>();
    source.m_AudioClip = clip;
    source.SetLoop(true);
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, script.GetDSP());
    EXPECT_EQ(256u, SplitFrames(MixOnMixerThread(256)));

    ScriptingInvocation setThrow(FixtureClass("SplitAudioFilterScript"), "SetThrow");
    setThrow.AddBoolean(true);
    MonoObject* exception = nullptr;
    setThrow.Invoke(&exception);
    {
        LogCapture log;
        HeldMix mix(m_Audio->GetFMODSystem(), 256);
        EXPECT_EQ(0u, SplitFrames(mix.block)) << "the script's output is not taken";
        EXPECT_NE(std::string::npos, log.Text().find("split filter failed")) << log.Text();
        EXPECT_EQ(0, CountAttachedScriptingThreads());
    }
    ScriptingInvocation clear(FixtureClass("SplitAudioFilterScript"), "SetThrow");
    clear.AddBoolean(false);
    clear.Invoke(&exception);
    EXPECT_EQ(256u, SplitFrames(MixOnMixerThread(256))) << "the next block is the script's again";

    // The behaviour gone, its unit is released and the clip is heard as it is.
    DestroyObjectHighLevel(&script);
    const std::vector<float> clipOnly = MixOnMixerThread(256);
    EXPECT_EQ(0u, SplitFrames(clipOnly));
    EXPECT_FALSE(Silent(clipOnly));
}

TEST_F(AudioCustomFilterTest, ARestartedKitHearsTheFilterOnANewUnit)
{
    GameObject& ear = Made(CreateGameObject("Ear", "Transform", "AudioListener", nullptr));
    MonoBehaviour& script = JoinFilter(ear);
    ear.QueryComponent<AudioListener>()->ApplyFilters();
    ASSERT_NE(nullptr, script.GetDSP());
    EXPECT_EQ(64u, SplitFrames(MixOnMixerThread(64)));
    // Released before the old kit closes, made again for the listener's chain on the new one.
    m_Audio->ShutdownReinitializeAndReload();
    ASSERT_NE(nullptr, script.GetDSP());
    EXPECT_EQ(128u, SplitFrames(MixOnMixerThread(128)));
}

// A script filter in no chain (its object has no listener or source) has its unit made again on
// the restarted kit, bypassed as the old one was.
TEST_F(AudioCustomFilterTest, ARestartGivesEveryScriptFilterItsUnitBackWithItsBypass)
{
    GameObject& holder = Made(CreateGameObject("Holder", "Transform", nullptr));
    MonoBehaviour& script = JoinFilter(holder);
    auto* dsp = reinterpret_cast<FMOD::DSP*>(script.GetDSP());
    ASSERT_NE(nullptr, dsp);
    ASSERT_EQ(FMOD_OK, dsp->setBypass(false));
    m_Audio->ShutdownReinitializeAndReload();
    dsp = reinterpret_cast<FMOD::DSP*>(script.GetDSP());
    ASSERT_NE(nullptr, dsp) << "made again on the new kit";
    bool bypassed = true;
    ASSERT_EQ(FMOD_OK, dsp->getBypass(&bypassed));
    EXPECT_FALSE(bypassed);
}

TEST_F(AudioCustomFilterTest, AfterADomainReloadTheArraysAreNewOfTheSameLengths)
{
    AudioScriptBufferManager& buffers = m_Audio->GetScriptBufferManager();
    MonoArray* before = buffers.GetDSPFilterArrayObject();
    const int length = buffers.GetDSPFilterArrayLength();
    ASSERT_NE(nullptr, before);
    ASSERT_NE(nullptr, buffers.GetDSPFilterArray(10));
    EXPECT_EQ(10u, scripting_array_length(before)) << "shortened in place";
    EXPECT_EQ(nullptr, buffers.GetDSPFilterArray(length + 1)) << "never more than it holds";
    EXPECT_EQ(nullptr, buffers.GetDSPFilterArray(-1));
    GlobalCallbacks::Get().didReloadMonoDomain.Invoke();
    MonoArray* after = buffers.GetDSPFilterArrayObject();
    ASSERT_NE(nullptr, after);
    EXPECT_NE(before, after);
    EXPECT_EQ(length, buffers.GetDSPFilterArrayLength());
    EXPECT_EQ(uint32_t(length), scripting_array_length(after));
    EXPECT_EQ(AudioScriptBufferManager::kPCMReadArrayLength, buffers.GetPCMReadArrayLength());
}

// Without a clip a source plays its script filter as its sound: the unit is a voice of its own in
// the source's groups, heard once per block, stopped with the source and, when the behaviour goes,
// stopping the source. Only a script's filter can be played, and not one the listener holds.
TEST_F(AudioCustomFilterTest, AClipLessSourcePlaysItsScriptFilterAsItsVoice)
{
    GameObject& speaker = Made(CreateGameObject("Speaker", "Transform", "AudioSource", nullptr));
    MonoBehaviour& script = JoinFilter(speaker);
    AudioSource& source = *speaker.QueryComponent<AudioSource>();
    source.SetSpatialBlendMix(0);
    {
        LogCapture log;
        source.Play();
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }
    EXPECT_TRUE(source.IsPlaying()) << "scheduled";
    ASSERT_NE(nullptr, script.GetDSP());
    void* data = nullptr;
    reinterpret_cast<FMOD::DSP*>(script.GetDSP())->getUserData(&data);
    auto* filter = static_cast<AudioCustomFilter*>(data);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(&source, filter->m_PlayingSource);
    int calls = Script("Calls");
    EXPECT_TRUE(Silent(MixOnMixerThread(256))) << "paused until the manager's update";
    EXPECT_EQ(calls, Script("Calls"));
    m_Audio->Update();
    {
        // Held, the kit's own mixer thread runs no block: the script's last one is this one.
        HeldMix mix(m_Audio->GetFMODSystem(), 256);
        EXPECT_EQ(256u, SplitFrames(mix.block)) << "the script's block is the voice";
        EXPECT_EQ(512, Script("Length"));
    }
    // Run once a block, as the voice: it is on no group's chain (the source's wet group has none).
    FMOD::ChannelGroup* dry = nullptr;
    FMOD::ChannelGroup* wet = nullptr;
    ASSERT_NE(nullptr, source.GetChannel());
    source.GetChannel()->getChannelGroup(&dry);
    ASSERT_NE(nullptr, dry);
    dry->getParentGroup(&wet);
    ASSERT_NE(nullptr, wet);
    int chained = -1;
    wet->getNumDSPs(&chained);
    EXPECT_EQ(0, chained);
    source.SetVolume(0.5f);
    const std::vector<float> half = MixOnMixerThread(64);
    EXPECT_FLOAT_EQ(0.125f, half[0]) << "through the voice's volume";
    EXPECT_FLOAT_EQ(-0.125f, half[1]);
    source.SetVolume(1);
    source.Pause();
    EXPECT_TRUE(Silent(MixOnMixerThread(64)));
    source.UnPause();
    EXPECT_EQ(64u, SplitFrames(MixOnMixerThread(64)));

    source.Stop();
    EXPECT_EQ(nullptr, filter->m_PlayingSource);
    EXPECT_FALSE(source.IsPlaying());
    m_Audio->Update();
    EXPECT_TRUE(Silent(MixOnMixerThread(64)));
    // Played again, then the behaviour goes: its filter stops the source before its unit goes.
    source.Play();
    m_Audio->Update();
    EXPECT_EQ(64u, SplitFrames(MixOnMixerThread(64)));
    DestroyObjectHighLevel(&script);
    EXPECT_FALSE(source.IsPlaying());
    m_Audio->Update();
    EXPECT_TRUE(Silent(MixOnMixerThread(64)));
    {
        LogCapture log;
        source.Play();
        EXPECT_EQ(0u, log.Count()) << "no clip and no filter: nothing, said nowhere";
    }
}

TEST_F(AudioCustomFilterTest, OnlyAScriptFilterTheListenerDoesNotHoldCanBePlayed)
{
    GameObject& lowPassed =
        Made(CreateGameObject("LowPassed", "Transform", "AudioSource", "AudioLowPassFilter", nullptr));
    JoinFilter(lowPassed);
    {
        LogCapture log;
        lowPassed.QueryComponent<AudioSource>()->Play();
        EXPECT_NE(std::string::npos, log.Text().find("Only custom filters can be played. Please add a custom filter or "
                                                     "an audioclip to the audiosource (LowPassed)."))
            << log.Text();
    }
    EXPECT_FALSE(lowPassed.QueryComponent<AudioSource>()->IsPlaying());
    DestroyObjectHighLevel(&lowPassed);

    GameObject& both = Made(CreateGameObject("Both", "Transform", "AudioListener", "AudioSource", nullptr));
    MonoBehaviour& script = JoinFilter(both);
    both.QueryComponent<AudioListener>()->ApplyFilters();
    {
        LogCapture log;
        both.QueryComponent<AudioSource>()->Play();
        EXPECT_NE(std::string::npos, log.Text().find("GameObject has both an AudioSource and an AudioListener "
                                                     "attached."))
            << log.Text();
    }
    m_Audio->Update();
    // Left on the listener's chain, where it is heard; the source has no voice.
    EXPECT_EQ(nullptr, both.QueryComponent<AudioSource>()->GetChannel());
    ASSERT_NE(nullptr, script.GetDSP());
    void* data = nullptr;
    reinterpret_cast<FMOD::DSP*>(script.GetDSP())->getUserData(&data);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(nullptr, static_cast<AudioCustomFilter*>(data)->m_PlayingSource);
    EXPECT_EQ(64u, SplitFrames(MixOnMixerThread(64)));
}

// A script-fed clip's reader is handed the buffer manager's one PCM array, in pieces of whole
// frames no longer than the array: a sample of 24000 three-channel frames, read whole when made,
// holds the reader's ramp across the pieces. A reader that throws leaves its pieces silent.
TEST_F(AudioCustomFilterTest, AScriptFedClipIsReadThroughTheOneSharedArrayInWholeFrames)
{
    MonoClass* reader = FixtureClass("RampClipReader");
    const auto make = [&](int frames, int channels)
    {
        ScriptingInvocation invocation(reader, "Make");
        invocation.AddInt(frames);
        invocation.AddInt(channels);
        invocation.AddBoolean(false);
        const int id = invocation.Invoke<int>();
        m_Objects.insert(m_Objects.begin(), id);
        return dynamic_cast<AudioClip*>(Object::IDToPointer(id));
    };
    const auto ask = [&](const char* method) { return ScriptingInvocation(reader, method).Invoke<int>(); };
    AudioClip* clip = make(24000, 3);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(72000, ask("Floats"));
    EXPECT_GT(ask("Reads"), 1);
    EXPECT_LE(ask("Longest"), AudioScriptBufferManager::kPCMReadArrayLength);
    EXPECT_EQ(0, ask("Longest") % 3) << "whole frames";
    EXPECT_TRUE(ScriptingInvocation(reader, "SameArray").Invoke<bool>()) << "no array is made per read";
    std::vector<float> samples(72000);
    ASSERT_TRUE(clip->GetData(samples.data(), 24000, 0));
    size_t wrong = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        wrong += samples[i] == float(i) / 1000.0f ? 0 : 1;
    EXPECT_EQ(0u, wrong);

    ScriptingInvocation setThrow(reader, "SetThrow");
    setThrow.AddBoolean(true);
    MonoObject* exception = nullptr;
    setThrow.Invoke(&exception);
    {
        LogCapture log;
        AudioClip* failing = make(1000, 1);
        ASSERT_NE(nullptr, failing);
        EXPECT_NE(std::string::npos, log.Text().find("ramp reader failed")) << log.Text();
        std::vector<float> silent(1000, 1.0f);
        ASSERT_TRUE(failing->GetData(silent.data(), 1000, 0));
        EXPECT_EQ(silent, std::vector<float>(1000, 0.0f));
    }
    ScriptingInvocation clear(reader, "SetThrow");
    clear.AddBoolean(false);
    clear.Invoke(&exception);
}
