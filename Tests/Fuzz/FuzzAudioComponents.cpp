// The built-in audio filters' stored records through every read form, their consistency pass and
// an awake on a running audio kit (the null output): the units they make are real, and take what
// survived the ranges; then a push, a disable and an enable, and the unit's release. The selector
// byte's bits 3 and up choose the filter.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Audio/Filters/ReverbPresets.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
const Tavlo::Type* FilterTypeOf(uint8_t selector)
{
    const Tavlo::Type* types[] = {TypeOf<AudioChorusFilter>(),  TypeOf<AudioDistortionFilter>(),
                                  TypeOf<AudioEchoFilter>(),    TypeOf<AudioHighPassFilter>(),
                                  TypeOf<AudioLowPassFilter>(), TypeOf<AudioReverbFilter>()};
    return types[(selector >> 3) % 6];
}

AudioFilter* ProduceFilter(const Tavlo::Type* type)
{
    auto* filter = static_cast<AudioFilter*>(Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault));
    filter->Reset();
    return filter;
}

// A low-pass as versions before the current one stored it.
struct OlderLowPass
{
    int version;
    AudioLowPassFilter* filter;
    static const char* GetTypeString() { return "AudioLowPassFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        filter->Behaviour::Transfer(transfer);
        transfer.SetVersion(version);
        transfer.Transfer(filter->m_LowpassResonanceQ, "m_LowpassResonanceQ");
        transfer.Transfer(const_cast<AnimationCurve&>(filter->GetCustomLowpassLevelCurve()), "lowpassLevelCustomCurve");
    }
};

template<class T>
void WriteFilterSeeds(const std::string& folder, const std::string& name, T& record, int index)
{
    fuzz::WriteRecordSeeds(folder, name, record, uint8_t(index << 3));
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    const char* names[] = {"chorus", "distortion", "echo", "highpass", "lowpass", "reverb"};
    for (int index = 0; index < 6; ++index)
    {
        AudioFilter* filter = ProduceFilter(FilterTypeOf(uint8_t(index << 3)));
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
}

AudioManager* s_FuzzAudio = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_NOSOUND);
    s_FuzzAudio =
        static_cast<AudioManager*>(Object::Produce(TypeOf<AudioManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    s_FuzzAudio->Reset();
    SetManagerPtrInContext(ManagerContext::kAudioManager, s_FuzzAudio);
    s_FuzzAudio->AwakeFromLoad(kDefaultAwakeFromLoad);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    AudioFilter* filter = ProduceFilter(FilterTypeOf(size > 0 ? data[0] : 0));
    if (fuzz::ReadRecord(*filter, input))
    {
        filter->GetDSP();
        filter->Update();
        filter->RemoveFromManager();
        filter->AddToManager();
        if (filter->Is<AudioLowPassFilter>())
        {
            auto* lowPass = static_cast<AudioLowPassFilter*>(filter);
            lowPass->SetCutoffFrequencyInternal(lowPass->GetCutoffFrequency());
            lowPass->SetCustomLowpassLevelCurve(lowPass->GetCustomLowpassLevelCurveCopy());
        }
    }
    filter->MainThreadCleanup();
    DestroySingleObject(filter);
    return 0;
}
