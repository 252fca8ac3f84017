// The audio kit's decoders over a clip's resource bytes: opened from memory, and from a range of a
// resource file through the file hooks as a stream (the first byte picks the way and whether the
// open blocks, the next four bytes the range's start), a bank's sub-sound picked, then mixed for a
// few blocks and after a seek.
#include <cstring>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/AudioTestWriter.h"

namespace
{
struct ResourceFile
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
};
ResourceFile s_File;

FMOD_RESULT Open(const char*, uint32_t* size, void** handle)
{
    *size = s_File.size;
    *handle = &s_File;
    return FMOD_OK;
}
FMOD_RESULT Close(void*)
{
    return FMOD_OK;
}
FMOD_RESULT Read(void* handle, void* buffer, uint32_t size, uint32_t* read)
{
    ResourceFile& file = *static_cast<ResourceFile*>(handle);
    *read = file.position < file.size ? std::min(size, file.size - file.position) : 0;
    memcpy(buffer, file.data + file.position, *read);
    file.position += *read;
    return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT Seek(void* handle, uint32_t position)
{
    ResourceFile& file = *static_cast<ResourceFile*>(handle);
    if (position > file.size)
        return FMOD_ERR_FILE_BAD;
    file.position = position;
    return FMOD_OK;
}

FMOD::System* s_System = nullptr;

void WriteSeeds(const std::string& folder)
{
    const std::vector<float> sine = MakeSine(1000, 0.5f, 22050, 2205);
    const std::vector<uint8_t> wav = EncodeTestSound(sine, 22050, TestSoundFormat::kWav16);
    const std::vector<uint8_t> ogg = EncodeTestSound(sine, 22050, TestSoundFormat::kOggVorbis);
    for (const auto& [name, sound] : {std::pair<const char*, std::vector<uint8_t>>{"wav", wav},
                                      {"ogg", ogg},
                                      {"bank", MakeTestSoundBank({wav, ogg})}})
    {
        for (uint8_t way : {0, 1, 3})
        {
            fuzz::Bytes seed{way};
            fuzz::Append(seed, uint32_t(way == 0 ? 0 : 8));
            if (way != 0)
                seed.insert(seed.end(), 8, 'x');
            fuzz::Append(seed, fuzz::Bytes(sound.begin(), sound.end()));
            fuzz::WriteSeed(folder, std::string(name) + "-way" + std::to_string(way), seed);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    s_System = new FMOD::System();
    s_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    s_System->setFileSystem(&Open, &Close, &Read, &Seek);
    s_System->init(8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t way = input.Byte();
    uint32_t offset = 0;
    for (int i = 0; i < 4; ++i)
        offset |= uint32_t(input.Byte()) << (8 * i);
    const fuzz::Bytes rest = input.Rest();
    if (rest.empty())
        return 0;
    FMOD::Sound* sound = nullptr;
    FMOD_CREATESOUNDEXINFO info;
    const FMOD_MODE blocking = (way & 2) != 0 ? FMOD_NONBLOCKING : 0;
    if ((way & 1) == 0)
    {
        info.length = uint32_t(rest.size());
        s_System->createSound(reinterpret_cast<const char*>(rest.data()),
                              FMOD_OPENMEMORY | FMOD_CREATESAMPLE | blocking, &info, &sound);
    }
    else
    {
        s_File = {rest.data(), uint32_t(rest.size()), 0};
        info.fileoffset = offset % (uint32_t(rest.size()) + 2);
        info.length = uint32_t(rest.size()) - std::min(uint32_t(rest.size()), info.fileoffset);
        s_System->createSound("sharedassets0.resource", FMOD_CREATESTREAM | blocking, &info, &sound);
    }
    // A bank plays its sub-sounds: the one the offset's low bits pick.
    FMOD::Sound* played = sound;
    int subSounds = 0;
    if (sound != nullptr && sound->getNumSubSounds(&subSounds) == FMOD_OK && subSounds > 0)
        sound->getSubSound(int(offset % uint32_t(subSounds)), &played);
    if (sound != nullptr && played != nullptr)
    {
        FMOD::Channel* channel = nullptr;
        if (s_System->playSound(played, false, &channel) == FMOD_OK)
        {
            // A few blocks from its start and again after a seek: a stream's ring is read while
            // the stream thread fills it.
            float block[2 * 256];
            for (int pass = 0; pass < 2; ++pass)
            {
                for (int i = 0; i < 3; ++i)
                    s_System->MixBlock(block, 256);
                channel->setPosition(1);
            }
            channel->stop();
        }
    }
    if (sound != nullptr)
        sound->release();
    return 0;
}
