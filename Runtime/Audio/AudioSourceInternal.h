#pragma once
// What the audio source's files and the listener's share and nothing else sees: the running audio
// manager, positions and velocities of components, the logging of a failed kit call, clamps and
// the walk over a source's voices.
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"

inline AudioManager* RunningAudio()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && audio->GetFMODSystem() != nullptr ? audio : nullptr;
}

// The world position of a component's transform (the origin without one).
inline Vector3f WorldPosition(const Tavlo::Component& component)
{
    const GameObject* object = component.GetGameObjectPtr();
    const Transform* transform = object != nullptr ? object->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// How fast something moved from last to now over the time step in progress.
inline Vector3f Velocity(const Vector3f& now, const Vector3f& last)
{
    const TimeManager* time = GetTimeManagerPtr();
    const float inverse = time != nullptr ? TimeManager::CalcInvDeltaTime(time->GetDeltaTime()) : 1.0f;
    return (now - last) * inverse;
}

inline FMOD_VECTOR KitVector(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// A failed call's message names the source's own file, as it always has, whichever of the source's
// files the call is in.
inline void LogIfFailed(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        LogFMODFailedCall(result, "Runtime/Audio/AudioSource.cpp", line, call);
}

// The unit of a built-in filter, or of a script filter (made when first asked for with create);
// null for any other component.
inline FMOD::DSP* FilterUnitOf(Tavlo::Component* component, bool create = true)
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

inline float ClampedOr(float value, float low, float high, float otherwise)
{
    return std::isnan(value) ? otherwise : std::min(std::max(value, low), high);
}

inline AnimationCurveTpl<float> OneKeyCurve(float value)
{
    AnimationCurveTpl<float> curve;
    curve.AddKey(AnimationCurveTpl<float>::Keyframe(0, value));
    return curve;
}

// Hosts that bring the classes up before the messages are numbered register again once they are.
inline void RegisterComponentAdded(const Tavlo::Type* type, MessageForwarder::MessagePtr callback)
{
    const MessageIdentifier& added = MessageIdentifier::kDidAddComponent;
    if (added.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(type, added, callback, added.parameterType);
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
