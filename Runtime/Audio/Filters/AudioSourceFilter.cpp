/*
 * Drives one FMOD unit per filter component: a filter makes its unit on demand, and pushes its
 * stored fields into it by parameter index. GetDSP makes units, AddToManager and RemoveFromManager
 * switch their bypass, and each concrete class supplies the defaults, ranges, push and stored
 * layout. A unit pointer is used only while its recorded kit start matches the running one, so
 * each push, bypass change or release goes through LiveDSP or follows a successful GetDSP. The
 * low-pass also keeps a curve whose time may need rescaling after a load, and the reverb lets a
 * selected preset overwrite its fields before every push.
 */
#include "Runtime/Audio/Filters/AudioSourceFilter.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Filters/ReverbPresets.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"

// The base is registered as abstract; the six filters below it are the concrete classes, and each
// sets m_Type in its constructor.
TAVLO_IMPLEMENT_MODULE_CLASS(AudioFilter, "AudioFilter", "", 181, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioFilter)
TAVLO_IMPLEMENT_MODULE_CLASS(AudioChorusFilter, "AudioChorusFilter", "", 166, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioChorusFilter)
TAVLO_IMPLEMENT_MODULE_CLASS(AudioDistortionFilter, "AudioDistortionFilter", "", 170, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioDistortionFilter)
TAVLO_IMPLEMENT_MODULE_CLASS(AudioEchoFilter, "AudioEchoFilter", "", 168, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioEchoFilter)
TAVLO_IMPLEMENT_MODULE_CLASS(AudioHighPassFilter, "AudioHighPassFilter", "", 165, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioHighPassFilter)
TAVLO_IMPLEMENT_MODULE_CLASS(AudioLowPassFilter, "AudioLowPassFilter", "", 169, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter)
TAVLO_IMPLEMENT_MODULE_CLASS(AudioReverbFilter, "AudioReverbFilter", "", 164, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioReverbFilter)

namespace
{
// The running kit, or null while audio is disabled or not started.
FMOD::System* FilterKit()
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || audio->GetFMODSystem() == nullptr ||
        !audio->GetFMODSystem()->IsInitialized())
        return nullptr;
    return audio->GetFMODSystem();
}

// Which start of the kit a unit was made in: a closed kit freed its units with it.
uint64_t KitStart()
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr)
        return 0;
    // The generation is mixed in because a kit that is closed and started again can keep the same
    // system address; the pointer alone would then make an old unit look current.
    return (uint64_t(reinterpret_cast<uintptr_t>(audio->GetFMODSystem())) << 16) ^ audio->GetSystemGeneration();
}

void ClampField(float& value, float low, float high)
{
    value = std::clamp(value, low, high);
}

// About 0.2273 on the normalised scale, which GetCutoffFrequency reads as 0.2273 x 21990 + 10,
// roughly 5007.7 Hz.
constexpr float kDefaultLowpassLevel = 5.0f / 22.0f;

// Exact comparison without a tolerance: SetCustomLowpassLevelCurve drops a new curve only when
// every key matches, so even a tiny edit is taken.
bool SameKey(const Keyframe& a, const Keyframe& b)
{
    // Any comparison with a NaN counts as unequal.
    return a.time == b.time && a.value == b.value && a.inSlope == b.inSlope && a.outSlope == b.outSlope;
}
} // namespace

// --- AudioFilter

AudioFilter::~AudioFilter()
{
    ThreadedCleanup();
}

FMOD::DSP* AudioFilter::LiveDSP() const
{
    // The kit must be initialised as well as match: a unit from the right start still counts as
    // gone while audio is disabled.
    return m_DSP != nullptr && m_DSPStart == KitStart() && FilterKit() != nullptr ? m_DSP : nullptr;
}

FMOD::DSP* AudioFilter::GetDSP()
{
    // A pointer from an earlier start is dropped without a release, because its memory went with
    // that kit.
    m_DSP = LiveDSP();
    if (m_DSP != nullptr)
        return m_DSP;
    FMOD::System* kit = FilterKit();
    if (kit == nullptr)
        return nullptr;
    if (kit->createDSPByType(m_Type, &m_DSP) != FMOD_OK)
    {
        m_DSP = nullptr;
        return nullptr;
    }
    // Recorded only after the unit was made. Without it LiveDSP would reject the new unit, and
    // every later push would do nothing.
    m_DSPStart = KitStart();
    // The filter's parameters are not pushed here: a new unit holds the kit's own defaults until
    // Update runs.
    m_DSP->setBypass(!GetEnabled());
    return m_DSP;
}

void AudioFilter::Cleanup()
{
    // Only a live unit may be released; the pointer is cleared in either case, so calling this
    // twice is harmless.
    if (FMOD::DSP* unit = LiveDSP())
        unit->release();
    m_DSP = nullptr;
}

