// The built-in audio filters', the audio source's and the listener's stored records through every
// read form, their consistency pass and an awake on a running audio kit (the null output): the
// filters' units are real, and take what survived the ranges; then a push, a disable and an
// enable, and the unit's release; a source pushes its settings, plays (without a clip: its
// filters, of which it has none) and stops; a reverb zone joins the manager (its kit reverb made),
// moves, changes its preset, pushes and leaves. The selector byte's bits 3 and up choose the type.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Audio/Filters/ReverbPresets.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Support/AudioSourceForms.h"

namespace
{
// The order of this table is part of the input format: WriteSeeds passes 0 to 5 for the filters, 6
// for the source, 7 for the listener and 8 for the zone. Moving an entry changes what inputs saved
// earlier select, so the names and indexes there must move with it.
const Tavlo::Type* FilterTypeOf(uint8_t selector)
{
    const Tavlo::Type* types[] = {
        TypeOf<AudioChorusFilter>(),   TypeOf<AudioDistortionFilter>(), TypeOf<AudioEchoFilter>(),
        TypeOf<AudioHighPassFilter>(), TypeOf<AudioLowPassFilter>(),    TypeOf<AudioReverbFilter>(),
        TypeOf<AudioSource>(),         TypeOf<AudioListener>(),         TypeOf<AudioReverbZone>()};
    // The remainder keeps every byte inside the table. Selector 69 gives 69 >> 3 = 8, the reverb
    // zone; 72 gives 9, which wraps to 0, the chorus. The low three bits never affect the type.
    return types[(selector >> 3) % 9];
}

// The cast is unchecked, so the type must derive from Behaviour. Reset comes before any read or
// write of a record, and the caller owns the result and has to destroy it.
Behaviour* ProduceComponent(const Tavlo::Type* type)
{
    auto* made = static_cast<Behaviour*>(Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault));
    made->Reset();
    return made;
}

// Valid only for table entries 0 to 5. The source, the listener and the zone are no AudioFilter,
// which is why the fuzz entry point branches them off before it gets here.
AudioFilter* ProduceFilter(const Tavlo::Type* type)
{
    return static_cast<AudioFilter*>(ProduceComponent(type));
}

// A low-pass as versions before the current one stored it.
struct OlderLowPass
{
    // Written into the record through SetVersion, so one struct can stand for several older
    // versions.
    int version;
    // Borrowed, not owned: the filter has to outlive this wrapper.
    AudioLowPassFilter* filter;
    // The stored name is the real filter's, not this struct's, so that the record passes for a
    // low-pass.
    static const char* GetTypeString() { return "AudioLowPassFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The base class part goes first, called by its qualified name so that the filter's own
        // current Transfer isn't used.
        filter->Behaviour::Transfer(transfer);
        transfer.SetVersion(version);
        transfer.Transfer(filter->m_LowpassResonanceQ, "m_LowpassResonanceQ");
        // The getter hands out a const reference while the transfer takes a mutable one, hence the
        // cast.
        transfer.Transfer(const_cast<AnimationCurve&>(filter->GetCustomLowpassLevelCurve()), "lowpassLevelCustomCurve");
    }
};

