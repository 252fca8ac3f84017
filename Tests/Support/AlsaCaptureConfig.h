#pragma once
// ALSA capture devices for the recording tests: while it lives, ALSA's whole configuration is a
// file of its own in which each device is a PCM whose capture reads its raw 16-bit file (over the
// null device); with no devices ALSA knows none. With a playback file, the default device writes
// its raw samples there (as AlsaFileConfiguration's); listed as "Played file" after the devices, it
// is the output's first driver (ALSA lists no device for playback alone: each is a driver both ways). ALSA's
// configuration is put back when it goes.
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
    AlsaCaptureConfig(const std::string& folder, const std::vector<AlsaCaptureDevice>& devices,
                      const std::string& playbackRaw = std::string());
    ~AlsaCaptureConfig();
    AlsaCaptureConfig(const AlsaCaptureConfig&) = delete;
    AlsaCaptureConfig& operator=(const AlsaCaptureConfig&) = delete;

private:
    std::string m_Saved;
    bool m_HadSaved = false;
};

// The configuration's text (a player under test is given it through ALSA_CONFIG_PATH).
std::string AlsaCaptureConfiguration(const std::vector<AlsaCaptureDevice>& devices,
                                     const std::string& playbackRaw = std::string());
// Writes the samples as raw 16-bit little-endian; false when the file cannot be written.
bool WriteRaw16(const std::string& path, const std::vector<int16_t>& samples);