void AudioFilter::MainThreadCleanup()
{
    // The unit goes before the base class cleans up, while the filter is still whole.
    Cleanup();
    Super::MainThreadCleanup();
}

void AudioFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Virtual, so the concrete filter's push runs. It reaches a unit that already exists but makes
    // none; a filter without one gets its values in AddToManager.
    Update();
}

void AudioFilter::AddToManager()
{
    if (GetDSP() == nullptr)
        return;
    // Parameters go in before the bypass is lifted, so that the unit does not process sound with
    // old values. The bypass call is needed even after GetDSP, which sets the bypass only on a
    // unit it has just made.
    Update();
    m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    // LiveDSP rather than GetDSP, so that disabling a filter never makes a unit just to bypass it.
    // The unit is kept with its parameters for the next enable.
    if (FMOD::DSP* unit = LiveDSP())
        unit->setBypass(true);
}

void AudioFilter::SetParameter(int index, float value) const
{
    if (FMOD::DSP* unit = LiveDSP())
        unit->setParameter(index, value);
}

// --- AudioChorusFilter

AudioChorusFilter::AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    // The type must be set before the first GetDSP, which passes it to the kit. Reset then gives
    // the fields their first values, since the class declares them without initialisers.
    m_Type = FMOD_DSP_TYPE_CHORUS;
    AudioChorusFilter::Reset();
}

void AudioChorusFilter::Reset()
{
    Super::Reset();
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::CheckConsistency()
{
    // The four mixes and the depth share the range 0 to 1 and are clamped in place through their
    // addresses.
    for (float* mix : {&m_DryMix, &m_WetMix1, &m_WetMix2, &m_WetMix3, &m_Depth})
        ClampField(*mix, 0, 1);
    ClampField(m_Delay, 0.1f, 100);
    ClampField(m_Rate, 0, 20);
}

void AudioChorusFilter::Update()
{
    // The kit's feedback (parameter 7) is never set.
    const float values[] = {m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth};
    // The place in the array is the kit's parameter number, so reordering the values would send,
    // say, the rate of 0.8 to the delay.
    for (int i = 0; i < 7; ++i)
        SetParameter(i, values[i]);
}

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    // The base fields come first and the rest follow in a fixed order. Streamed data is laid out
    // in the order of these calls, so moving one changes the stored form.
    Super::Transfer(transfer);
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

// --- AudioDistortionFilter

AudioDistortionFilter::AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioFilter(label, mode)
{
    // Distortion has a single parameter, number 0, so its range, push and stored form each come
    // down to one level between 0 and 1.
    m_Type = FMOD_DSP_TYPE_DISTORTION;
    AudioDistortionFilter::Reset();
}

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::CheckConsistency()
{
    ClampField(m_DistortionLevel, 0, 1);
}

void AudioDistortionFilter::Update()
{
    SetParameter(0, m_DistortionLevel);
}

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

// --- AudioEchoFilter

AudioEchoFilter::AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD_DSP_TYPE_ECHO;
    AudioEchoFilter::Reset();
}

void AudioEchoFilter::Reset()
{
    Super::Reset();
    // Whole milliseconds, half a second by default; the field is an integer and is converted to
    // float only when pushed.
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_WetMix = m_DryMix = 1;
}

void AudioEchoFilter::CheckConsistency()
{
    // Compared as signed: a stored delay past 2^31 is a negative one and becomes the least.
    m_Delay = uint32_t(std::clamp(int32_t(m_Delay), 10, 5000));
    ClampField(m_DecayRatio, 0, 1);
    ClampField(m_WetMix, 0, 1);
    ClampField(m_DryMix, 0, 1);
}

void AudioEchoFilter::Update()
{
    // The kit's channel count (parameter 2) is never set.
    SetParameter(0, float(m_Delay));
    SetParameter(1, m_DecayRatio);
    // Dry is parameter 3 and wet is 4, the reverse of the order in which Transfer stores them.
    SetParameter(3, m_DryMix);
    SetParameter(4, m_WetMix);
}

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

// --- AudioHighPassFilter

AudioHighPassFilter::AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD_DSP_TYPE_HIGHPASS;
    AudioHighPassFilter::Reset();
}

void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000;
    m_HighpassResonanceQ = 1;
}

void AudioHighPassFilter::CheckConsistency()
{
    // The lower bound of 10 Hz and the upper of 22000 Hz match the two ends of the scale the
    // low-pass uses for its normalised cutoff.
    ClampField(m_CutoffFrequency, 10, 22000);
    ClampField(m_HighpassResonanceQ, 1, 10);
}

