// A source heard in 3D: its attenuation by rolloff mode at the distance to the listener, its curves
// read over distance / maximum distance, its doppler pitch from its velocity along the line to the
// listener, the low-pass cutoff of its object's filter, and a spatializer carrying the distance law
// in the voice's volume or its own input level. Heard in blocks mixed straight from the kit.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioEffectInternalDefinition.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Plugins.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
AudioSource::Curve CurveOfKeys(std::initializer_list<std::pair<float, float>> keys)
{
    AudioSource::Curve curve;
    for (const auto& [time, value] : keys)
        curve.AddKey(AudioSource::Curve::Keyframe(time, value));
    return curve;
}

// Every rigid body moves at the velocity given.
class MovingBodies : public IPhysics
{
public:
    void* CreateNxMeshFromNxStream(bool, const uint8_t*, uint32_t) override { return nullptr; }
    Vector3f GetRigidBodyVelocity(Tavlo::Component&) override { return velocity; }
    Vector3f velocity = Vector3f(0, 0, 0);
};

class AudioSource3DTest : public AudioRuntimeTest
{
protected:
    void SetUp() override
    {
        AudioRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Level = m_Manager.MakeSineClip(m_Folder.PathOf("level.resource"), 48000);
        m_Assets.push_back(m_Level);
        std::vector<float> level(48000, 0.5f);
        ASSERT_TRUE(m_Level->SetData(level.data(), uint32_t(level.size()), 0));
        m_Sine = m_Manager.MakeSineClip(m_Folder.PathOf("sine.resource"), 48000);
        m_Assets.push_back(m_Sine);
        GameObject& ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
        m_Objects.push_back(ear.GetInstanceID());
    }
    // A looping, fully 3D source of the clip at x on the listener's right, with the components given.
    AudioSource& Speaker(AudioClip* clip, float x, const char* component = nullptr)
    {
        GameObject& object = CreateGameObject("Speaker", "Transform", "AudioSource", component, nullptr);
        m_Objects.push_back(object.GetInstanceID());
        object.QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, 0, 0));
        AudioSource& source = *object.QueryComponent<AudioSource>();
        source.m_AudioClip = clip;
        source.m_Loop = true;
        source.SetSpatialBlendMix(1);
        return source;
    }
    // The right side of the last frame mixed after the manager's update.
    float Heard()
    {
        m_Audio->Update();
        std::vector<float> block(2 * 64);
        FMOD::System* system = m_Audio->GetFMODSystem();
        system->lockDSP();
        system->MixBlock(block.data(), 64);
        system->unlockDSP();
        return block[127];
    }
    float Pitch(const AudioSource& source) const
    {
        float pitch = 0;
        source.GetChannel()->getPitch(&pitch);
        return pitch;
    }

    TemporaryFolder m_Folder;
    AudioClip* m_Level = nullptr;
    AudioClip* m_Sine = nullptr;
};

// The rolloff laws: the inverse law from the minimum distance (no cut-off at the maximum, the
// manager's rolloff scale stretching the distance past the minimum), linear from the minimum to
// the maximum, the custom curve over distance / maximum distance (1 without a maximum). The mix
// carries the same attenuation as the law, from the source's own distance to the listener.
TEST_F(AudioSource3DTest, TheAttenuationFollowsTheRolloffModeAtTheListenersDistance)
{
    AudioSource& source = Speaker(m_Level, 1);
    source.SetCustomCurve(AudioSource::kCustomRolloff, CurveOfKeys({{0, 1}, {1, 0}}));
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, source.GetChannel());
    Transform& at = *source.GetGameObject().QueryComponent<Transform>();
    const struct
    {
        int mode;
        float minDistance, maxDistance, rolloffScale, distance, attenuation;
    } cases[] = {
        {0, 1, 500, 1, 0.5f, 1},      {0, 1, 500, 1, 10, 0.1f},     {0, 1, 500, 1, 500, 0.002f},
        {0, 1, 500, 1, 1000, 0.001f}, {0, 1, 500, 2, 6, 1.0f / 11}, {1, 1, 500, 1, 1, 1},
        {1, 1, 500, 1, 250.5f, 0.5f}, {1, 1, 500, 1, 500, 0},       {1, 1, 500, 1, 900, 0},
        {2, 0, 0, 1, 30, 1},          {2, 1, 40, 1, 10, 0.84375f},  {7, 1, 500, 1, 50, 1},
        {0, 0, 500, 1, 10, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.distance);
        m_Audio->m_RolloffScale = c.rolloffScale;
        source.SetRolloffMode(c.mode);
        source.SetMaxDistance(1e6f);
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        at.SetLocalPosition(Vector3f(c.distance, 0, 0));
        EXPECT_NEAR(c.attenuation, source.EvaluateAttenuationCurve(c.distance), 1e-6f);
        EXPECT_NEAR(0.5f * c.attenuation, Heard(), 1e-6f);
    }
    m_Audio->m_RolloffScale = 1;
}

