#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioEffectInternalDefinition.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Video/MoviePlayback.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(AudioListener, "AudioListener", "", 81, kClassNone,
                                        &AudioListener::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioListener)
TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(AudioSource, "AudioSource", "", 82, kClassNone, &AudioSource::InitializeClass,
                                        nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{
AudioManager* RunningAudio()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && audio->GetFMODSystem() != nullptr ? audio : nullptr;
}

// The world position of a component's transform (the origin without one).
Vector3f WorldPosition(const Tavlo::Component& component)
{
    const GameObject* object = component.GetGameObjectPtr();
    const Transform* transform = object != nullptr ? object->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// How fast something moved from last to now over the time step in progress.
Vector3f Velocity(const Vector3f& now, const Vector3f& last)
{
    const TimeManager* time = GetTimeManagerPtr();
    const float inverse = time != nullptr ? TimeManager::CalcInvDeltaTime(time->GetDeltaTime()) : 1.0f;
    return (now - last) * inverse;
}

FMOD_VECTOR KitVector(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

void LogIfFailed(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        LogFMODFailedCall(result, "Runtime/Audio/AudioSource.cpp", line, call);
}

void LogFailedCallback(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        LogFMODFailedCall(result, "Runtime/Audio/AudioSource.Callbacks.cpp", line, call);
}

// The unit of a built-in filter, or of a script filter (made when first asked for with create);
// null for any other component.
FMOD::DSP* FilterUnitOf(Tavlo::Component* component, bool create = true)
{
    if (component == nullptr)
        return nullptr;
    if (component->Is<AudioFilter>())
        return static_cast<AudioFilter*>(component)->GetDSP();
    if (component->Is<MonoBehaviour>())
    {
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        return reinterpret_cast<FMOD::DSP*>(create ? behaviour->GetOrCreateDSP() : behaviour->GetDSP());
    }
    return nullptr;
}

float ClampedOr(float value, float low, float high, float otherwise)
{
    return std::isnan(value) ? otherwise : std::min(std::max(value, low), high);
}

double SecondsOrZero(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}
} // namespace

// --- AudioListener

namespace
{
// A component added to a listener's or a source's object may be a filter: the chain is made again.
void ListenerComponentAdded(void* receiver, int, MessageData&)
{
    auto* listener = static_cast<AudioListener*>(receiver);
    if (listener->IsAddedToManager())
        listener->ApplyFilters();
}

void SourceComponentAdded(void* receiver, int, MessageData&)
{
    static_cast<AudioSource*>(receiver)->ApplyFilters();
}

// Hosts that bring the classes up before the messages are numbered register again once they are.
void RegisterComponentAdded(const Tavlo::Type* type, MessageForwarder::MessagePtr callback)
{
    const MessageIdentifier& added = MessageIdentifier::kDidAddComponent;
    if (added.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(type, added, callback, added.parameterType);
}
} // namespace

void AudioListener::InitializeClass()
{
    RegisterComponentAdded(TypeOf<AudioListener>(), &ListenerComponentAdded);
}

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
}

AudioListener::~AudioListener()
{
    ThreadedCleanup();
}

void AudioListener::AddToManager()
{
    m_LastPosition = WorldPosition(*this);
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->AddAudioListener(this);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::ApplyFilters()
{
    AudioManager* audio = RunningAudio();
    const GameObject* object = GetGameObjectPtr();
    if (audio == nullptr || object == nullptr || audio->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    // In component order, each filter's unit leaves wherever it was for the listener's chain.
    for (int i = 0; i < object->GetComponentCount(); ++i)
    {
        FMOD::DSP* dsp = FilterUnitOf(object->GetComponentPtrAtIndex(i));
        if (dsp == nullptr)
            continue;
        // A script filter a source plays as its sound stays the source's.
        void* data = nullptr;
        dsp->getUserData(&data);
        if (auto* filter = static_cast<AudioCustomFilter*>(data))
        {
            if (filter->m_PlayingSource != nullptr)
                continue;
            filter->m_Listener = this;
        }
        LogIfFailed(dsp->remove(), __LINE__, "dsp->remove()");
        LogIfFailed(audio->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp), __LINE__,
                    "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

int AudioListener::ResolvedUpdateMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
    return m_VelocityUpdateMode;
}

void AudioListener::Update()
{
    if (ResolvedUpdateMode() == 2)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    if (ResolvedUpdateMode() == 1)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    AudioManager* audio = RunningAudio();
    const GameObject* object = GetGameObjectPtr();
    const Transform* transform = object != nullptr ? object->QueryComponent<Transform>() : nullptr;
    if (audio == nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_Velocity = Velocity(position, m_LastPosition);
    const Vector3f up = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 1, 0)));
    const Vector3f forward = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 0, 1)));
    audio->UpdateListener(position, m_Velocity, up, forward);
    m_LastPosition = position;
    // A low-pass on the listener hears no distance: its cutoff is the curve's first key.
    if (const AudioLowPassFilter* lowPass = object->QueryComponent<AudioLowPassFilter>())
        lowPass->SetCutoffFrequencyInternal(lowPass->GetCutoffFrequency());
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->RemoveAudioListener(this);
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// --- AudioSource

namespace
{
AnimationCurveTpl<float> OneKeyCurve(float value)
{
    AnimationCurveTpl<float> curve;
    curve.AddKey(AnimationCurveTpl<float>::Keyframe(0, value));
    return curve;
}
} // namespace

void AudioSource::InitializeClass()
{
    RegisterComponentAdded(TypeOf<AudioSource>(), &SourceComponentAdded);
}

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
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
        CreateOpenALRolloff(rolloffFactor, minVolume, maxVolume);
        m_RolloffMode = 2;
        if (scalable)
            ScaleCurveTime(m_Curves[kCustomRolloff], 1 / m_MaxDistance);
    }
    else if (transfer.IsOldVersion(2) && scalable)
    {
        for (CurveType type : {kCustomRolloff, kSpatialBlend, kSpread})
            ScaleCurveTime(m_Curves[type], 1 / m_MaxDistance);
    }
}