void AudioHighPassFilter::Update()
{
    // Unlike the low-pass, this filter pushes its own cutoff as parameter 0, straight in hertz.
    SetParameter(0, m_CutoffFrequency);
    SetParameter(1, m_HighpassResonanceQ);
}

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

// --- AudioLowPassFilter

AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD_DSP_TYPE_LOWPASS;
    m_LowpassResonanceQ = 1;
    // The curve starts with one key at time 0, so the cutoff is the same at every distance until a
    // curve is set.
    m_LowpassLevelCustomCurve.AddKey(Keyframe(0, kDefaultLowpassLevel));
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_LowpassResonanceQ = 1;
    m_NeedToNormalizeCurve = false;
    // An empty range removes all keys. CheckConsistency must follow, as it puts the single default
    // key back into an empty curve.
    m_LowpassLevelCustomCurve.Assign(nullptr, nullptr);
    CheckConsistency();
}

void AudioLowPassFilter::CheckConsistency()
{
    ClampField(m_LowpassResonanceQ, 1, 10);
    // Also covers loaded data whose curve has no keys: after this check there is always a first
    // key to read.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        m_LowpassLevelCustomCurve.AddKey(Keyframe(0, kDefaultLowpassLevel));
}

void AudioLowPassFilter::Update()
{
    // Parameter 0, the cutoff, is left out so that a push does not overwrite what was set through
    // SetCutoffFrequencyInternal.
    SetParameter(1, m_LowpassResonanceQ);
}

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!m_NeedToNormalizeCurve)
        return;
    const GameObject* object = GetGameObjectPtr();
    const AudioSource* source = object != nullptr ? object->QueryComponent<AudioSource>() : nullptr;
    // The flag stays set when there is no object or no source, so a later awake tries again.
    if (source == nullptr)
        return;
    // Old curves ran over the source's distance: a distance that is no length leaves them as they
    // are, and a curve is brought to the normalised scale once.
    const float distance = source->GetMaxDistance();
    // With a maximum distance of 500, a key at 250 moves to 0.5 and one at 500 to 1.
    if (std::isfinite(distance) && distance > 0)
        ScaleCurveTime(m_LowpassLevelCustomCurve, 1 / distance);
    m_NeedToNormalizeCurve = false;
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    const float value =
        m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value : kDefaultLowpassLevel;
    // A first key of 0.5 gives 0.5 x 21990 + 10 = 11005 Hz; values above 1 are held at 22000.
    return value < 0 ? 10.0f : std::min(value, 1.0f) * 21990.0f + 10.0f;
}

void AudioLowPassFilter::SetCutoffFrequency(float frequency)
{
    // The inverse of GetCutoffFrequency: 11005 becomes 0.5, 22000 becomes 1, and 5 would be
    // slightly negative and is clamped to 0, which reads back as 10.
    const float normalised = std::clamp((frequency - 10.0f) / 21990.0f, 0.0f, 1.0f);
    const Keyframe key(0, normalised);
    // The key and the address past it form a range of one, so any curve stored before is replaced
    // entirely.
    m_LowpassLevelCustomCurve.Assign(&key, &key + 1);
}

AnimationCurve AudioLowPassFilter::GetCustomLowpassLevelCurveCopy() const
{
    AnimationCurve copy;
    const AnimationCurve::KeyframeContainer& keys = m_LowpassLevelCustomCurve.GetKeys();
    copy.Assign(keys.begin(), keys.end());
    return copy;
}

void AudioLowPassFilter::SetCustomLowpassLevelCurve(const AnimationCurve& curve)
{
    const AnimationCurve& stored = m_LowpassLevelCustomCurve;
    // Key counts are compared first, so the loop below can index both curves. Handing back the
    // stored curve ends here and leaves it unscaled.
    bool same = curve.GetKeyCount() == stored.GetKeyCount() &&
                curve.GetPreInfinityInternal() == stored.GetPreInfinityInternal() &&
                curve.GetPostInfinityInternal() == stored.GetPostInfinityInternal() &&
                curve.GetRotationOrder() == stored.GetRotationOrder();
    for (int i = 0; same && i < curve.GetKeyCount(); ++i)
        same = SameKey(curve.GetKey(i), stored.GetKey(i));
    if (same)
        return;
    m_LowpassLevelCustomCurve = curve;
    // A curve ending at time 0 or before (or at no time) cannot be brought to end at 1: its times
    // stay as they are.
    const int count = m_LowpassLevelCustomCurve.GetKeyCount();
    // The last key's time decides the scale: times 0, 1 and 2 are multiplied by 1 / 2 and become
    // 0, 0.5 and 1. An empty curve counts as ending at 0 and is left alone.
    const float last = count > 0 ? m_LowpassLevelCustomCurve.GetKey(count - 1).time : 0.0f;
    if (std::isfinite(last) && last > 0)
        ScaleCurveTime(m_LowpassLevelCustomCurve, 1 / last);
}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    // Reading only marks the curve. The scaling waits for AwakeFromLoad, which looks up the source
    // whose distance it needs.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        m_NeedToNormalizeCurve = true;
}

