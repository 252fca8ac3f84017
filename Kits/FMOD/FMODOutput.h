#pragma once
// Where the kit's mixer sends its blocks: an ALSA device or the null output, which takes each
// block at the pace of real time and plays nothing. Stereo, interleaved.
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"

namespace FMOD
{
class Output
{
public:
    virtual ~Output() = default;
    // Blocks until the device has taken the frames (or, for the null output, their time has come).
    virtual bool Write(const float* stereo, uint32_t frames) = 0;

    // The device of the output type, opened at rate; null (with the reason) when it cannot be.
    static Output* Open(FMOD_OUTPUTTYPE type, const std::string& device, int rate, uint32_t blockFrames, int blockCount,
                        std::string* reason);
    // ALSA's playback devices, "default" first when ALSA names one.
    static std::vector<std::string> AlsaDevices();
};

// One sample as a 16-bit device takes it: rounded, held to full scale; NaN is silence (a NaN held
// to the range would come out as full scale).
int16_t ToPCM16(float sample);
} // namespace FMOD