void AudioSource::CreateOpenALRolloff(float rolloffFactor, float minVolume, float maxVolume)
{
    const auto gain = [&](float x)
    {
        const float denominator = 1 + (x - 1) * rolloffFactor;
        const float k = denominator > 0 ? 1 / denominator : 1.0f;
        return std::max(minVolume, std::min(maxVolume, m_Volume * k));
    };
    Curve& curve = m_Curves[kCustomRolloff];
    curve.Assign(nullptr, nullptr);
    curve.AddKey(Curve::Keyframe(0, gain(0)));
    // Up to the maximum distance, each key twice as far as the last (at most 64 of them).
    int keys = 0;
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
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    m_Pan2D = ClampedOr(m_Pan2D, -1, 1, 0);
    UpdateParameters();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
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
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
    return m_VelocityUpdateMode;
}

float AudioSource::CurveValueAt(const Curve& curve, float distance) const
{
    // A one-key curve is read by its value, without evaluation.
    if (m_MaxDistance > 0 && curve.GetKeyCount() != 1)
        return curve.Evaluate(distance / m_MaxDistance);
    return curve.GetKeyCount() != 0 ? curve.GetKey(0).value : 0.0f;
}

float AudioSource::ListenerDistance() const
{
    const AudioManager* audio = GetAudioManagerPtr();
    const AudioListener* listener = audio != nullptr ? audio->GetAudioListener() : nullptr;
    return listener != nullptr ? Magnitude(WorldPosition(*this) - listener->GetLastPosition()) : 0.0f;
}

void AudioSource::UpdateParameters()
{
    const Vector3f position = WorldPosition(*this);
    Vector3f velocity = Velocity(position, m_LastPosition);
    const GameObject* object = GetGameObjectPtr();
    if (IPhysics* physics = GetIPhysics(); physics != nullptr && object != nullptr)
        if (const Tavlo::Type* type = Tavlo::Type::FindTypeByName("Rigidbody"))
            if (Tavlo::Component* body = object->QueryComponentByType(type))
                velocity = physics->GetRigidBodyVelocity(*body);
    for (const OneShot& shot : m_OneShots)
        UpdateParameters(shot.channel, position, velocity);
    UpdateParameters(m_Channel, position, velocity);
    m_LastPosition = position;
    SetVolume(m_Volume);
}

void AudioSource::UpdateParameters(const SoundChannel& voice, const Vector3f& position, const Vector3f& velocity)
{
    if (voice == nullptr || RunningAudio() == nullptr)
        return;
    bool playing = false;
    if (voice->isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE)
        return;
    const FMOD_VECTOR at = KitVector(position);
    const FMOD_VECTOR moving = KitVector(velocity);
    voice->set3DAttributes(&at, &moving);
    const AudioManager* audio = GetAudioManagerPtr();
    const AudioListener* listener = audio != nullptr ? audio->GetAudioListener() : nullptr;
    const float distance = listener != nullptr ? Magnitude(position - listener->GetLastPosition()) : 0.0f;
    m_ListenerDistance = distance;
    if (const GameObject* object = GetGameObjectPtr())
        if (const AudioLowPassFilter* lowPass = object->QueryComponent<AudioLowPassFilter>())
        {
            const float x = CurveValueAt(lowPass->GetCustomLowpassLevelCurve(), distance);
            lowPass->SetCutoffFrequencyInternal(x < 0 ? 10.0f : std::min(x, 1.0f) * 21990.0f + 10.0f);
        }
    Update3DPanParameters(voice, distance);
    UpdateReverbZoneMix(voice, distance);
    UpdateDoppler(voice, distance, position, velocity);
    UpdateSpatializer();
}

void AudioSource::Update3DPanParameters(const SoundChannel& voice, float distance) const
{
    const float blend = ClampedOr(CurveValueAt(m_Curves[kSpatialBlend], distance), 0, 1, 0);
    const float spread = ClampedOr(CurveValueAt(m_Curves[kSpread], distance), 0, 1, 0);
    const float pan = ClampedOr(m_Pan2D, -1, 1, 0);
    if (m_SpatializerDSP != nullptr)
    {
        // The plug-in places the voice itself.
        LogIfFailed(voice->set3DPanLevel(0.0f), __LINE__, "channel->set3DPanLevel(0.0f)");
        LogIfFailed(voice->set3DSpread(spread * 360.0f), __LINE__, "channel->set3DSpread(spread * 360.0f)");
        LogIfFailed(voice->setPan(0.0f), __LINE__, "channel->setPan(0.0f)");
    }
    else
    {
        LogIfFailed(voice->set3DPanLevel(blend), __LINE__, "channel->set3DPanLevel(spatialBlendLevel)");
        LogIfFailed(voice->set3DSpread(spread * 360.0f), __LINE__, "channel->set3DSpread(spread * 360.0f)");
        LogIfFailed(voice->setPan(pan), __LINE__, "channel->setPan(stereoPan)");
    }
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData->spatialBlend = blend;
        m_SpatializerData->spread = spread * 360.0f;
        m_SpatializerData->stereoPan = pan;
    }
}

void AudioSource::UpdateReverbZoneMix(const SoundChannel& voice, float distance) const
{
    FMOD_REVERB_CHANNELPROPERTIES properties = {0, 0, 0};
    LogIfFailed(voice->getReverbProperties(&properties), __LINE__, "channel->getReverbProperties (&props)");
    properties.Room = ReverbZoneRoom(m_SpatializerData == nullptr && !m_BypassReverbZones,
                                     CurveValueAt(m_Curves[kReverbZoneMix], distance));
    LogIfFailed(voice->setReverbProperties(&properties), __LINE__, "channel->setReverbProperties(&props)");
}

