#pragma once
// ALSA capture devices for the recording tests: while it lives, ALSA's whole configuration is a
// file of its own in which each device is a PCM whose capture reads its raw 16-bit file (over the
// null device); with no devices ALSA knows none. ALSA's configuration is put back when it goes.
#include <cstdint>
#include <string>
#include <vector>

struct AlsaCaptureDevice
{
    std::string pcm;
    std::string description;
    std::string infile;
};

class AlsaCaptureConfig
{
public:
    AlsaCaptureConfig(const std::string& folder, const std::vector<AlsaCaptureDevice>& devices);
    ~AlsaCaptureConfig();
    AlsaCaptureConfig(const AlsaCaptureConfig&) = delete;
    AlsaCaptureConfig& operator=(const AlsaCaptureConfig&) = delete;

private:
    std::string m_Saved;
    bool m_HadSaved = false;
};

// Writes the samples as raw 16-bit little-endian; false when the file cannot be written.
bool WriteRaw16(const std::string& path, const std::vector<int16_t>& samples);
