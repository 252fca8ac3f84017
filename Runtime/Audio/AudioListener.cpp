/*
 * Feeds the listener's position, velocity and axes to the audio manager and puts the filters of
 * its object into the manager's effect group. Registration comes first; after it the manager calls
 * both Update and FixedUpdate, and the resolved update mode lets one of the two do the work. Each
 * pass measures velocity against the position kept from the pass before, so that position is
 * seeded at registration.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioSourceInternal.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(AudioListener, "AudioListener", "", 81, kClassNone,
                                        &AudioListener::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace
{
// A vector too short to divide by gives zero, so a caller can't count on unit length.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

// A component added to a listener's or a source's object may be a filter: the chain is made again.
void ListenerComponentAdded(void* receiver, int, MessageData&)
{
    // Before registration there is nothing to redo, because AddToManager applies the filters
    // itself.
    auto* listener = static_cast<AudioListener*>(receiver);
    if (listener->IsAddedToManager())
        listener->ApplyFilters();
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
    // Seeded before DoUpdate below, so that the first velocity isn't measured from a stale
    // position.
    m_LastPosition = WorldPosition(*this);
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->AddAudioListener(this);
    ApplyFilters();
    DoUpdate();
}

// Can be called again at will: each unit is detached before it is added, so a repeat rebuilds the
// order and doesn't double a filter.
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
        // Non-null user data is cast to AudioCustomFilter unchecked, so a unit carrying another
        // kind of data must not come through here.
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

// Mode 0 is worked out once and the answer overwrites it, so a Rigidbody added to a parent later
// doesn't move the listener to the other update.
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
    // Must come before m_LastPosition is overwritten below, or the distance moved would be zero.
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

template void AudioListener::Transfer(StreamedBinaryWrite<false>&);
template void AudioListener::Transfer(StreamedBinaryWrite<true>&);
template void AudioListener::Transfer(GenerateTypeTreeTransfer&);
