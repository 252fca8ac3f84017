// The audio source's stored form: the fourth version written and read back whole, the three older
// ones upgraded as they are read (curves brought to the normalised distance, the first form's
// rolloff rebuilt), the consistency clamps and the pitch a source refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AudioSourceForms.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
using FormCurve = AudioSource::Curve;

// Checks how an audio source's serialized data survives a trip through memory, and which values
// its checks and setters accept. The fixture makes game objects with a source, and clips with
// chosen load settings, and notes their instance IDs in m_Objects. The form tests fill a source,
// wrap it with a version number, and let WriteAndRead serialize it and load the bytes over the
// same source. The last two tests serialize nothing: they put bad values in the fields or pass
// them to setters, then look at what the source holds.
class AudioSourceFormTest : public AudioRuntimeTest
{
protected:
    // The source's game object goes at the back of m_Objects, while clips and the mixer group are
    // put at the front, so the assets stand ahead of the game objects whatever order a test makes
    // them in.
    AudioSource& Source()
    {
        GameObject& object = CreateGameObject("Speaker", "Transform", "AudioSource", nullptr);
        m_Objects.push_back(object.GetInstanceID());
        return *object.QueryComponent<AudioSource>();
    }
    AudioClip& Clip(bool legacy3D, int compression, int loadType)
    {
        auto* clip =
            static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset runs before the three fields are set, so it cannot overwrite what the caller asked
        // for.
        clip->Reset();
        clip->m_Legacy3D = legacy3D;
        clip->m_CompressionFormat = compression;
        clip->m_LoadType = loadType;
        m_Objects.insert(m_Objects.begin(), clip->GetInstanceID());
        return *clip;
    }
    // Writes the stored form of the source and reads it back, laid out as it was, once before
    // reading the source is changed (its own game object is kept).
    template<class Stored, class Change>
    static void WriteAndRead(AudioSource& source, Stored& stored, Change change)
    {
        // The layout is taken from the stored wrapper, not from the source's present form, so the
        // reader meets an older version's fields as that version laid them out.
        const TypeTree tree = StoredLayoutOf(stored);
        // The bytes have to be taken before change() runs: the wrapper only points at the live
        // source, so writing later would store the changed values.
        BlockedBytes bytes(WriteStreamed<false>(stored));
        change();
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, bytes.Length());
        // The read goes into the source that was written, so a field the reader skips keeps
        // whatever change() left in it.
        source.VirtualRedirectTransfer(reader);
    }
    static FormCurve Keys(std::initializer_list<std::pair<float, float>> keys)
    {
        FormCurve curve;
        for (const auto& [time, value] : keys)
            curve.AddKey(FormCurve::Keyframe(time, value));
        return curve;
    }
};

} // namespace