int AudioSource::ReverbZoneRoom(bool sends, float mix)
{
    if (!sends || !(mix > 0))
        return -10000;
    if (mix > 1.1f)
        return 1000;
    if (mix > 1)
        return int((mix - 1) * 10000);
    return std::max(-10000, int(std::log10(mix) * 2000));
}

void AudioSource::UpdateDoppler(const SoundChannel& voice, float distance, const Vector3f& position,
                                const Vector3f& velocity) const
{
    float factor = 1;
    const AudioManager* audio = GetAudioManagerPtr();
    if (const AudioListener* listener = audio != nullptr ? audio->GetAudioListener() : nullptr)
    {
        const float blend = ClampedOr(CurveValueAt(m_Curves[kSpatialBlend], distance), 0, 1, 0);
        if (blend > 0 && m_DopplerLevel > 0)
        {
            const Vector3f r = position - listener->GetLastPosition();
            const float length = Magnitude(r);
            const float receding = length > 0 ? Dot(velocity - listener->GetVelocity(), r) / length : 0.0f;
            const float shift = (340.0f - audio->m_DopplerFactor * m_DopplerLevel * receding) / 340.0f;
            factor = (1 - blend) + std::max(1e-6f, shift) * blend;
        }
    }
    if (!std::isfinite(factor))
        factor = 1;
    voice->SetDopplerPitch(factor);
}

void AudioSource::UpdateSpatializer()
{
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr)
        return;
    const GameObject* object = GetGameObjectPtr();
    const Transform* transform = object != nullptr ? object->QueryComponent<Transform>() : nullptr;
    const Matrix4x4f source = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    std::copy(source.m_Data, source.m_Data + 16, m_SpatializerData->sourceMatrix);
    Matrix4x4f listener = source;
    const AudioManager* audio = GetAudioManagerPtr();
    if (const AudioListener* ear = audio != nullptr ? audio->GetAudioListener() : nullptr)
        if (const GameObject* earObject = ear->GetGameObjectPtr())
            if (const Transform* earTransform = earObject->QueryComponent<Transform>())
                listener = earTransform->GetWorldToLocalMatrix();
    std::copy(listener.m_Data, listener.m_Data + 16, m_SpatializerData->listenerMatrix);
}

SoundChannel AudioSource::PrepareChannel(AudioClip& clip, float volumeScale)
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return SoundChannel();
    CreateFMODGroups();
    SoundChannel channel = clip.AllocateChannel(true, 0);
    if (channel != nullptr)
        ConfigureVoice(channel, volumeScale, true);
    // A movie's sound: the movie decodes for this voice and keeps to its clock (and its loop).
    if (MoviePlayback* movie = clip.GetMoviePlayback(); movie != nullptr && channel != nullptr)
        movie->SetAudioChannel(channel);
    return channel;
}

void AudioSource::ConfigureVoice(const SoundChannel& channel, float volumeScale, bool ownSound)
{
    // The manager may have started without its groups: the voice then stays in the master group.
    if (FMOD::ChannelGroup* group = DryGroup())
        channel->setChannelGroup(group);
    else if (FMOD::ChannelGroup* output = OutputGroup())
        channel->setChannelGroup(output);
    ClaimVoice(channel, this);
    channel->setMute(m_Mute);
    channel->setVolume(VoiceVolume(volumeScale));
    // A unit's voice loops as it was started and runs at the mixer's rate.
    if (ownSound)
    {
        channel->setPitch(m_Pitch);
        channel->setMode(m_Loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    }
    channel->setPriority(std::min(256, std::max(0, m_Priority)));
    Apply3DSettings(channel);
    UpdateReverbZoneMix(channel, ListenerDistance());
    const FMOD_VECTOR at = KitVector(WorldPosition(*this));
    channel->set3DAttributes(&at, nullptr);
    ApplyFilters();
}

SoundChannel AudioSource::PlayFilterAsVoice(AudioManager& audio)
{
    CreateFMODGroups();
    std::vector<FMOD::DSP*> units;
    if (!GetFilterComponents(units, true))
        return SoundChannel();
    FMOD::DSP* unit = units.front();
    void* data = nullptr;
    LogIfFailed(unit->getUserData(&data), __LINE__, "m_PlayingDSP->getUserData((void**)&filter)");
    auto* filter = static_cast<AudioCustomFilter*>(data);
    if (filter == nullptr)
    {
        const GameObject* object = GetGameObjectPtr();
        WarningString(Format("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                             "audiosource (%s).",
                             object != nullptr ? object->GetName() : "")
                          .c_str());
        return SoundChannel();
    }
    if (filter->m_Listener != nullptr)
    {
        WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in filters "
                            "like lowpass are instantiated separately, the custom script DSP filter components may "
                            "only be used by either the AudioSource or AudioListener at a time. In this case it was "
                            "attached to the AudioListener first, so it remains connected to this.",
                            GetInstanceID());
        return SoundChannel();
    }
    filter->m_PlayingSource = this;
    m_PlayingDSP = unit;
    LogIfFailed(unit->remove(), __LINE__, "m_PlayingDSP->remove()");
    FMOD::Channel* voice = nullptr;
    const FMOD_RESULT played = audio.GetFMODSystem()->playDSP(unit, true, &voice);
    if (played == FMOD_ERR_CHANNEL_ALLOC)
    {
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        return SoundChannel();
    }
    if (played != FMOD_OK)
    {
        ErrorStringObject(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(played)).c_str(),
                          GetInstanceID());
        return SoundChannel();
    }
    LogIfFailed(voice->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL), __LINE__, "fmodChannel->setMode (mode)");
    SoundChannel channel =
        audio.GetSoundManager() != nullptr ? audio.GetSoundManager()->CreateBoundChannel(voice, true) : SoundChannel();
    if (channel == nullptr)
    {
        voice->stop();
        return channel;
    }
    ConfigureVoice(channel, 1.0f, false);
    return channel;
}

void AudioSource::Play(double delaySeconds)
{
    const double delay = SecondsOrZero(delaySeconds);
    PlayScheduled(delay > 0 ? -delay : 0.0);
}