// Without a listener the distance is 0: the inverse law with no minimum distance is silence.
TEST_F(AudioSource3DTest, WithoutAListenerTheDistanceIsZero)
{
    AudioTestManager::DestroyLatestFirst(m_Objects);
    m_Objects.clear();
    AudioSource& source = Speaker(m_Level, 10);
    source.SetMinDistance(0);
    EXPECT_EQ(0.0f, source.CalculateDistanceAttenuation());
    source.SetMinDistance(20);
    EXPECT_EQ(1.0f, source.CalculateDistanceAttenuation());
}

// A source under a rigid body is updated in the fixed step with the body's velocity. Receding at
// 34 units a second along the line to a still listener it plays at 0.9 of its pitch (the 440 Hz
// sine heard at 396 Hz), half of it with a blend of 0.5; a 2D source, no doppler level or a
// doppler factor of 0 give 1. The pitch the script sets multiplies in.
TEST_F(AudioSource3DTest, ARecedingSourceDropsInPitchByTheDopplerShift)
{
    MovingBodies physics;
    IPhysics* saved = GetIPhysics();
    SetIPhysics(&physics);
    AudioSource& source = Speaker(m_Sine, 10, "Rigidbody");
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, source.GetChannel());
    physics.velocity = Vector3f(34, 0, 0);
    m_Audio->Update();
    EXPECT_EQ(1.0f, Pitch(source)) << "the dynamic update leaves a source under a body alone";
    m_Audio->FixedUpdate();
    EXPECT_NEAR(0.9f, Pitch(source), 1e-6f);

    // Heard: the spectrum's peak of the right side moves from 440 Hz to 396 Hz.
    constexpr int kBins = 4096;
    std::vector<float> spectrum(kBins);
    source.GetSpectrumData(spectrum.data(), kBins, 1, FMOD_DSP_FFT_WINDOW_HANNING);
    FMOD::System* system = m_Audio->GetFMODSystem();
    std::vector<float> block(2 * 1024);
    system->lockDSP();
    for (int i = 0; i < 2 * kBins / 1024 + 2; ++i)
        system->MixBlock(block.data(), 1024);
    system->unlockDSP();
    source.GetSpectrumData(spectrum.data(), kBins, 1, FMOD_DSP_FFT_WINDOW_HANNING);
    const long peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_NEAR(396.0, double(peak) * 24000.0 / kBins, 24000.0 / kBins);

    const struct
    {
        float blend, level, factor, pitch, heard;
    } cases[] = {{0.5f, 1, 1, 1, 0.95f}, {0, 1, 1, 1, 1}, {1, 0, 1, 1, 1}, {1, 1, 0, 1, 1}, {1, 1, 1, 2, 1.8f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << " level " << c.level << " factor " << c.factor);
        source.SetSpatialBlendMix(c.blend);
        source.SetDopplerLevel(c.level);
        m_Audio->m_DopplerFactor = c.factor;
        source.SetPitch(c.pitch);
        m_Audio->FixedUpdate();
        EXPECT_NEAR(c.heard, Pitch(source), 1e-6f);
    }
    m_Audio->m_DopplerFactor = 1;
    SetIPhysics(saved);
}

