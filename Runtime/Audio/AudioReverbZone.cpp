/*
 * Keeps a zone's stored settings and its reverb in the audio kit in step. AddToManager runs Init,
 * which makes or reuses the reverb, activates it and has SetFMODValues push place and record;
 * after that, Update pushes only the place, so a changed record needs another SetFMODValues. The
 * reverb pointer is valid only for the kit generation it was made in, which GetKitReverb checks
 * before it is used. Disabling a zone merely deactivates its reverb, while Cleanup releases it.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include <algorithm>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Filters/ReverbPresets.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"

TAVLO_IMPLEMENT_MODULE_CLASS(AudioReverbZone, "AudioReverbZone", "", 167, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)

namespace
{
// Returns the manager only when audio is enabled and the kit's system exists and is initialized,
// so callers can use GetFMODSystem() without testing it again.
AudioManager* ZoneAudio()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && !audio->IsAudioDisabled() && audio->GetFMODSystem() != nullptr &&
                   audio->GetFMODSystem()->IsInitialized()
               ? audio
               : nullptr;
}

// A zone without a game object or transform is placed at the world origin.
FMOD_VECTOR ZonePosition(const AudioReverbZone& zone)
{
    const GameObject* object = zone.GetGameObjectPtr();
    const Transform* transform = object != nullptr ? object->QueryComponent<Transform>() : nullptr;
    const Vector3f at = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    return {at.x, at.y, at.z};
}

// Value and bounds share one T, so the literals must match the field: -10000 for an int, 0.1f for
// a float. A mix does not compile.
template<class T>
void ClampZoneField(T& value, T low, T high)
{
    value = std::clamp(value, low, high);
}
} // namespace

AudioReverbZone::AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    Reset();
}

// The kit reverb is not released here; MainThreadCleanup does that earlier.
AudioReverbZone::~AudioReverbZone()
{
    ThreadedCleanup();
}

// Restores the stored fields only. A live kit reverb keeps its old values until SetFMODValues
// runs.
void AudioReverbZone::Reset()
{
    Behaviour::Reset();
    const FMOD_REVERB_PROPERTIES& row = ReverbPresets[1];
    m_MinDistance = 10;
    m_MaxDistance = 15;
    m_ReverbPreset = 1;
    m_Room = row.Room;
    m_RoomHF = row.RoomHF;
    m_RoomLF = row.RoomLF;
    m_DecayTime = row.DecayTime;
    m_DecayHFRatio = row.DecayHFRatio;
    m_Reflections = row.Reflections;
    m_ReflectionsDelay = row.ReflectionsDelay;
    m_Reverb = row.Reverb;
    m_ReverbDelay = row.ReverbDelay;
    m_HFReference = row.HFReference;
    m_LFReference = row.LFReference;
    m_RoomRolloffFactor = 0;
    m_Diffusion = row.Diffusion;
    m_Density = row.Density;
}

void AudioReverbZone::CheckConsistency()
{
    Behaviour::CheckConsistency();
    VerifyValues();
}

// The minimum is settled first because it is the lower bound of the maximum: -3 and -5 become 0
// and 0, while 20 and 15 become 20 and 20.
void AudioReverbZone::VerifyValues()
{
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    ClampZoneField(m_Room, -10000, 0);
    ClampZoneField(m_RoomHF, -10000, 0);
    ClampZoneField(m_DecayTime, 0.1f, 20.0f);
    ClampZoneField(m_DecayHFRatio, 0.1f, 2.0f);
    ClampZoneField(m_Reflections, -10000, 1000);
    ClampZoneField(m_ReflectionsDelay, 0.0f, 0.3f);
    ClampZoneField(m_Reverb, -10000, 2000);
    ClampZoneField(m_ReverbDelay, 0.0f, 0.1f);
    ClampZoneField(m_HFReference, 1000.0f, 20000.0f);
    ClampZoneField(m_RoomRolloffFactor, 0.0f, 10.0f);
    ClampZoneField(m_Diffusion, 0.0f, 100.0f);
    ClampZoneField(m_Density, 0.0f, 100.0f);
    ClampZoneField(m_LFReference, 20.0f, 1000.0f);
    ClampZoneField(m_RoomLF, -10000, 0);
}

void AudioReverbZone::ChangeProperties()
{
    // The leading :: is needed: inside the class, the plain name finds the member
    // GetReverbPreset(), which takes no argument. A preset without a row leaves the zone's own
    // fields as they are.
    if (const FMOD_REVERB_PROPERTIES* row = ::GetReverbPreset(m_ReverbPreset))
    {
        m_Room = row->Room;
        m_RoomHF = row->RoomHF;
        m_RoomLF = row->RoomLF;
        m_DecayTime = row->DecayTime;
        m_DecayHFRatio = row->DecayHFRatio;
        m_Reflections = row->Reflections;
        m_ReflectionsDelay = row->ReflectionsDelay;
        m_Reverb = row->Reverb;
        m_ReverbDelay = row->ReverbDelay;
        m_HFReference = row->HFReference;
        m_LFReference = row->LFReference;
        m_Diffusion = row->Diffusion;
        m_Density = row->Density;
    }
    m_RoomRolloffFactor = 0;
}

FMOD_REVERB_PROPERTIES AudioReverbZone::GetReverbProperty(int preset) const
{
    if (const FMOD_REVERB_PROPERTIES* row = ::GetReverbPreset(preset))
        return *row;
    // Starting from a full row gives a value to those members of the record for which the zone has
    // no field.
    FMOD_REVERB_PROPERTIES properties = ReverbPresets[0];
    properties.Room = m_Room;
    properties.RoomHF = m_RoomHF;
    properties.RoomLF = m_RoomLF;
    properties.DecayTime = m_DecayTime;
    properties.DecayHFRatio = m_DecayHFRatio;
    properties.Reflections = m_Reflections;
    properties.ReflectionsDelay = m_ReflectionsDelay;
    properties.Reverb = m_Reverb;
    properties.ReverbDelay = m_ReverbDelay;
    properties.HFReference = m_HFReference;
    properties.LFReference = m_LFReference;
    properties.Diffusion = m_Diffusion;
    properties.Density = m_Density;
    return properties;
}

// Example: a reverb made in generation 3 is no longer returned once the system is at generation 4,
// so a pointer that died with the old system is neither used nor released.
FMOD::Reverb* AudioReverbZone::GetKitReverb() const
{
    const AudioManager* audio = ZoneAudio();
    return audio != nullptr && m_KitGeneration == audio->GetSystemGeneration() ? m_KitReverb : nullptr;
}

void AudioReverbZone::Init()
{
    AudioManager* audio = ZoneAudio();
    if (audio == nullptr)
        return;
    if (GetKitReverb() == nullptr)
    {
        // A pointer left from an earlier generation is dropped without a release, since its system
        // is gone.
        m_KitReverb = nullptr;
        const FMOD_RESULT result = audio->GetFMODSystem()->createReverb(&m_KitReverb);
        if (result != FMOD_OK)
        {
            // With the pointer null, a registered zone tries again at its next Update.
            m_KitReverb = nullptr;
            ErrorString(FMOD_ErrorString(result));
            return;
        }
        m_KitGeneration = audio->GetSystemGeneration();
    }
    m_KitReverb->setActive(true);
    audio->FixMasterGroupRouting();
    SetFMODValues();
    // Runs the kit's update at once, so the new reverb takes effect without waiting for the
    // manager's next one.
    audio->GetFMODSystem()->update();
}

void AudioReverbZone::SetFMODValues()
{
    FMOD::Reverb* reverb = GetKitReverb();
    if (reverb == nullptr)
        return;
    const FMOD_VECTOR at = ZonePosition(*this);
    reverb->set3DAttributes(&at, m_MinDistance, m_MaxDistance);
    const FMOD_REVERB_PROPERTIES properties = GetReverbProperty(m_ReverbPreset);
    reverb->setProperties(&properties);
}

void AudioReverbZone::Update()
{
    // GetKitReverb is also null when audio is unavailable; this test separates that case from a
    // reverb that has to be made again.
    if (ZoneAudio() == nullptr)
        return;
    // A kit started anew made its reverbs go with the old one: this zone's is made again.
    if (GetKitReverb() == nullptr)
    {
        Init();
        return;
    }
    const FMOD_VECTOR at = ZonePosition(*this);
    m_KitReverb->set3DAttributes(&at, m_MinDistance, m_MaxDistance);
}

void AudioReverbZone::Cleanup()
{
    if (FMOD::Reverb* reverb = GetKitReverb())
        reverb->release();
    m_KitReverb = nullptr;
}

// For a preset with a row, the row overwrites the fields just loaded. The push does nothing until
// Init has made a reverb.
void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ChangeProperties();
    SetFMODValues();
}

// The zone leaves the manager's list before it goes away, so the manager cannot update a dead
// zone.
void AudioReverbZone::MainThreadCleanup()
{
    Cleanup();
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->RemoveAudioReverbZone(this);
    Super::MainThreadCleanup();
}

// The zone is registered even if Init made no reverb, so Update can make it once audio is
// available.
void AudioReverbZone::AddToManager()
{
    Init();
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->AddAudioReverbZone(this);
}

void AudioReverbZone::RemoveFromManager()
{
    if (FMOD::Reverb* reverb = GetKitReverb())
        reverb->setActive(false);
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->RemoveAudioReverbZone(this);
}

// Raising the minimum can push the maximum up: 20 against a maximum of 15 makes both 20, and
// lowering the minimum later does not bring 15 back.
void AudioReverbZone::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    VerifyValues();
    SetFMODValues();
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    VerifyValues();
    SetFMODValues();
}

// Changing from preset 1 to one without a row keeps the values of row 1 as the starting point for
// the zone's own fields.
void AudioReverbZone::SetReverbPreset(int preset)
{
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    ChangeProperties();
}

// The order of these calls is the stored layout, with m_LFReference and m_RoomLF last, unlike in
// the declaration. Binary data is read by position, so reordering would misread existing data.
template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

// Tests and the data writers lay out and write the stored form directly.
template void AudioReverbZone::Transfer(GenerateTypeTreeTransfer&);
template void AudioReverbZone::Transfer(StreamedBinaryWrite<false>&);
template void AudioReverbZone::Transfer(StreamedBinaryWrite<true>&);