void AudioSource::PlayScheduled(double time)
{
    AudioManager* audio = RunningAudio();
    // A paused voice (paused by a script, or still waiting for the manager's update after an
    // earlier play) is resumed where it is rather than started again.
    bool playing = false, paused = false;
    if (audio != nullptr && m_Channel != nullptr && m_Channel->isPlaying(&playing) == FMOD_OK && playing &&
        m_Channel->getPaused(&paused) == FMOD_OK && paused)
    {
        m_Paused = false;
        UpdatePauseState();
        return;
    }
    Stop();
    if (audio == nullptr)
        return;
    // The mixer the source plays into, and every mixer after it, wakes.
    if (AudioMixer* mixer = MixerOfGroup(m_OutputAudioMixerGroup))
        mixer->ResumeProcessing();
    AudioClip* clip = m_AudioClip;
    m_Channel = clip != nullptr ? PrepareChannel(*clip, 1.0f) : PlayFilterAsVoice(*audio);
    if (m_Channel == nullptr)
        return;
    // The clip starts where the position was set last.
    if (clip != nullptr && m_SamplePosition != 0)
        m_Channel->setPosition(m_SamplePosition);
    audio->ScheduleSource(this, std::isfinite(time) ? time : 0.0);
}

void AudioSource::StartScheduled(uint64_t startClock)
{
    if (m_Channel == nullptr)
        return;
    if (startClock != 0)
    {
        m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startClock >> 32), unsigned(startClock));
        m_HasScheduledStartDelay = true;
    }
    UpdateParameters();
    m_Paused = false;
    UpdatePauseState();
}

void AudioSource::UpdatePauseState()
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return;
    const bool managerPause = audio->ShouldSourcePause(m_IgnoreListenerPause);
    if (managerPause && m_PauseStartDSPClock == 0)
        m_PauseStartDSPClock = audio->GetRealDSPTime();
    else if (!managerPause && m_PauseStartDSPClock != 0)
    {
        if (m_HasScheduledStartDelay || m_HasScheduledEndDelay)
            CorrectScheduledTimeAfterUnpause(audio->GetRealDSPTime() - m_PauseStartDSPClock);
        m_PauseStartDSPClock = 0;
    }
    const bool paused = managerPause || m_Paused;
    ForEachVoice([&](const SoundChannel& voice) { voice->setPaused(paused); });
    UpdateEffectVirtualizationState(false);
}

void AudioSource::CorrectScheduledTimeAfterUnpause(uint64_t ticks)
{
    if (m_Channel == nullptr)
        return;
    const auto move = [&](FMOD_DELAYTYPE type)
    {
        unsigned high = 0, low = 0;
        m_Channel->getDelay(type, &high, &low);
        const uint64_t clock = ((uint64_t(high) << 32) | low) + ticks;
        m_Channel->setDelay(type, unsigned(clock >> 32), unsigned(clock));
    };
    if (m_HasScheduledStartDelay)
        move(FMOD_DELAYTYPE_DSPCLOCK_START);
    if (m_HasScheduledEndDelay)
        move(FMOD_DELAYTYPE_DSPCLOCK_END);
}

void AudioSource::SetScheduledDelay(FMOD_DELAYTYPE type, double time)
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr || m_Channel == nullptr)
        return;
    int rate = 0;
    audio->GetFMODSystem()->getSoftwareFormat(&rate);
    const uint64_t clock = uint64_t(double(rate) * SecondsOrZero(time)) + audio->GetPausedDSPTicks();
    (type == FMOD_DELAYTYPE_DSPCLOCK_START ? m_HasScheduledStartDelay : m_HasScheduledEndDelay) = true;
    m_Channel->setDelay(type, unsigned(clock >> 32), unsigned(clock));
}

void AudioSource::SetScheduledStartTime(double time)
{
    SetScheduledDelay(FMOD_DELAYTYPE_DSPCLOCK_START, time);
}

void AudioSource::SetScheduledEndTime(double time)
{
    SetScheduledDelay(FMOD_DELAYTYPE_DSPCLOCK_END, time);
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    SoundChannel channel = PrepareChannel(clip, std::isfinite(volumeScale) ? volumeScale : 1.0f);
    if (channel == nullptr)
        return;
    channel->setMode(FMOD_LOOP_OFF);
    m_OneShots.push_back({channel, std::isfinite(volumeScale) ? volumeScale : 1.0f});
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->AddAudioSource(this);
    m_Paused = false;
    UpdatePauseState();
}

void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

void AudioSource::Stop(bool stopOneShots)
{
    const bool running = RunningAudio() != nullptr;
    if (m_Channel != nullptr && running)
    {
        ClaimVoice(m_Channel, nullptr);
        m_Channel->stop();
    }
    m_Channel = nullptr;
    m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
    if (m_PlayingDSP != nullptr && running)
    {
        LogIfFailed(m_PlayingDSP->remove(), __LINE__, "m_PlayingDSP->remove()");
        void* data = nullptr;
        LogIfFailed(m_PlayingDSP->getUserData(&data), __LINE__, "m_PlayingDSP->getUserData((void**)&filter)");
        if (auto* filter = static_cast<AudioCustomFilter*>(data))
            filter->m_PlayingSource = nullptr;
    }
    m_PlayingDSP = nullptr;
    if (stopOneShots)
    {
        if (running)
            for (const OneShot& shot : m_OneShots)
                if (shot.channel != nullptr)
                {
                    ClaimVoice(shot.channel, nullptr);
                    shot.channel->stop();
                }
        m_OneShots.clear();
    }
    // While one-shots play the source stays in the manager's lists, so they keep following it,
    // and its filters stay connected.
    AudioManager* audio = GetAudioManagerPtr();
    if (running && m_OneShots.empty())
    {
        std::vector<FMOD::DSP*> units;
        GetFilterComponents(units, false);
        for (FMOD::DSP* dsp : units)
            LogIfFailed(dsp->remove(), __LINE__, "dsp->remove()");
    }
    if (audio != nullptr && m_OneShots.empty())
        audio->RemoveAudioSource(this);
    else if (audio != nullptr)
        audio->UnScheduleSource(this);
}

