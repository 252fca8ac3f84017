/*
 * Carries a source from its defaults to its teardown: it reads and writes the stored form, repairs
 * values, pushes them to the kit and trims finished one-shots. Transfer only fills fields and
 * converts the curves of older data; CheckConsistency has to follow it, since it brings those
 * fields into range and acts on the flag Transfer leaves for old data. AssignProps hands the
 * stored values to groups and voices through the ordinary setters. At teardown voices are stopped
 * and disowned before the filters let go, and the groups go last.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioSourceInternal.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(AudioSource, "AudioSource", "", 82, kClassNone, &AudioSource::InitializeClass,
                                        nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{
void SourceComponentAdded(void* receiver, int, MessageData&)
{
    static_cast<AudioSource*>(receiver)->ApplyFilters();
}
} // namespace

void AudioSource::InitializeClass()
{
    RegisterComponentAdded(TypeOf<AudioSource>(), &SourceComponentAdded);
}

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    // The spatial blend starts at 1 here but at 0 after Reset. The custom rolloff gets no keys
    // here; CheckConsistency supplies two when it finds none.
    m_Curves[kSpatialBlend] = OneKeyCurve(1);
    m_Curves[kReverbZoneMix] = OneKeyCurve(1);
    m_Curves[kSpread] = OneKeyCurve(0);
}

AudioSource::~AudioSource()
{
    ThreadedCleanup();
}

void AudioSource::ClaimVoice(const SoundChannel& voice, AudioSource* owner) const
{
    if (SoundChannelInstance* channel = voice.Get())
        channel->SetAudioSource(owner);
}

void AudioSource::Reset()
{
    Behaviour::Reset();
    m_MinDistance = 1;
    m_MaxDistance = 500;
    m_Pan2D = 0;
    m_DopplerLevel = 1;
    m_RolloffMode = 0;
    // Emptied first, because AddKey adds to what is there and a second reset would otherwise pile
    // up keys.
    m_Curves[kCustomRolloff].Assign(nullptr, nullptr);
    m_Curves[kCustomRolloff].AddKey(Curve::Keyframe(0, 1));
    m_Curves[kCustomRolloff].AddKey(Curve::Keyframe(1, 0));
    m_Curves[kSpatialBlend] = OneKeyCurve(0);
    m_Curves[kReverbZoneMix] = OneKeyCurve(1);
    m_Curves[kSpread] = OneKeyCurve(0);
    m_IgnoreListenerPause = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_Spatialize = m_SpatializePostEffects = false;
    m_PlayOnAwake = true;
    m_Volume = 1;
    m_Pitch = 1;
    m_Loop = false;
    m_Mute = false;
}

// The order of these calls, with an Align after a run of flags, is the byte layout of the streamed
// binary form: moving or dropping one shifts everything that follows.
template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_Curves[kCustomRolloff], "rolloffCustomCurve");
    transfer.Transfer(m_Curves[kSpatialBlend], "panLevelCustomCurve");
    transfer.Transfer(m_Curves[kSpread], "spreadCustomCurve");
    transfer.Transfer(m_Curves[kReverbZoneMix], "reverbZoneMixCustomCurve");
    // The rest is for reading data older than version 4. Version 3 needs no conversion and only
    // gets the flag.
    if (!transfer.IsReading() || transfer.IsCurrentVersion())
        return;
    m_LoadedFromOldVersion = true;
    // Distances of old data become the normalised distance the curves are read at; a maximum
    // distance that is no positive number leaves them as they are.
    const bool scalable = std::isfinite(m_MaxDistance) && m_MaxDistance > 0;
    if (transfer.IsOldVersion(1))
    {
        // Missing, the volume range is whole and the rolloff the plain inverse law.
        float minVolume = 0, maxVolume = 1, rolloffFactor = 1;
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        // Uses m_Volume and m_MaxDistance, so it has to come after their transfers. Its keys lie
        // at real distances until they are scaled below, and mode 2 makes the source use the
        // curve.
        CreateOpenALRolloff(rolloffFactor, minVolume, maxVolume);
        m_RolloffMode = 2;
        if (scalable)
            ScaleCurveTime(m_Curves[kCustomRolloff], 1 / m_MaxDistance);
    }
    else if (transfer.IsOldVersion(2) && scalable)
    {
        // With a maximum distance of 500, a key at 250 moves to 0.5. The reverb-zone curve keeps
        // its times.
        for (CurveType type : {kCustomRolloff, kSpatialBlend, kSpread})
            ScaleCurveTime(m_Curves[type], 1 / m_MaxDistance);
    }
}

void AudioSource::CreateOpenALRolloff(float rolloffFactor, float minVolume, float maxVolume)
{
    const auto gain = [&](float x)
    {
        // With a factor of 1 the denominator is the distance itself: at volume 1 a distance of 4
        // gives 0.25, while 0.5 gives 2, which the range then cuts to maxVolume. A denominator of
        // 0 or less counts as no attenuation.
        const float denominator = 1 + (x - 1) * rolloffFactor;
        const float k = denominator > 0 ? 1 / denominator : 1.0f;
        return std::max(minVolume, std::min(maxVolume, m_Volume * k));
    };
    Curve& curve = m_Curves[kCustomRolloff];
    curve.Assign(nullptr, nullptr);
    curve.AddKey(Curve::Keyframe(0, gain(0)));
    // Up to the maximum distance, each key twice as far as the last (at most 64 of them).
    int keys = 0;
    // For a maximum of 500 the keys run 0.1, 0.2, 0.4 up to 409.6, which makes 13 between the keys
    // at 0 and 500. The limit of 64 ends the loop when the maximum is infinite.
    for (float t = 0.1f; t < m_MaxDistance && keys < 64; t *= 2, ++keys)
    {
        const float h = t / 10;
        Curve::Keyframe key(t, gain(t));
        key.inSlope = (gain(t) - gain(t - h)) / h;
        key.outSlope = (gain(t + h) - gain(t)) / h;
        curve.AddKey(key);
    }
    if (std::isfinite(m_MaxDistance))
        curve.AddKey(Curve::Keyframe(m_MaxDistance, gain(m_MaxDistance)));
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampedOr(m_Volume, 0, 1, 1);
    m_Priority = std::min(256, std::max(0, m_Priority));
    m_Pitch = ClampedOr(m_Pitch, -3, 3, 1);
    m_DopplerLevel = ClampedOr(m_DopplerLevel, 0, 5, 1);
    // std::max alone would turn a NaN minimum into 0; the test gives 1 instead. The minimum is
    // settled first because it bounds the maximum: a minimum of 3 lifts a maximum of 2 to about 3.
    m_MinDistance = std::isnan(m_MinDistance) ? 1 : std::max(0.0f, m_MinDistance);
    m_MaxDistance = std::isnan(m_MaxDistance) ? m_MinDistance + 1e-6f : std::max(m_MinDistance + 1e-6f, m_MaxDistance);
    Curve& rolloff = m_Curves[kCustomRolloff];
    if (rolloff.GetKeyCount() == 0)
    {
        rolloff.AddKey(Curve::Keyframe(0, 1));
        rolloff.AddKey(Curve::Keyframe(1, 0));
    }
    else if (rolloff.GetKeyCount() == 1)
        rolloff.GetKey(0).value = ClampedOr(rolloff.GetKey(0).value, 0, 1, 0);
    // The value for an empty curve and the upper bound for a one-key curve. Curves with more keys
    // pass unchanged; Update3DPanParameters and ReverbZoneRoom bound what they read from them.
    const struct
    {
        CurveType type;
        float initial, most;
    } singles[] = {{kSpatialBlend, 0, 1}, {kSpread, 0, 1}, {kReverbZoneMix, 1, 1.1f}};
    for (const auto& single : singles)
    {
        Curve& curve = m_Curves[single.type];
        if (curve.GetKeyCount() == 0)
            curve.AddKey(Curve::Keyframe(0, single.initial));
        else if (curve.GetKeyCount() == 1)
            curve.GetKey(0).value = ClampedOr(curve.GetKey(0).value, 0, single.most, single.initial);
    }
    // Old data of a source playing a 2D clip stays 2D, without reverb-zone send.
    const AudioClip* clip = m_AudioClip;
    // Only a one-key blend is overwritten; a blend that varies over distance is kept even for a 2D
    // clip.
    if (m_LoadedFromOldVersion && clip != nullptr && m_Curves[kSpatialBlend].GetKeyCount() == 1 && !clip->m_Legacy3D)
    {
        m_Curves[kSpatialBlend].GetKey(0).value = 0;
        if (m_Curves[kReverbZoneMix].GetKeyCount() != 0)
            m_Curves[kReverbZoneMix].GetKey(0).value = 0;
    }
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (IsAddedToManager())
    {
        AssignProps();
        // Taking the place anew keeps the next update from reading a jump made by the load as
        // movement, which would give a false velocity and doppler shift.
        if ((int(mode) & (1 | 4 | 8)) != 0)
            m_LastPosition = WorldPosition(*this);
    }
    Super::AwakeFromLoad(mode);
}

void AudioSource::AssignProps()
{
    ConfigureFMODGroups();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    // Minimum before maximum, since SetMaxDistance raises its value to the current minimum.
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    // Only stored here, because UpdateParameters just below gives the pan to the voices.
    m_Pan2D = ClampedOr(m_Pan2D, -1, 1, 0);
    UpdateParameters();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    // True when the spatializer unit is missing though wanted, or present though unwanted. The
    // attenuation is then worked out again because rolloffCallback answers 1 for a source with a
    // unit.
    if (m_Spatialize != (m_SpatializerDSP != nullptr) && RunningAudio() != nullptr)
    {
        CreateFMODGroups();
        ForceRolloffCurveEvaluation();
    }
}

void AudioSource::AddToManager()
{
    m_LastPosition = WorldPosition(*this);
    if (m_PlayOnAwake && IsWorldPlaying() && !IsPlaying())
        Play();
}

void AudioSource::RemoveFromManager()
{
    Stop();
}

void AudioSource::MainThreadCleanup()
{
    Stop();
    // A voice let go of may be heard a little longer: it plays for nobody from now on. The manager's
    // lists change here, on the main thread, not in the destructor (a batch delete runs it on a
    // thread of its own while the main thread walks those lists).
    if (RunningAudio() != nullptr)
    {
        if (m_Channel != nullptr)
            ClaimVoice(m_Channel, nullptr);
        for (const OneShot& shot : m_OneShots)
            ClaimVoice(shot.channel, nullptr);
    }
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->RemoveAudioSource(this);
    // The object's filters let go of their units with the source's groups.
    if (const GameObject* object = GetGameObjectPtr(); object != nullptr && RunningAudio() != nullptr)
        for (int i = 0; i < object->GetComponentCount(); ++i)
            if (Tavlo::Component* component = object->GetComponentPtrAtIndex(i);
                component != nullptr && component->Is<AudioFilter>())
                static_cast<AudioFilter*>(component)->Cleanup();
    ReleaseGroups();
    Super::MainThreadCleanup();
}

void AudioSource::Update()
{
    if (RunningAudio() == nullptr)
        return;
    // A one-shot that has ended is let go.
    size_t kept = 0;
    // Survivors move forward in place, as kept never passes the entry being read. If the second of
    // three has ended, the third moves to index 1 and resize cuts the list to 2. A voice whose
    // isPlaying call fails counts as ended.
    for (const OneShot& shot : m_OneShots)
    {
        bool playing = false;
        if (shot.channel != nullptr && shot.channel->isPlaying(&playing) == FMOD_OK && playing)
            m_OneShots[kept++] = shot;
        else
            ClaimVoice(shot.channel, nullptr);
    }
    m_OneShots.resize(kept);
    if (ResolvedUpdateMode() == 2 && IsAddedToManager())
        UpdateParameters();
}

void AudioSource::FixedUpdate()
{
    if (RunningAudio() != nullptr && ResolvedUpdateMode() == 1 && IsAddedToManager())
        UpdateParameters();
}

int AudioSource::ResolvedUpdateMode()
{
    // The answer is stored, so a rigid body added later does not change the mode unless
    // m_VelocityUpdateMode is set back to 0.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
    return m_VelocityUpdateMode;
}

// Tests and the data writers lay out and write the stored form directly.
template void AudioSource::Transfer(GenerateTypeTreeTransfer&);
template void AudioSource::Transfer(StreamedBinaryWrite<false>&);