TEST_F(AudioSourceFormTest, TheFourthFormKeepsEveryFieldAndItsCurves)
{
    AudioSource& source = Source();
    AudioClip& clip = Clip(true, 0, 0);
    source.m_AudioClip = &clip;
    auto* group = static_cast<AudioMixerGroup*>(
        Object::Produce(TypeOf<AudioMixerGroup>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.insert(m_Objects.begin(), group->GetInstanceID());
    source.m_OutputAudioMixerGroup = group;
    source.m_PlayOnAwake = false;
    source.m_Volume = 0.5f;
    source.m_Pitch = -1.5f;
    // Flags that are set together here are also checked together below, so one lost flag fails the
    // whole expression.
    source.m_Loop = source.m_Mute = source.m_Spatialize = source.m_SpatializePostEffects = true;
    source.m_Priority = 7;
    source.m_DopplerLevel = 2;
    source.m_MinDistance = 3;
    source.m_MaxDistance = 40;
    source.m_Pan2D = -0.25f;
    source.m_RolloffMode = 1;
    source.m_BypassEffects = source.m_BypassListenerEffects = source.m_BypassReverbZones = true;
    source.SetCustomCurve(AudioSource::kCustomRolloff, Keys({{0, 1}, {0.5f, 0.2f}, {1, 0}}));
    source.SetCustomCurve(AudioSource::kSpatialBlend, Keys({{0, 0.25f}, {1, 0.75f}}));
    source.SetCustomCurve(AudioSource::kSpread, Keys({{0, 0.5f}}));
    // 1.05 lies above 1 but under the 1.1 limit of the reverb-zone mix, so it must come back
    // unclamped.
    source.SetCustomCurve(AudioSource::kReverbZoneMix, Keys({{0, 1.05f}}));
    std::vector<FormCurve> curves;
    // The curves are copied out after the setters have run. The comparison is thus with what the
    // source really held, and the copies outlive the Reset below.
    for (int type = 0; type < AudioSource::kCurveTypeCount; ++type)
        curves.push_back(source.GetCustomCurve(AudioSource::CurveType(type)));

    StoredOlderSource stored{4, &source};
    WriteAndRead(source, stored,
                 [&]
                 {
                     source.Reset();
                     // The references are cleared by hand after Reset, so the matching instance
                     // IDs below can only come from the stored bytes.
                     source.m_AudioClip = nullptr;
                     source.m_OutputAudioMixerGroup = nullptr;
                 });
    EXPECT_FALSE(source.IsLoadedFromOldVersion());
    EXPECT_EQ(clip.GetInstanceID(), source.m_AudioClip.GetInstanceID());
    EXPECT_EQ(group->GetInstanceID(), source.m_OutputAudioMixerGroup.GetInstanceID());
    EXPECT_FALSE(source.m_PlayOnAwake);
    EXPECT_EQ(0.5f, source.m_Volume);
    EXPECT_EQ(-1.5f, source.m_Pitch);
    EXPECT_TRUE(source.m_Loop && source.m_Mute && source.m_Spatialize && source.m_SpatializePostEffects);
    EXPECT_EQ(7, source.m_Priority);
    EXPECT_EQ(2, source.m_DopplerLevel);
    EXPECT_EQ(3, source.m_MinDistance);
    EXPECT_EQ(40, source.m_MaxDistance);
    EXPECT_EQ(-0.25f, source.m_Pan2D);
    EXPECT_EQ(1, source.m_RolloffMode);
    EXPECT_TRUE(source.m_BypassEffects && source.m_BypassListenerEffects && source.m_BypassReverbZones);
    for (int type = 0; type < AudioSource::kCurveTypeCount; ++type)
    {
        const FormCurve& b = source.GetCustomCurve(AudioSource::CurveType(type));
        // Fatal on a mismatch, because the loop below indexes both curves by the read curve's key
        // count.
        ASSERT_EQ(curves[size_t(type)].GetKeyCount(), b.GetKeyCount()) << type;
        for (int k = 0; k < b.GetKeyCount(); ++k)
        {
            EXPECT_EQ(curves[size_t(type)].GetKey(k).time, b.GetKey(k).time) << type;
            EXPECT_EQ(curves[size_t(type)].GetKey(k).value, b.GetKey(k).value) << type;
        }
    }
}

// The second form's curves were in distance units: read at the normalised distance once scaled by
// the maximum distance, unless that is no positive number (then they stay, never infinite).
TEST_F(AudioSourceFormTest, TheSecondFormsCurvesAreBroughtToTheNormalisedDistance)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Only the first case is scaled: the key at 50 becomes 50 / 100 = 0.5. Dividing by infinity
    // would instead pull the keys to 0, and dividing by zero would push them to infinity.
    const struct
    {
        float maxDistance;
        float keyAt;
    } cases[] = {{100, 0.5f}, {0, 50}, {-4, 50}, {infinity, 50}, {std::nanf(""), 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maxDistance);
        AudioSource& written = Source();
        written.m_MinDistance = 0;
        written.m_MaxDistance = c.maxDistance;
        written.SetCustomCurve(AudioSource::kCustomRolloff, Keys({{0, 1}, {1, 0}}));
        // Set as stored: the setters would normalise them.
        const_cast<FormCurve&>(written.GetCustomCurve(AudioSource::kCustomRolloff)) =
            Keys({{0, 1}, {50, 0.5f}, {100, 0}});
        // The const_cast writes into the curve the source itself holds, which leaves the key at 50
        // in distance units as the second form stored it.
        const_cast<FormCurve&>(written.GetCustomCurve(AudioSource::kSpatialBlend)) = Keys({{0, 1}, {50, 0}});
        const_cast<FormCurve&>(written.GetCustomCurve(AudioSource::kReverbZoneMix)) = Keys({{0, 1}, {50, 0}});
        // Both names mean the same source; the second only marks the point from which it is the
        // one being read.
        AudioSource& read = written;
        StoredOlderSource stored{2, &written};
        WriteAndRead(read, stored, [] {});
        EXPECT_TRUE(read.IsLoadedFromOldVersion());
        EXPECT_FLOAT_EQ(c.keyAt, read.GetCustomCurve(AudioSource::kCustomRolloff).GetKey(1).time);
        EXPECT_FLOAT_EQ(c.keyAt, read.GetCustomCurve(AudioSource::kSpatialBlend).GetKey(1).time);
        // Holds in the first case too, where a maximum of 100 moves the other two curves' keys to
        // 0.5.
        EXPECT_FLOAT_EQ(50, read.GetCustomCurve(AudioSource::kReverbZoneMix).GetKey(1).time)
            << "the reverb-zone curve is left as it was";
    }
}

// Old data of a source whose clip is not a 3D one (a single spatial-blend key) plays as 2D
// without reverb-zone send; the fourth form, or a 3D clip, keeps what was stored.
TEST_F(AudioSourceFormTest, AnOldSourceOfA2DClipStays2DWithoutReverbSend)
{
    // The first two rows are old data with a 2D clip and lose both blend and send. The last two
    // change one condition each, the clip or the version, and keep 1 and 1.
    const struct
    {
        int version;
        bool legacy3D;
        float blend, send;
    } cases[] = {{3, false, 0, 0}, {2, false, 0, 0}, {3, true, 1, 1}, {4, false, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.legacy3D);
        AudioSource& written = Source();
        written.m_AudioClip = &Clip(c.legacy3D, 0, 0);
        // Setting a mix gives the old data the single-key blend that the 2D rule applies to.
        written.SetSpatialBlendMix(1);
        written.SetReverbZoneMix(1);
        AudioSource& read = written;
        StoredOlderSource stored{c.version, &written};
        WriteAndRead(read, stored, [] {});
        // The mixes are judged only after the consistency check has also run on the data just
        // read.
        read.CheckConsistency();
        EXPECT_EQ(c.blend, read.GetSpatialBlendMix());
        EXPECT_EQ(c.send, read.GetReverbZoneMix());
    }
}

// The first form rebuilds its rolloff from the volume range and factor (inverse law, held within
// the range), custom, at the normalised distance; a missing range or factor reads 0, 1 and 1.
TEST_F(AudioSourceFormTest, TheFirstFormsRolloffIsRebuiltAtTheNormalisedDistance)
{
    AudioSource& read = Source();
    read.m_Volume = 1;
    // The key times expected below are divided by this default maximum, so another default would
    // make them meaningless.
    ASSERT_EQ(500, read.m_MaxDistance);
    // Writes a volume range of 0.1 to 0.9 and a rolloff factor of 2; the flag says that these
    // three are present in the data.
    StoredFirstSource stored{&read, true, 0.1f, 0.9f, 2};
    WriteAndRead(read, stored, [] {});
    EXPECT_TRUE(read.IsLoadedFromOldVersion());
    EXPECT_EQ(2, read.m_RolloffMode);
    const FormCurve& rolloff = read.GetCustomCurve(AudioSource::kCustomRolloff);
    ASSERT_GE(rolloff.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(1, rolloff.GetKey(rolloff.GetKeyCount() - 1).time) << "normalised";
    EXPECT_FLOAT_EQ(0.9f, rolloff.GetKey(0).value) << "held within the range";
    // Distance 1.6 (0.1 doubled four times): 1 / (1 + 0.6 x 2).
    EXPECT_FLOAT_EQ(1.6f / 500, rolloff.GetKey(5).time);
    // 1 / 2.2 is about 0.45, inside the range of 0.1 to 0.9, so this key shows the law itself and
    // not a clamp.
    EXPECT_NEAR(1 / 2.2f, rolloff.GetKey(5).value, 1e-6);
    // At 500 units the law gives 1 / (1 + 499 x 2), about 0.001, which the range lifts to 0.1.
    EXPECT_FLOAT_EQ(0.1f, rolloff.GetKey(rolloff.GetKeyCount() - 1).value) << "the range's floor far away";

    AudioSource& plain = Source();
    // With the flag off, the three zeros are not what is read: a factor of 0 would give 1 at every
    // distance, while key 5 below shows 1 / (1 + 0.6 x 1).
    StoredFirstSource bare{&plain, false, 0, 0, 0};
    WriteAndRead(plain, bare, [] {});
    const FormCurve& law = plain.GetCustomCurve(AudioSource::kCustomRolloff);
    EXPECT_FLOAT_EQ(1, law.GetKey(0).value);
    EXPECT_NEAR(1 / 1.6f, law.GetKey(5).value, 1e-6) << "factor 1";
    // 1 / (1 + 499 x 1) is 0.002; a floor above that would have raised it.
    EXPECT_NEAR(1 / 500.0f, law.GetKey(law.GetKeyCount() - 1).value, 1e-6) << "volume floor 0";
}

TEST_F(AudioSourceFormTest, TheConsistencyCheckClampsEveryFieldAndGivesEmptyCurvesTheirDefaults)
{
    AudioSource& source = Source();
    // Both ends are allowed values: 300 comes down to 256, and 256 itself is left alone.
    for (const auto& [priority, held] : {std::pair{300, 256}, {-5, 0}, {256, 256}, {12, 12}})
    {
        source.m_Priority = priority;
        source.CheckConsistency();
        EXPECT_EQ(held, source.m_Priority) << priority;
    }
    source.m_Volume = 2;
    source.m_Pitch = -7;
    source.m_DopplerLevel = 9;
    // The maximum is put below the minimum on purpose. The check keeps the minimum and moves the
    // maximum just past it; floats near 10 are about 0.00000095 apart, so adding 1e-6 still gives
    // a larger number.
    source.m_MinDistance = 10;
    source.m_MaxDistance = 5;
    // Assigning an empty range removes every key without passing through the setters, so the check
    // has to supply the defaults.
    for (int type = 0; type < AudioSource::kCurveTypeCount; ++type)
        const_cast<FormCurve&>(source.GetCustomCurve(AudioSource::CurveType(type))).Assign(nullptr, nullptr);
    source.CheckConsistency();
    EXPECT_EQ(1, source.m_Volume);
    EXPECT_EQ(-3, source.m_Pitch);
    EXPECT_EQ(5, source.m_DopplerLevel);
    EXPECT_FLOAT_EQ(10 + 1e-6f, source.m_MaxDistance);
    EXPECT_EQ(2, source.GetCustomCurve(AudioSource::kCustomRolloff).GetKeyCount());
    EXPECT_EQ(0, source.GetSpatialBlendMix());
    EXPECT_EQ(0, source.GetSpread());
    EXPECT_EQ(1, source.GetReverbZoneMix());
    // Put straight into the curve, so the limit of 1.1 seen below is the consistency check's work
    // and not a setter's.
    const_cast<FormCurve&>(source.GetCustomCurve(AudioSource::kReverbZoneMix)) = Keys({{0, 3}});
    source.CheckConsistency();
    EXPECT_FLOAT_EQ(1.1f, source.GetReverbZoneMix());
    // From here on the setters are tested: they hold the range themselves, with no consistency
    // check in between.
    source.SetSpread(400);
    EXPECT_EQ(360, source.GetSpread());
    source.SetPriority(1000);
    EXPECT_EQ(256, source.GetPriority());
}

TEST_F(AudioSourceFormTest, APitchThatCannotPlayIsRefusedWithItsWarning)
{
    AudioSource& source = Source();
    // A valid pitch is set first, so that a refusal can be seen as 1.5 staying in place.
    source.SetPitch(1.5f);
    const float infinity = std::numeric_limits<float>::infinity();
    for (const auto& [pitch, warning] :
         {std::pair{infinity, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
          {-infinity, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
          {std::nanf(""), "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"}})
    {
        // A new capture for each value keeps an earlier round's warning from satisfying this one;
        // both infinities share the same text.
        LogCapture log;
        source.SetPitch(pitch);
        EXPECT_NE(std::string::npos, log.Text().find(warning)) << log.Text();
        EXPECT_EQ(1.5f, source.GetPitch());
    }
    // Backwards only where the samples are whole in memory.
    const char* negative = "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored!";
    // Of the two clips with format 1, only the streamed one refuses a negative pitch; with format
    // 0 even a streamed clip takes it.
    const struct
    {
        int compression, loadType;
        bool refused;
    } clips[] = {
        {1, AudioClip::kStreamed, true}, {1, AudioClip::kDecompressOnLoad, false}, {0, AudioClip::kStreamed, false}};
    for (const auto& c : clips)
    {
        SCOPED_TRACE(testing::Message() << c.compression << " " << c.loadType);
        source.m_AudioClip = &Clip(false, c.compression, c.loadType);
        // Restores 1.5 before each try, since an accepted case leaves -1 behind and the next
        // result would then prove nothing.
        source.SetPitch(1.5f);
        LogCapture log;
        source.SetPitch(-1);
        // Compares two booleans, so it also fails when the warning appears for a clip that can
        // play backwards.
        EXPECT_EQ(c.refused, log.Text().find(negative) != std::string::npos) << log.Text();
        EXPECT_EQ(c.refused ? 1.5f : -1.0f, source.GetPitch());
    }
}
