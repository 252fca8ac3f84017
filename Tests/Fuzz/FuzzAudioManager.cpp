// The audio manager's stored settings through every read form (reset first, as the loader makes
// one), then its awake, which starts the audio kit on the null output with whatever survived the
// ranges, a frame's update and the pause and schedule bookkeeping.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
AudioManager* Produce()
{
    AudioManager* audio =
        static_cast<AudioManager*>(Object::Produce(TypeOf<AudioManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    audio->Reset();
    return audio;
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    AudioManager* audio = Produce();
    fuzz::WriteRecordSeeds(folder, "default", *audio);
    audio->m_SampleRate = 22050;
    audio->m_DSPBufferSize = 256;
    audio->m_RealVoiceCount = 300;
    audio->m_SpatializerPlugin = core::string("Spatial");
    fuzz::WriteRecordSeeds(folder, "changed", *audio);
    audio->m_DisableAudio = true;
    fuzz::WriteRecordSeeds(folder, "disabled", *audio);
    DestroySingleObject(audio);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_NOSOUND);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    AudioManager* audio = Produce();
    if (fuzz::ReadRecord(*audio, input))
    {
        audio->Update();
        audio->SetListenerPause(true);
        audio->GetDSPTime();
        audio->SetListenerPause(false);
        audio->ScheduledStartClock(-0.5, audio->GetRealDSPTime());
        audio->GetSpeakerCount();
        audio->GetNumDevices();
    }
    audio->MainThreadCleanup();
    DestroySingleObject(audio);
    return 0;
}
