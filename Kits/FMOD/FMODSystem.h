#pragma once
// The audio kit's system object, as far as the engine uses it so far: the output the kit plays
// through and the names of that output's drivers. The kit itself is not on this machine; this
// layer holds what the engine sets and asks, and plays nothing.
#include <string>
#include <utility>
#include <vector>

enum FMOD_RESULT
{
    FMOD_OK = 0,
    FMOD_ERR_INVALID_PARAM = 37,
};

// Output types the Linux player can report (the kit numbers every output it knows).
enum FMOD_OUTPUTTYPE
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_OSS = 10,
    FMOD_OUTPUTTYPE_ALSA = 11,
    FMOD_OUTPUTTYPE_ESD = 12,
    FMOD_OUTPUTTYPE_PULSEAUDIO = 13,
};

struct FMOD_GUID
{
    unsigned int Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
};

namespace FMOD
{
class System
{
public:
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output) const;
    FMOD_RESULT getNumDrivers(int* count) const;
    // The driver's name, cut to fit and always terminated; guid may be null.
    FMOD_RESULT getDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid) const;

    // The drivers of the chosen output (the kit finds them itself when it starts).
    void SetDriverNames(std::vector<std::string> names) { m_DriverNames = std::move(names); }

private:
    FMOD_OUTPUTTYPE m_Output = FMOD_OUTPUTTYPE_AUTODETECT;
    std::vector<std::string> m_DriverNames;
};
} // namespace FMOD