// The curves are read over distance / maximum distance (a one-key curve by its value): the spatial
// blend as the voice's 3D pan level, the object's low-pass cutoff curve as its cutoff. A curve set
// is scaled to end at 1, unless it ends at time 0 or before.
TEST_F(AudioSource3DTest, CurvesAreReadOverTheDistanceToTheListener)
{
    AudioSource& source = Speaker(m_Level, 50, "AudioLowPassFilter");
    source.SetMaxDistance(100);
    source.SetCustomSpreadCurve(CurveOfKeys({{0, 0}, {200, 1}}));
    EXPECT_EQ(1.0f, source.GetCustomCurve(AudioSource::kSpread).GetKey(1).time);
    source.SetCustomSpatialBlendCurve(CurveOfKeys({{-5, 0.25f}, {0, 0.75f}}));
    EXPECT_EQ(-5.0f, source.GetCustomCurve(AudioSource::kSpatialBlend).GetKey(0).time) << "kept unscaled";
    std::unique_ptr<AudioSource::Curve> copy(source.GetCustomSpreadCurveCopy());
    EXPECT_EQ(2, copy->GetKeyCount());

    source.SetCustomSpatialBlendCurve(CurveOfKeys({{0, 0}, {1, 1}}));
    AudioLowPassFilter& lowPass = *source.GetGameObject().QueryComponent<AudioLowPassFilter>();
    lowPass.SetCustomLowpassLevelCurve(CurveOfKeys({{0, 0.5f}}));
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, source.GetChannel());
    m_Audio->Update();
    float blend = 0, spread = 0, cutoff = 0;
    source.GetChannel()->get3DPanLevel(&blend);
    source.GetChannel()->get3DSpread(&spread);
    lowPass.GetDSP()->getParameter(0, &cutoff, nullptr, 0);
    EXPECT_NEAR(0.5f, blend, 1e-6f);
    EXPECT_NEAR(180.0f, spread, 1e-4f);
    EXPECT_EQ(11005.0f, cutoff);
    lowPass.SetCustomLowpassLevelCurve(CurveOfKeys({{0, 1}, {1, 0}}));
    m_Audio->Update();
    lowPass.GetDSP()->getParameter(0, &cutoff, nullptr, 0);
    EXPECT_NEAR(11005.0f, cutoff, 1.0f) << "halfway along a falling curve";
}

struct SpatializerPlugin
{
    SpatializerPlugin()
    {
        const std::string path = std::string(TAVLO_TEST_AUDIO_PLUGIN_DIR) + "/libTestAudioPluginA.so";
        handle = dlopen(path.c_str(), RTLD_NOW);
        if (handle == nullptr)
            return;
        TavloPluginFunctions functions;
        functions.getAudioEffectDefinitionsFunc = reinterpret_cast<TavloGetAudioEffectDefinitionsFunc>(
            LoadPluginFunction(handle, "TavloGetAudioEffectDefinitions"));
        RegisterPlugin(handle, functions);
    }
    void* handle = nullptr;
};

// A spatialized source places its voices through the plug-in: the kit plays them as 2D at full
// level (its rolloff answers 1), and the distance law enters through the voice's volume, or, with
// the plug-in after the effects, through the plug-in's input level. Its data block takes the blend,
// spread, pan and both matrices; no reverb send.
TEST_F(AudioSource3DTest, ASpatializedSourceCarriesTheDistanceLawInItsVolume)
{
    static const SpatializerPlugin plugin;
    ASSERT_NE(nullptr, plugin.handle) << dlerror();
    m_Audio->m_SpatializerPlugin = "TestSpatializer";
    AudioSource& source = Speaker(m_Level, 10);
    source.m_Volume = 0.5f;
    source.SetSpatialize(true);
    source.SetSpread(90);
    source.Play();
    m_Audio->Update();
    ASSERT_NE(nullptr, source.GetChannel());
    ASSERT_NE(nullptr, source.m_SpatializerData);
    EXPECT_EQ(1.0f, AudioSource::rolloffCallback(source.GetChannel(), 10));
    float volume = 0, level = -1;
    source.GetChannel()->getVolume(&volume);
    source.GetChannel()->get3DPanLevel(&level);
    EXPECT_NEAR(0.05f, volume, 1e-6f) << "the volume times the attenuation at 10 units";
    EXPECT_EQ(0.0f, level);
    EXPECT_EQ(1.0f, source.m_SpatializerData->spatialBlend);
    EXPECT_EQ(90.0f, source.m_SpatializerData->spread);
    EXPECT_EQ(10.0f, source.m_SpatializerData->sourceMatrix[12]) << "the source's place";
    FMOD_REVERB_CHANNELPROPERTIES reverb = {};
    source.GetChannel()->getReverbProperties(&reverb);
    EXPECT_EQ(-10000, reverb.Room);

    source.SetSpatializePostEffects(true);
    m_Audio->Update();
    source.GetChannel()->getVolume(&volume);
    EXPECT_EQ(0.5f, volume);
    FMOD::DSPConnection* connection = nullptr;
    ASSERT_EQ(FMOD_OK, source.m_SpatializerDSP->getInput(0, nullptr, &connection));
    float mix = 0;
    connection->getMix(&mix);
    EXPECT_NEAR(0.1f, mix, 1e-6f);
    EXPECT_NEAR(0.1f * 0.5f * 0.5f, std::fabs(Heard()), 1e-3f) << "heard through the plug-in's input level";

    source.SetSpatializePostEffects(false);
    source.SetSpatialize(false);
    m_Audio->Update();
    EXPECT_NEAR(0.1f, AudioSource::rolloffCallback(source.GetChannel(), 10), 1e-6f);
    m_Audio->m_SpatializerPlugin = "";
}
} // namespace
