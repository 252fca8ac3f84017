/*
 * Places a source's voices in space and works out their attenuation there. UpdateParameters is the
 * regular path: it finds position and velocity, measures the distance to the listener, reads the
 * curves at it and gives each voice its pan, reverb send and doppler pitch. That distance stays in
 * m_ListenerDistance, so setters can push a change to playing voices between updates without
 * measuring again. Attenuation runs the other way: the kit calls rolloffCallback, which asks the
 * source that owns the voice. With a spatializer unit the kit neither pans nor attenuates, and
 * blend, spread and pan go to the plug-in's data.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Audio/AudioSourceInternal.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace
{
void LogFailedCallback(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        LogFMODFailedCall(result, "Runtime/Audio/AudioSource.Callbacks.cpp", line, call);
}
} // namespace

// Evaluates over normalised distance: 125 with a maximum of 500 reads the curve at 0.25. Beyond
// the maximum the time exceeds 1 and the curve's own handling past its last key decides. Without a
// maximum distance the first key stands for every distance, and a curve without keys then gives 0.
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
    // A body's own velocity replaces the one taken from movement. The type is looked up by name
    // and physics through its interface, so without a physics module the velocity from movement
    // stands.
    if (IPhysics* physics = GetIPhysics(); physics != nullptr && object != nullptr)
        if (const Tavlo::Type* type = Tavlo::Type::FindTypeByName("Rigidbody"))
            if (Tavlo::Component* body = object->QueryComponentByType(type))
                velocity = physics->GetRigidBodyVelocity(*body);
    for (const OneShot& shot : m_OneShots)
        UpdateParameters(shot.channel, position, velocity);
    UpdateParameters(m_Channel, position, velocity);
    // Stored only now, because the velocity above is measured from the old value.
    m_LastPosition = position;
    // The same volume is set again because a spatialized source's volume holds its distance
    // attenuation, which a move may have changed.
    SetVolume(m_Volume);
}

void AudioSource::UpdateParameters(const SoundChannel& voice, const Vector3f& position, const Vector3f& velocity)
{
    if (voice == nullptr || RunningAudio() == nullptr)
        return;
    bool playing = false;
    // The call serves to test the handle. The playing flag is not used, and with any other result
    // the update goes on.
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
            // Maps the level 0..1 to 10..22000, so 0.5 gives 11005. Levels outside are held to
            // those ends.
            lowPass->SetCutoffFrequencyInternal(x < 0 ? 10.0f : std::min(x, 1.0f) * 21990.0f + 10.0f);
        }
    Update3DPanParameters(voice, distance);
    UpdateReverbZoneMix(voice, distance);
    UpdateDoppler(voice, distance, position, velocity);
    UpdateSpatializer();
}

void AudioSource::Update3DPanParameters(const SoundChannel& voice, float distance) const
{
    // Curves of several keys are not held to 0..1 when stored, hence the clamp here. Spread is a
    // fraction of the circle: 0.25 becomes 90 degrees below.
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
    // Read first so that only Room changes and the voice's other reverb properties are written
    // back as they were.
    LogIfFailed(voice->getReverbProperties(&properties), __LINE__, "channel->getReverbProperties (&props)");
    properties.Room = ReverbZoneRoom(m_SpatializerData == nullptr && !m_BypassReverbZones,
                                     CurveValueAt(m_Curves[kReverbZoneMix], distance));
    LogIfFailed(voice->setReverbProperties(&properties), __LINE__, "channel->setReverbProperties(&props)");
}

// Up to 1 the mix is an amplitude turned into millibels: 0.5 gives -602, 1 gives 0, and very small
// values stop at -10000. From 1 to 1.1 it rises linearly to 1000, with 1.0625 giving 625. The test
// written as !(mix > 0) sends NaN to -10000 as well.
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
            // The speed at which source and listener part along the line between them, negative
            // when they close in. At the same place there is no such line, and 0 avoids the
            // division by zero.
            const float receding = length > 0 ? Dot(velocity - listener->GetVelocity(), r) / length : 0.0f;
            // With both doppler settings at 1, parting at 34 gives 0.9 and closing in at 34 gives
            // 1.1. A blend of 0.5 halves the shift, so 0.9 becomes 0.95. The floor of 1e-6 keeps
            // the result above zero when the source recedes very fast.
            const float shift = (340.0f - audio->m_DopplerFactor * m_DopplerLevel * receding) / 340.0f;
            factor = (1 - blend) + std::max(1e-6f, shift) * blend;
        }
    }
    if (!std::isfinite(factor))
        factor = 1;
    // Also set when the factor is 1, so that a shift from an earlier update does not stay once the
    // listener or the blend is gone.
    voice->SetDopplerPitch(factor);
}

// The source's matrix goes from local to world and the listener's from world to local, so
// multiplied together they give the source in the listener's space.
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

void AudioSource::Apply3DSettings(const SoundChannel& voice) const
{
    voice->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    // Mode 2 is passed as logarithmic; its curve is read in EvaluateAttenuationCurve when the kit
    // asks through rolloffCallback.
    voice->setMode(m_RolloffMode == 1 ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF);
    voice->set3DDopplerLevel(m_DopplerLevel);
    Update3DPanParameters(voice, m_ListenerDistance);
}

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
    // Keys at 0, 5 and 20 end up at 0, 0.25 and 1, so a curve is read as a fraction of the maximum
    // distance whatever range it was given in.
    if (const float last = keys != 0 ? curve.GetKey(keys - 1).time : 0.0f; last > 0 && std::isfinite(last))
        ScaleCurveTime(m_Curves[type], 1 / last);
    if (type == kCustomRolloff)
        ForceRolloffCurveEvaluation();
    // Blend and spread reach playing voices now; a reverb-zone curve is first read at the next
    // UpdateParameters.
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
    // The current minimum is the lower bound, so a caller changing both sets the minimum first:
    // with a minimum of 10, asking for 5 stores 10.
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
    // Compared with the unit rather than the old flag, so a unit that could not be made before is
    // tried again. Without groups nothing is built here; the first play makes them with the new
    // flag.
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
        // Only the part beyond the minimum is stretched: minimum 1, distance 3 and scale 2 read as
        // 5, giving 0.2 instead of a third.
        if (scale != 1 && distance > minimum)
            distance = minimum + (distance - minimum) * scale;
        // Below the minimum the quotient exceeds 1 and the final clamp brings it to 1. The floor
        // avoids dividing by zero at distance 0.
        attenuation = minimum / std::max(1e-6f, distance);
        break;
    }
    case 1:
        // Between 10 and 110, a distance of 60 gives 0.5; past the maximum the result is negative
        // and is clamped to 0. An empty or reversed range gives 1.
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
    // A return of 0 means the plug-in's own attenuation is taken, passed on without clamping; any
    // other return keeps the curve's value.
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
    // ClaimVoice clears the owner at teardown, so a voice that sounds on after its source is gone
    // finds none and gets 1.
    return source != nullptr && source->m_SpatializerDSP == nullptr ? source->CalculateDistanceAttenuation() : 1.0f;
}