bool AudioSource::IsPlaying() const
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return false;
    // A source waiting for the manager's update to start it counts as playing, and so do its
    // one-shots until the update lets go of those that ended; not while the script paused it.
    if (!m_Paused && (audio->IsScheduled(this) || !m_OneShots.empty()))
        return true;
    const SoundChannelInstance* voice = m_Channel.Get();
    if (voice == nullptr)
        return false;
    bool playing = false;
    if (voice->isPlaying(&playing) != FMOD_OK)
        return !voice->IsStopped();
    // A paused voice (by the script, the listener or the application) is not playing.
    bool paused = false;
    return playing && voice->getPaused(&paused) == FMOD_OK && !paused;
}

void AudioSource::SetSecPosition(double seconds)
{
    AudioClip* clip = m_AudioClip;
    if (clip == nullptr)
    {
        m_SamplePosition = 0;
        return;
    }
    const double frames = SecondsOrZero(seconds) * double(clip->GetFrequency());
    m_SamplePosition = frames < double(UINT32_MAX) ? uint32_t(frames) : UINT32_MAX;
    if (m_Channel != nullptr && RunningAudio() != nullptr)
        m_Channel->setPosition(m_SamplePosition);
}

float AudioSource::GetSecPosition() const
{
    if (m_Channel != nullptr && RunningAudio() != nullptr)
    {
        uint32_t milliseconds = 0;
        return m_Channel->GetPositionMS(&milliseconds) == FMOD_OK ? float(milliseconds) * 0.001f : 0.0f;
    }
    // Where the next play starts the clip.
    const AudioClip* clip = m_AudioClip;
    const int frequency = clip != nullptr ? clip->GetFrequency() : 0;
    return frequency > 0 ? float(double(m_SamplePosition) / double(frequency)) : 0.0f;
}

float AudioSource::VoiceVolume(float volumeScale) const
{
    return m_Volume * volumeScale;
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = ClampedOr(volume, 0, 1, m_Volume);
    if (RunningAudio() == nullptr)
        return;
    float voiceVolume = m_Volume, audibility = 1;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // The plug-in does not attenuate: the distance law enters through the volume, or, with the
        // plug-in after the effects, through its input.
        const float gain = (CalculateDistanceAttenuation() - 1) * m_SpatializerData->spatialBlend + 1;
        if (m_SpatializePostEffects && !m_BypassEffects)
        {
            SetSpatializePostEffectsGain(gain);
            audibility = gain;
        }
        else
        {
            SetSpatializePostEffectsGain(1);
            voiceVolume = m_Volume * gain;
        }
    }
    if (DryGroup() != nullptr)
        LogIfFailed(m_dryGroup->setAudibilityFactor(audibility), __LINE__,
                    "m_dryGroup->setAudibilityFactor (audibilityFactor)");
    if (m_Channel != nullptr)
        m_Channel->setVolume(voiceVolume);
    for (const OneShot& shot : m_OneShots)
        if (shot.channel != nullptr)
            shot.channel->setVolume(voiceVolume * shot.volumeScale);
}

void AudioSource::SetSpatializePostEffectsGain(float gain)
{
    if (m_SpatializerDSP == nullptr)
        return;
    FMOD::DSPConnection* connection = nullptr;
    const FMOD_RESULT result = m_SpatializerDSP->getInput(0, nullptr, &connection);
    LogIfFailed(result, __LINE__, "m_SpatializerDSP->getInput (0, NULL, &dspCon)");
    if (result == FMOD_OK && connection != nullptr)
        LogIfFailed(connection->setMix(gain), __LINE__, "dspCon->setMix (gain)");
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!",
                            GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (const AudioClip* clip = m_AudioClip)
    {
        if (pitch < 0 && clip->m_CompressionFormat != 0 && clip->m_LoadType != AudioClip::kDecompressOnLoad)
        {
            WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is "
                                "only supported for AudioClips which are stored in an uncompressed format or will be "
                                "decompressed at load time.",
                                GetInstanceID());
            return;
        }
        // A movie's sound track is decoded as it plays: it cannot run backwards or far ahead.
        if (clip->GetMoviePlayback() != nullptr)
            pitch = std::clamp(pitch, 0.0f, 3.0f);
    }
    m_Pitch = pitch;
    if (RunningAudio() == nullptr)
        return;
    if (m_Channel != nullptr)
        m_Channel->setPitch(pitch);
    for (const OneShot& shot : m_OneShots)
        if (shot.channel != nullptr)
            shot.channel->setPitch(pitch);
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel != nullptr && RunningAudio() != nullptr)
        m_Channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachVoice([&](const SoundChannel& voice) { voice->setMute(mute); });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::min(256, std::max(0, priority));
    if (RunningAudio() == nullptr)
        return;
    const int clamped = m_Priority;
    if (m_Channel != nullptr)
        m_Channel->setPriority(clamped);
    for (const OneShot& shot : m_OneShots)
        if (shot.channel != nullptr)
            shot.channel->setPriority(clamped);
}

uint32_t AudioSource::GetSamplePosition() const
{
    uint32_t frames = m_SamplePosition;
    if (m_Channel != nullptr && RunningAudio() != nullptr)
        m_Channel->getPosition(&frames);
    return frames;
}