template<class T>
void WriteFilterSeeds(const std::string& folder, const std::string& name, T& record, int index)
{
    // The shift undoes the one in FilterTypeOf: index 4 becomes 32, and 32 >> 3 is 4 again. The
    // largest index, 8, gives 64 and still fits the byte.
    fuzz::WriteRecordSeeds(folder, name, record, uint8_t(index << 3));
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    const char* names[] = {"chorus", "distortion", "echo", "highpass", "lowpass", "reverb"};
    for (int index = 0; index < 6; ++index)
    {
        AudioFilter* filter = ProduceFilter(FilterTypeOf(uint8_t(index << 3)));
        // Each case casts to the concrete class because WriteFilterSeeds is a template: the static
        // type decides which Transfer writes the record.
        switch (index)
        {
        case 0:
            WriteFilterSeeds(folder, names[index], *static_cast<AudioChorusFilter*>(filter), index);
            break;
        case 1:
            WriteFilterSeeds(folder, names[index], *static_cast<AudioDistortionFilter*>(filter), index);
            break;
        case 2:
        {
            auto& echo = *static_cast<AudioEchoFilter*>(filter);
            WriteFilterSeeds(folder, names[index], echo, index);
            // Changed only after the default echo has been written, so the two seeds differ in the
            // delay.
            echo.m_Delay = 3;
            WriteFilterSeeds(folder, "echo-short", echo, index);
            break;
        }
        case 3:
            WriteFilterSeeds(folder, names[index], *static_cast<AudioHighPassFilter*>(filter), index);
            break;
        case 4:
        {
            auto& lowPass = *static_cast<AudioLowPassFilter*>(filter);
            WriteFilterSeeds(folder, names[index], lowPass, index);
            for (const int version : {2, 3})
            {
                OlderLowPass older{version, &lowPass};
                WriteFilterSeeds(folder, "lowpass-version" + std::to_string(version), older, index);
            }
            break;
        }
        case 5:
        {
            auto& reverb = *static_cast<AudioReverbFilter*>(filter);
            // Both ends are deliberate: -1 lies just below the first index and kReverbPresetCount
            // just past the last one of a table with that many rows.
            for (int preset = -1; preset <= kReverbPresetCount; ++preset)
            {
                reverb.m_ReverbPreset = preset;
                WriteFilterSeeds(folder, "reverb-preset" + std::to_string(preset), reverb, index);
            }
            break;
        }
        }
        DestroySingleObject(filter);
    }
    // The source in its four forms (the first with and without its volume range), the listener.
    auto* source = static_cast<AudioSource*>(ProduceComponent(TypeOf<AudioSource>()));
    // Stays set for all the source seeds below, since they share this one object.
    source->m_MaxDistance = 100;
    WriteFilterSeeds(folder, "source", *source, 6);
    for (const int version : {2, 3})
    {
        StoredOlderSource older{version, source};
        WriteFilterSeeds(folder, "source-version" + std::to_string(version), older, 6);
    }
    StoredFirstSource first{source, true, 0.1f, 0.9f, 2};
    WriteFilterSeeds(folder, "source-version1", first, 6);
    StoredFirstSource bare{source, false, 0, 0, 0};
    WriteFilterSeeds(folder, "source-version1-bare", bare, 6);
    DestroySingleObject(source);
    auto* listener = static_cast<AudioListener*>(ProduceComponent(TypeOf<AudioListener>()));
    WriteFilterSeeds(folder, "listener", *listener, 7);
    DestroySingleObject(listener);
    // Zones: a preset row, the user preset, values past every range, presets outside the table.
    auto* zone = static_cast<AudioReverbZone*>(ProduceComponent(TypeOf<AudioReverbZone>()));
    WriteFilterSeeds(folder, "zone", *zone, 8);
    zone->m_ReverbPreset = 27;
    zone->m_MinDistance = 20;
    // Smaller than the minimum distance of 20 above, so the pair is stored in the wrong order.
    // Writing the fields directly keeps the setters from touching these values first.
    zone->m_MaxDistance = 5;
    zone->m_HFReference = 500;
    zone->m_LFReference = 5000;
    zone->m_Room = 12000;
    zone->m_DecayTime = -1;
    WriteFilterSeeds(folder, "zone-user-out-of-range", *zone, 8);
    for (const int preset : {-1, 26, 1000})
    {
        // Only the preset changes; the out-of-range values set above stay in these seeds too.
        zone->m_ReverbPreset = preset;
        WriteFilterSeeds(folder, "zone-preset" + std::to_string(preset), *zone, 8);
    }
    DestroySingleObject(zone);
}

// Set once at start-up and shared by every input, so a component that joins the manager has to
// leave it before it is destroyed.
AudioManager* s_FuzzAudio = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Comes before the audio start because WriteSeeds starts a runtime of its own, without the
    // null output.
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    s_FuzzAudio = fuzz::StartRuntimeWithNullAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    // An empty input has no byte to read, so it counts as selector 0, the chorus.
    const Tavlo::Type* type = FilterTypeOf(size > 0 ? data[0] : 0);
    if (type == TypeOf<AudioSource>() || type == TypeOf<AudioListener>())
    {
        Behaviour* component = ProduceComponent(type);
        // The read comes first in the condition so that the listener's record is read as well,
        // though only a source goes on to play. A failed read skips to the cleanup.
        if (fuzz::ReadRecord(*component, input) && type == TypeOf<AudioSource>())
        {
            auto* source = static_cast<AudioSource*>(component);
            source->AssignProps();
            source->Play();
            // One manager update while the source is started, before it is stopped.
            s_FuzzAudio->Update();
            source->Stop(true);
        }
        // Outside the condition, so that a component whose read failed is cleaned up too, and
        // always ahead of the destruction.
        component->MainThreadCleanup();
        DestroySingleObject(component);
        return 0;
    }
    if (type == TypeOf<AudioReverbZone>())
    {
        auto* zone = static_cast<AudioReverbZone*>(ProduceComponent(type));
        if (fuzz::ReadRecord(*zone, input))
        {
            zone->AddToManager();
            s_FuzzAudio->Update();
            // Picks a preset that differs from the loaded one: 1 becomes 27, anything else becomes
            // 1.
            zone->SetReverbPreset(zone->GetReverbPreset() == 1 ? 27 : 1);
            // Hands the zone its own value back, to run the setter on whatever distance the record
            // left.
            zone->SetMinDistance(zone->GetMinDistance());
            zone->RemoveFromManager();
        }
        zone->MainThreadCleanup();
        DestroySingleObject(zone);
        return 0;
    }
    AudioFilter* filter = ProduceFilter(type);
    if (fuzz::ReadRecord(*filter, input))
    {
        filter->GetDSP();
        filter->Update();
        // Removal comes before the second add, so the filter is back in the manager when
        // MainThreadCleanup runs.
        filter->RemoveFromManager();
        filter->AddToManager();
        // The type check guards the cast below; the other five filters have no such setters
        // called.
        if (filter->Is<AudioLowPassFilter>())
        {
            auto* lowPass = static_cast<AudioLowPassFilter*>(filter);
            lowPass->SetCutoffFrequencyInternal(lowPass->GetCutoffFrequency());
            // Passes a copy, so the setter's argument is not the very curve it is replacing.
            lowPass->SetCustomLowpassLevelCurve(lowPass->GetCustomLowpassLevelCurveCopy());
        }
    }
    filter->MainThreadCleanup();
    DestroySingleObject(filter);
    return 0;
}
