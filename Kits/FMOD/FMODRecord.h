#pragma once
// Recording from ALSA's capture devices into user sounds. Each record driver is a capture PCM of
// ALSA's device list, named by its description (its PCM name when it has none); its GUID comes from
// the PCM name, as an output driver's comes from its name. A recording runs on a thread of its own
// that reads the device in periods, turns the samples into the sound's floats under the system's
// lock and moves the record position on; a one-shot recording ends at the sound's end, a looping
// one starts again at its start. A device that hands samples faster than real time (a file over
// the null device) is held to real time.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"

namespace FMOD
{
// A device's GUID: two FNV-1a hashes of its name, of different bases, fill the sixteen bytes.
FMOD_GUID DeviceGUID(const std::string& name);
// The name into the caller's buffer, cut to fit and terminated (nothing without a buffer).
void CopyDeviceName(const std::string& name, char* buffer, int length);

class Recorder
{
public:
    explicit Recorder(System& system);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Looks at ALSA's device list again.
    int FindDrivers();
    int DriverCount() const { return int(m_Drivers.size()); }
    FMOD_RESULT DriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid) const;
    FMOD_RESULT DriverCaps(int id, FMOD_CAPS* caps, int* minFrequency, int* maxFrequency) const;
    FMOD_RESULT Start(int id, Sound* sound, bool loop);
    FMOD_RESULT Stop(int id);
    FMOD_RESULT Position(int id, uint32_t* position) const;
    FMOD_RESULT IsRecording(int id, bool* recording) const;
    // Every recording into the sound ends (the sound is going).
    void StopInto(const Sound* sound);
    void StopAll();

private:
    struct Driver
    {
        std::string name;
        std::string device;
    };
    struct Recording;
    static void* Run(void* recording);
    void Join(std::unique_ptr<Recording>& recording);

    System& m_System;
    std::vector<Driver> m_Drivers;
    // One per driver that has recorded, indexed by driver; guarded by m_Mutex (main thread only).
    mutable std::mutex m_Mutex;
    std::vector<std::unique_ptr<Recording>> m_Recordings;
};
} // namespace FMOD