void AudioSource::SetSamplePosition(uint32_t frames)
{
    m_SamplePosition = frames;
    if (m_Channel != nullptr && RunningAudio() != nullptr)
        m_Channel->setPosition(frames);
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    if (m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        return;
    Stop(true);
    m_AudioClip = clip;
}

template<class Function>
void AudioSource::ForEachVoice(Function function) const
{
    if (RunningAudio() == nullptr)
        return;
    if (m_Channel != nullptr)
        function(m_Channel);
    for (const OneShot& shot : m_OneShots)
        if (shot.channel != nullptr)
            function(shot.channel);
}

void AudioSource::Apply3DSettings(const SoundChannel& voice) const
{
    voice->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    voice->setMode(m_RolloffMode == 1 ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF);
    voice->set3DDopplerLevel(m_DopplerLevel);
    Update3DPanParameters(voice, m_ListenerDistance);
}

FMOD::ChannelGroup* AudioSource::OutputGroup() const
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return nullptr;
    const AudioMixerGroup* group = m_OutputAudioMixerGroup;
    if (AudioMixer* mixer = MixerOfGroup(group))
        if (FMOD::ChannelGroup* mixerGroup = mixer->GetFMODChannelGroup(group->m_GroupID))
            return mixerGroup;
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? audio->GetChannelGroup_NoFX_IgnoreVolume()
                                      : audio->GetChannelGroup_NoFX_UseVolume();
    return m_IgnoreListenerVolume ? audio->GetChannelGroup_FX_IgnoreVolume() : audio->GetChannelGroup_FX_UseVolume();
}

namespace
{
} // namespace

void AudioSource::SetStereoPan(float pan)
{
    m_Pan2D = ClampedOr(pan, -1, 1, 0);
    ForEachVoice([&](const SoundChannel& voice) { Update3DPanParameters(voice, m_ListenerDistance); });
}

namespace
{
float FirstKeyValue(const AnimationCurveTpl<float>& curve)
{
    return curve.GetKeyCount() != 0 ? curve.GetKey(0).value : 0.0f;
}
} // namespace

float AudioSource::GetSpatialBlendMix() const
{
    return FirstKeyValue(m_Curves[kSpatialBlend]);
}

float AudioSource::GetSpread() const
{
    return FirstKeyValue(m_Curves[kSpread]) * 360;
}

namespace
{
bool SameCurve(const AnimationCurveTpl<float>& a, const AnimationCurveTpl<float>& b)
{
    if (a.GetKeyCount() != b.GetKeyCount() || a.GetPreInfinity() != b.GetPreInfinity() ||
        a.GetPostInfinity() != b.GetPostInfinity() || a.GetRotationOrder() != b.GetRotationOrder())
        return false;
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        const auto& x = a.GetKey(i);
        const auto& y = b.GetKey(i);
        if (x.time != y.time || x.value != y.value || x.inSlope != y.inSlope || x.outSlope != y.outSlope)
            return false;
    }
    return true;
}
} // namespace

void AudioSource::SetCustomCurve(CurveType type, const Curve& curve)
{
    if (SameCurve(curve, m_Curves[type]))
        return;
    m_Curves[type] = curve;
    // Spanning normalised distance 0..1. A curve ending at time 0 or before cannot be scaled to
    // that: it is kept as given (sources read a one-key curve by its value).
    const int keys = curve.GetKeyCount();
    if (const float last = keys != 0 ? curve.GetKey(keys - 1).time : 0.0f; last > 0 && std::isfinite(last))
        ScaleCurveTime(m_Curves[type], 1 / last);
    if (type == kCustomRolloff)
        ForceRolloffCurveEvaluation();
    ForEachVoice([&](const SoundChannel& voice) { Update3DPanParameters(voice, m_ListenerDistance); });
}