// --- AudioReverbFilter

AudioReverbFilter::AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD_DSP_TYPE_SFXREVERB;
    AudioReverbFilter::Reset();
}

void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = m_Room = m_RoomHF = 0;
    m_RoomRolloff = 10;
    m_DecayTime = 1;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000;
    m_ReverbLevel = 0;
    m_ReverbDelay = 0.04f;
    m_Diffusion = m_Density = 100;
    m_HFReference = 5000;
    m_RoomLF = 0;
    m_LFReference = 250;
    m_ReflectionsDelay = 0;
    // The user preset picks no row, so these defaults survive the first push.
    m_ReverbPreset = kReverbPresetUser;
}

void AudioReverbFilter::CheckConsistency()
{
    // These five share the range -10000 to 0. The rolloff's default of 10 lies above it and
    // becomes 0 at the first check.
    for (float* level : {&m_DryLevel, &m_Room, &m_RoomHF, &m_RoomRolloff, &m_RoomLF})
        ClampField(*level, -10000, 0);
    ClampField(m_DecayTime, 0.1f, 20);
    ClampField(m_DecayHFRatio, 0.1f, 2);
    ClampField(m_ReflectionsLevel, -10000, 1000);
    ClampField(m_ReverbLevel, -10000, 2000);
    ClampField(m_ReverbDelay, 0, 0.1f);
    ClampField(m_Diffusion, 0, 100);
    ClampField(m_Density, 0, 100);
    ClampField(m_HFReference, 20, 20000);
    ClampField(m_LFReference, 20, 10000);
}

void AudioReverbFilter::ChangeProperties()
{
    const FMOD_REVERB_PROPERTIES* preset = GetReverbPreset(m_ReverbPreset);
    // Numbers that pick no row leave all fields as they are. A row leaves the dry level, the
    // rolloff and the reflections delay alone.
    if (preset == nullptr)
        return;
    m_Room = float(preset->Room);
    m_RoomHF = float(preset->RoomHF);
    m_RoomLF = float(preset->RoomLF);
    m_DecayTime = preset->DecayTime;
    m_DecayHFRatio = preset->DecayHFRatio;
    m_ReflectionsLevel = float(preset->Reflections);
    m_ReverbLevel = float(preset->Reverb);
    m_ReverbDelay = preset->ReverbDelay;
    m_Diffusion = preset->Diffusion;
    m_Density = preset->Density;
    m_HFReference = preset->HFReference;
    m_LFReference = preset->LFReference;
}

void AudioReverbFilter::Update()
{
    // Must come before the array is filled, or the unit would get the values from before the
    // preset was applied.
    ChangeProperties();
    const float values[] = {
        m_DryLevel,    m_Room,        m_RoomHF,    m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay,
        m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density,   m_HFReference,  m_RoomLF,           m_LFReference};
    // Fourteen values for parameters 0 to 13, again numbered by place. The rolloff is stored and
    // clamped but is not among them.
    for (int i = 0; i < 14; ++i)
        SetParameter(i, values[i]);
}

void AudioReverbFilter::SetReverbPreset(int preset)
{
    // Any number is stored unchanged. Going from a row to the user preset keeps that row's values
    // as a starting point, because nothing is copied then.
    m_ReverbPreset = preset;
    Update();
}

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    // The stored order differs from the push order: the reflections delay is parameter 6 but is
    // stored next to last, just before the preset.
    Super::Transfer(transfer);
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

// Tests, the data writers and the fuzz harness lay out and write the stored form directly.
#define AUDIO_FILTER_WRITTEN_FORMS(klass)                                                                              \
    template void klass::Transfer(GenerateTypeTreeTransfer&);                                                          \
    template void klass::Transfer(StreamedBinaryWrite<false>&);                                                        \
    template void klass::Transfer(StreamedBinaryWrite<true>&);
// The Transfer templates are defined in this source, so code elsewhere can link only to the forms
// instantiated here; a new filter that is written directly needs its own line.
AUDIO_FILTER_WRITTEN_FORMS(AudioChorusFilter)
AUDIO_FILTER_WRITTEN_FORMS(AudioDistortionFilter)
AUDIO_FILTER_WRITTEN_FORMS(AudioEchoFilter)
AUDIO_FILTER_WRITTEN_FORMS(AudioHighPassFilter)
AUDIO_FILTER_WRITTEN_FORMS(AudioLowPassFilter)
AUDIO_FILTER_WRITTEN_FORMS(AudioReverbFilter)
#undef AUDIO_FILTER_WRITTEN_FORMS
