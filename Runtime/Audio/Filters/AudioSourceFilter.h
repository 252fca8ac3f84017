#pragma once
// The built-in audio filters: components on the game object of an audio source or of the listener,
// each owning one unit of the audio kit made by its type and keeping the unit's parameters in step
// with its stored fields. The owner (source or listener) collects the units of its object's filters
// and connects them; a filter never connects its unit. A unit is bypassed while its filter is
// disabled. Parameters reach the unit when the filter is enabled, awoken or set from a script (and
// for the reverb when its preset changes), never per frame. Audio disabled: no unit is ever made and
// every push does nothing. Main thread only.
#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Objects/Behaviour.h"

class AudioFilter : public Behaviour
{
    TAVLO_DECLARE_OBJECT(AudioFilter, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~AudioFilter() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Pushes the filter's parameters to its unit (nothing without one).
    void Update() override {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    // The unit, made first when missing and audio runs; null when audio is disabled or the kit
    // could not make it.
    FMOD::DSP* GetDSP();
    // Releases the unit (the audio system closes); a later GetDSP makes a new one.
    void Cleanup();
    FMOD_DSP_TYPE GetType() const { return m_Type; }

protected:
    // Sets a unit parameter when there is a unit; the kit refuses what is out of its range.
    void SetParameter(int index, float value) const;

    FMOD_DSP_TYPE m_Type = FMOD_DSP_TYPE_UNKNOWN;
    FMOD::DSP* m_DSP = nullptr;

private:
    // The unit if it is still of the running kit (a closed kit freed its units with it), else null.
    FMOD::DSP* LiveDSP() const;
    // Which start of the kit made the unit.
    uint64_t m_DSPStart = 0;
};

class AudioChorusFilter : public AudioFilter
{
    TAVLO_DECLARE_OBJECT(AudioChorusFilter, AudioFilter)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth;
};

class AudioDistortionFilter : public AudioFilter
{
    TAVLO_DECLARE_OBJECT(AudioDistortionFilter, AudioFilter)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float m_DistortionLevel;
};

class AudioEchoFilter : public AudioFilter
{
    TAVLO_DECLARE_OBJECT(AudioEchoFilter, AudioFilter)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint32_t m_Delay; // milliseconds
    float m_DecayRatio, m_WetMix, m_DryMix;
};

class AudioHighPassFilter : public AudioFilter
{
    TAVLO_DECLARE_OBJECT(AudioHighPassFilter, AudioFilter)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float m_CutoffFrequency, m_HighpassResonanceQ;
};

// The cutoff follows a curve of normalised distance (0 at the source, 1 at its maximum distance)
// to normalised cutoff (0 is 10 Hz, 1 is 22000 Hz); the filter's own push sets only the
// resonance, the owner sets the cutoff (SetCutoffFrequencyInternal).
class AudioLowPassFilter : public AudioFilter
{
    TAVLO_DECLARE_OBJECT(AudioLowPassFilter, AudioFilter)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Hertz of the first key: a value below 0 is 10, else min(value, 1) x 21990 + 10.
    float GetCutoffFrequency() const;
    // The curve becomes one key of the hertz normalised (clamped to 0..1); the unit is not touched.
    void SetCutoffFrequency(float frequency);
    void SetCutoffFrequencyInternal(float frequency) const { SetParameter(0, frequency); }
    const AnimationCurve& GetCustomLowpassLevelCurve() const { return m_LowpassLevelCustomCurve; }
    // A new curve holding the stored keys, with a new curve's infinity modes and rotation order.
    AnimationCurve GetCustomLowpassLevelCurveCopy() const;
    // Takes the curve (unless it equals the stored one) and scales its time to end at 1.
    void SetCustomLowpassLevelCurve(const AnimationCurve& curve);
    bool NeedsToNormalizeCurve() const { return m_NeedToNormalizeCurve; }

    float m_LowpassResonanceQ;

private:
    AnimationCurve m_LowpassLevelCustomCurve;
    bool m_NeedToNormalizeCurve = false;
};

class AudioReverbFilter : public AudioFilter
{
    TAVLO_DECLARE_OBJECT(AudioReverbFilter, AudioFilter)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void Reset() override;
    // Copies the preset's fields (when a preset is selected), then sets parameters 0 to 13.
    void Update() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Stores the preset, copies its fields when it selects a row and pushes.
    void SetReverbPreset(int preset);
    // Copies the twelve fields a preset gives, when the stored preset selects a row.
    void ChangeProperties();

    float m_DryLevel, m_Room, m_RoomHF, m_RoomRolloff, m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel;
    float m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density, m_HFReference, m_RoomLF, m_LFReference;
    float m_ReflectionsDelay;
    int m_ReverbPreset;
};