void AudioSource::SetSpatialBlendMix(float blend)
{
    m_Curves[kSpatialBlend] = OneKeyCurve(ClampedOr(blend, 0, 1, 0));
    ForEachVoice([&](const SoundChannel& voice) { Update3DPanParameters(voice, m_ListenerDistance); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = ClampedOr(distance, 0, FLT_MAX, 0);
    ForEachVoice([&](const SoundChannel& voice) { voice->set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampedOr(distance, m_MinDistance, FLT_MAX, m_MinDistance);
    ForEachVoice([&](const SoundChannel& voice) { voice->set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetRolloffMode(int mode)
{
    m_RolloffMode = mode;
    ForEachVoice([&](const SoundChannel& voice)
                 { voice->setMode(mode == 1 ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = ClampedOr(level, 0, 5, 0);
    ForEachVoice([&](const SoundChannel& voice) { voice->set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetSpread(float degrees)
{
    m_Curves[kSpread] = OneKeyCurve(ClampedOr(degrees, 0, 360, 0) / 360);
    ForEachVoice([&](const SoundChannel& voice) { Update3DPanParameters(voice, m_ListenerDistance); });
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (ignore == m_IgnoreListenerVolume)
        return;
    m_IgnoreListenerVolume = ignore;
    ConfigureFMODGroups();
}

void AudioSource::SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group)
{
    if (group.GetInstanceID() == m_OutputAudioMixerGroup.GetInstanceID())
        return;
    m_OutputAudioMixerGroup = group;
    ConfigureFMODGroups();
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    ConfigureFMODGroups();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    ConfigureFMODGroups();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    ConfigureFMODGroups();
}

float AudioSource::GetReverbZoneMix() const
{
    return FirstKeyValue(m_Curves[kReverbZoneMix]);
}

void AudioSource::SetReverbZoneMix(float mix)
{
    m_Curves[kReverbZoneMix] = OneKeyCurve(ClampedOr(mix, 0, 1.1f, 0));
}

void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = spatialize != m_Spatialize;
    m_Spatialize = spatialize;
    if (spatialize != (m_SpatializerDSP != nullptr) && DryGroup() != nullptr)
        CreateFMODGroups();
    if (changed)
        ForceRolloffCurveEvaluation();
}

void AudioSource::SetSpatializePostEffects(bool post)
{
    const bool changed = post != m_SpatializePostEffects;
    m_SpatializePostEffects = post;
    if (m_SpatializerDSP != nullptr)
        ApplyFilters();
    if (changed || m_SpatializerDSP != nullptr)
        ForceRolloffCurveEvaluation();
}

void AudioSource::ForceRolloffCurveEvaluation()
{
    if (RunningAudio() == nullptr)
        return;
    // Giving a voice its own cone orientation again makes the kit work out its attenuation anew.
    for (const OneShot& shot : m_OneShots)
        if (shot.channel != nullptr)
        {
            FMOD_VECTOR orientation = {0, 0, 0};
            LogFailedCallback(shot.channel->get3DConeOrientation(&orientation), __LINE__,
                              "(*it)->channel->get3DConeOrientation (&vec)");
            LogFailedCallback(shot.channel->set3DConeOrientation(&orientation), __LINE__,
                              "(*it)->channel->set3DConeOrientation (&vec)");
        }
    if (m_Channel != nullptr)
    {
        FMOD_VECTOR orientation = {0, 0, 0};
        LogFailedCallback(m_Channel->get3DConeOrientation(&orientation), __LINE__,
                          "m_Channel->get3DConeOrientation (&vec)");
        LogFailedCallback(m_Channel->set3DConeOrientation(&orientation), __LINE__,
                          "m_Channel->set3DConeOrientation (&vec)");
    }
}

bool AudioSource::SetSpatializerFloat(int index, float value)
{
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->setParameter(index, value) == FMOD_OK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value) const
{
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->getParameter(index, value, nullptr, 0) == FMOD_OK;
}

FMOD::ChannelGroup* AudioSource::DryGroup()
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr || m_GroupsGeneration != audio->GetSystemGeneration())
    {
        // Closed with the kit that made them, the spatializer's unit with them.
        m_dryGroup = m_wetGroup = nullptr;
        m_SpatializerDSP = nullptr;
        m_SpatializerData = nullptr;
    }
    return m_dryGroup;
}

void AudioSource::CreateFMODGroups()
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return;
    DryGroup();
    FMOD::System* system = audio->GetFMODSystem();
    if (m_dryGroup == nullptr)
        LogIfFailed(system->createChannelGroup("ASrcDryGroup", &m_dryGroup), __LINE__,
                    "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (m_wetGroup == nullptr)
        LogIfFailed(system->createChannelGroup("ASrcWetGroup", &m_wetGroup), __LINE__,
                    "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    m_GroupsGeneration = audio->GetSystemGeneration();
    if (!m_Spatialize)
    {
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
            m_SpatializerDSP->release();
        m_SpatializerDSP = nullptr;
    }
    else if (m_SpatializerDSP == nullptr && audio->RequiresCustomSpatializer())
    {
        if (AudioEffectInternalDefinition* definition = audio->GetCurrentSpatializerDefinition())
        {
            m_SpatializerDSP = definition->CreateDSP(system, nullptr, nullptr, &m_SpatializerData);
            if (m_SpatializerDSP != nullptr)
                ApplyFilters();
            else
                WarningStringObject("Audio source failed to initialize audio spatializer. Please check that the "
                                    "project audio settings and make sure that the selected spatializer is "
                                    "compatible with the target.",
                                    GetInstanceID());
        }
        else
            WarningStringObject("Audio source failed to initialize audio spatializer. An audio spatializer is "
                                "specified in the audio project settings, but the associated plugin was not found "
                                "or initialized properly. Please make sure that the selected spatializer is "
                                "compatible with the target.",
                                GetInstanceID());
    }
    ConfigureFMODGroups();
    UpdateParameters();
}

void AudioSource::ConfigureFMODGroups()
{
    FMOD::ChannelGroup* output = OutputGroup();
    if (DryGroup() == nullptr || m_wetGroup == nullptr || output == nullptr)
        return;
    FMOD::ChannelGroup* parent = nullptr;
    if (m_BypassEffects)
    {
        LogIfFailed(m_dryGroup->getParentGroup(&parent), __LINE__, "m_dryGroup->getParentGroup(&parentGroup)");
        if (parent != output)
            LogIfFailed(output->addGroup(m_dryGroup), __LINE__, "newParentGroup->addGroup(m_dryGroup)");
    }
    else
    {
        LogIfFailed(m_dryGroup->getParentGroup(&parent), __LINE__, "m_dryGroup->getParentGroup(&parentGroup)");
        if (parent != m_wetGroup)
            LogIfFailed(m_wetGroup->addGroup(m_dryGroup), __LINE__, "m_wetGroup->addGroup(m_dryGroup)");
    }
    parent = nullptr;
    LogIfFailed(m_wetGroup->getParentGroup(&parent), __LINE__, "m_wetGroup->getParentGroup(&parentGroup)");
    if (parent != output)
        LogIfFailed(output->addGroup(m_wetGroup), __LINE__, "newParentGroup->addGroup(m_wetGroup)");
    ApplyFilters();
    UpdateEffectVirtualizationState(false);
}

bool AudioSource::GetFilterComponents(std::vector<FMOD::DSP*>& units, bool create) const
{
    const GameObject* object = GetGameObjectPtr();
    if (object == nullptr || RunningAudio() == nullptr)
        return false;
    for (int i = 0; i < object->GetComponentCount(); ++i)
    {
        if (FMOD::DSP* dsp = FilterUnitOf(object->GetComponentPtrAtIndex(i), create))
            units.push_back(dsp);
    }
    return !units.empty();
}

void AudioSource::ApplyFilters()
{
    if (DryGroup() == nullptr || m_wetGroup == nullptr)
        return;
    std::vector<FMOD::DSP*> units;
    GetFilterComponents(units);
    for (FMOD::DSP* dsp : units)
    {
        if (dsp == m_PlayingDSP)
            continue;
        LogIfFailed(dsp->remove(), __LINE__, "dsp->remove()");
        LogIfFailed(m_wetGroup->addDSP(dsp), __LINE__, "m_wetGroup->addDSP(dsp, 0)");
    }
    if (m_SpatializerDSP == nullptr)
        return;
    LogIfFailed(m_SpatializerDSP->remove(), __LINE__, "m_SpatializerDSP->remove()");
    if (m_BypassEffects || !m_SpatializePostEffects)
        LogIfFailed(m_dryGroup->addDSP(m_SpatializerDSP), __LINE__, "m_dryGroup->addDSP (m_SpatializerDSP, NULL)");
    else
        LogIfFailed(m_wetGroup->addDSP(m_SpatializerDSP), __LINE__, "m_wetGroup->addDSP (m_SpatializerDSP, NULL)");
}

void AudioSource::UpdateEffectVirtualizationState(bool force)
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return;
    const bool virtualize = audio->m_VirtualizeEffects;
    if (!force && !virtualize)
        return;
    const bool active = virtualize ? !AreAllChannelsVirtual() : true;
    if (m_SpatializerDSP != nullptr && DryGroup() != nullptr)
        LogIfFailed(m_SpatializerDSP->setActive(active), __LINE__, "m_SpatializerDSP->setActive (active)");
    // Script filters' units are left as they are.
    const GameObject* object = GetGameObjectPtr();
    for (int i = 0; object != nullptr && i < object->GetComponentCount(); ++i)
    {
        Tavlo::Component* component = object->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->Is<AudioFilter>())
            if (FMOD::DSP* dsp = static_cast<AudioFilter*>(component)->GetDSP())
                dsp->setActive(active && !m_BypassEffects);
    }
}

void AudioSource::UnbindFromChannelInstance(const std::weak_ptr<SoundChannelInstance>& channel)
{
    if (m_Channel.Refers(channel))
    {
        m_Channel = nullptr;
        m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->UnScheduleSource(this);
        return;
    }
    m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(),
                                    [&](const OneShot& shot) { return shot.channel.Refers(channel); }),
                     m_OneShots.end());
}

void AudioSource::ReleaseGroups()
{
    if (DryGroup() != nullptr)
    {
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
            m_SpatializerDSP->release();
        LogIfFailed(m_dryGroup->release(), __LINE__, "m_dryGroup->release()");
        if (m_wetGroup != nullptr)
            LogIfFailed(m_wetGroup->release(), __LINE__, "m_wetGroup->release()");
    }
    m_SpatializerDSP = nullptr;
    m_dryGroup = m_wetGroup = nullptr;
}

void AudioSource::GetOutputData(float* samples, int count, int channel)
{
    if (FMOD::ChannelGroup* dry = DryGroup())
        LogIfFailed(dry->getWaveData(samples, count, channel), __LINE__,
                    "m_dryGroup->getWaveData (samples, numSamples, channelOffset)");
    else if (samples != nullptr && count > 0)
        std::fill(samples, samples + count, 0.0f);
}

void AudioSource::GetSpectrumData(float* samples, int count, int channel, FMOD_DSP_FFT_WINDOW window)
{
    if (FMOD::ChannelGroup* dry = DryGroup())
        LogIfFailed(dry->getSpectrum(samples, count, channel, window), __LINE__,
                    "m_dryGroup->getSpectrum (samples, numSamples, channelOffset, windowType)");
    else if (samples != nullptr && count > 0)
        std::fill(samples, samples + count, 0.0f);
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (ignore == m_IgnoreListenerPause)
        return;
    m_IgnoreListenerPause = ignore;
    UpdatePauseState();
}

float AudioSource::EvaluateAttenuationCurve(float distance) const
{
    const float minimum = m_MinDistance, maximum = m_MaxDistance;
    float attenuation = 1;
    switch (m_RolloffMode)
    {
    case 0:
    {
        const AudioManager* audio = GetAudioManagerPtr();
        const float scale = audio != nullptr ? audio->m_RolloffScale : 1.0f;
        if (scale != 1 && distance > minimum)
            distance = minimum + (distance - minimum) * scale;
        attenuation = minimum / std::max(1e-6f, distance);
        break;
    }
    case 1:
        attenuation = maximum - minimum <= 0 ? 1.0f : (maximum - distance) / (maximum - minimum);
        break;
    case 2:
        attenuation = maximum <= 0 ? 1.0f : m_Curves[kCustomRolloff].Evaluate(distance / maximum);
        break;
    default:
        break;
    }
    return ClampedOr(attenuation, 0, 1, 0);
}

float AudioSource::CalculateDistanceAttenuation() const
{
    const float distance = ListenerDistance();
    const float attenuation = EvaluateAttenuationCurve(distance);
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr ||
        m_SpatializerData->distanceAttenuationCallback == nullptr)
        return attenuation;
    void* state = nullptr;
    if (m_SpatializerDSP->getUserData(&state) != FMOD_OK || state == nullptr)
        return attenuation;
    float overridden = 0;
    return m_SpatializerData->distanceAttenuationCallback(static_cast<TavloAudioEffectState*>(state), distance,
                                                          attenuation, &overridden) == 0
               ? overridden
               : attenuation;
}

float AudioSource::rolloffCallback(FMOD::Channel* channel, float)
{
    // The kit's distance is not used: the source measures its own to the listener. A spatialized
    // source's attenuation enters through its volume.
    const SoundChannelInstance* instance = SoundChannelInstance::FromFMODChannel(channel);
    const AudioSource* source = instance != nullptr ? instance->GetAudioSource() : nullptr;
    return source != nullptr && source->m_SpatializerDSP == nullptr ? source->CalculateDistanceAttenuation() : 1.0f;
}

bool AudioSource::AreAllChannelsVirtual() const
{
    bool all = true;
    ForEachVoice(
        [&](const SoundChannel& voice)
        {
            bool isVirtual = true;
            voice->isVirtual(&isVirtual);
            all = all && isVirtual;
        });
    return all;
}

// Tests and the data writers lay out and write the stored form directly.
template void AudioSource::Transfer(GenerateTypeTreeTransfer&);
template void AudioSource::Transfer(StreamedBinaryWrite<false>&);
template void AudioListener::Transfer(StreamedBinaryWrite<false>&);
template void AudioListener::Transfer(StreamedBinaryWrite<true>&);
template void AudioListener::Transfer(GenerateTypeTreeTransfer&);
