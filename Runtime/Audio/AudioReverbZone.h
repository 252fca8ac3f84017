#pragma once
// A spherical reverb region of the scene: each enabled zone owns one reverb of the audio kit placed
// at its transform with an inner and an outer distance, given the record of its preset (or, for
// preset 27, its own fields); the kit blends the zones around the listener into the reverb the
// sources send to. Registered with the audio manager while enabled, which moves it every frame.
// Audio disabled: no kit reverb is made. Main thread.
#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Objects/Behaviour.h"

class AudioReverbZone : public Behaviour
{
    TAVLO_DECLARE_OBJECT(AudioReverbZone, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioReverbZone() override;
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The audio manager's per-frame move of the kit reverb to the transform (made again when the
    // kit was started anew).
    void Update() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Makes and activates the kit reverb, then pushes its place and record.
    void Init();
    // Releases the kit reverb (the audio system closes).
    void Cleanup();
    void SetFMODValues();
    void VerifyValues();
    // Copies the preset's thirteen fields (presets 0 to 26); the room roll-off becomes 0 always.
    void ChangeProperties();
    // A preset row, or row 0 with the zone's own fields.
    FMOD_REVERB_PROPERTIES GetReverbProperty(int preset) const;

    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    // Store, check and push.
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    int GetReverbPreset() const { return m_ReverbPreset; }
    // Stores a different preset and copies it; the kit hears it at the next push.
    void SetReverbPreset(int preset);
    FMOD::Reverb* GetKitReverb() const;

    float m_MinDistance, m_MaxDistance;
    int m_ReverbPreset;
    int m_Room, m_RoomHF, m_RoomLF;
    float m_DecayTime, m_DecayHFRatio;
    int m_Reflections;
    float m_ReflectionsDelay;
    int m_Reverb;
    float m_ReverbDelay, m_HFReference, m_LFReference, m_RoomRolloffFactor, m_Diffusion, m_Density;

private:
    FMOD::Reverb* m_KitReverb = nullptr;
    uint32_t m_KitGeneration = 0;
};
