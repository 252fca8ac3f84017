/*
 * Builds ALSA configuration text whose devices capture from raw files, and makes ALSA use it for
 * as long as an object lives. The constructor writes the text to a file, points ALSA_CONFIG_PATH
 * at it and frees ALSA's cached configuration; the destructor restores the variable and frees the
 * cache again. A helper writes the 16-bit samples.
 */
#include "Tests/Support/AlsaCaptureConfig.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>

std::string AlsaCaptureConfiguration(const std::vector<AlsaCaptureDevice>& devices, const std::string& playbackRaw)
{
    std::string text;
    // Playback to such a device goes to /dev/null, while capture reads the infile.
    for (const AlsaCaptureDevice& device : devices)
        text += "pcm." + device.pcm + " {\n  type file\n  slave.pcm { type null }\n  file \"/dev/null\"\n  infile \"" +
                device.infile + "\"\n  format \"raw\"\n  hint { show on description \"" + device.description +
                "\" }\n}\n";
    if (!playbackRaw.empty())
        text += "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + playbackRaw +
                "\"\n  format \"raw\"\n  hint { show on description \"Played file\" }\n}\n";
    return text;
}

AlsaCaptureConfig::AlsaCaptureConfig(const std::string& folder, const std::vector<AlsaCaptureDevice>& devices,
                                     const std::string& playbackRaw)
{
    const std::string text = AlsaCaptureConfiguration(devices, playbackRaw);
    const std::string path = folder + "/alsa-capture.conf";
    if (FILE* file = fopen(path.c_str(), "wb"); file != nullptr)
    {
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
    const char* saved = getenv("ALSA_CONFIG_PATH");
    // Remembered apart from the value, so that a variable that was unset is unset again and not
    // left empty.
    m_HadSaved = saved != nullptr;
    m_Saved = saved != nullptr ? saved : "";
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    snd_config_update_free_global();
}

AlsaCaptureConfig::~AlsaCaptureConfig()
{
    if (m_HadSaved)
        setenv("ALSA_CONFIG_PATH", m_Saved.c_str(), 1);
    else
        unsetenv("ALSA_CONFIG_PATH");
    snd_config_update_free_global();
}

bool WriteRaw16(const std::string& path, const std::vector<int16_t>& samples)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = true;
    for (const int16_t sample : samples)
    {
        // Low byte first on any host: -2 is 0xFFFE and is stored as FE FF.
        const uint8_t bytes[2] = {uint8_t(uint16_t(sample) & 0xff), uint8_t(uint16_t(sample) >> 8)};
        written = written && fwrite(bytes, 1, 2, file) == 2;
    }
    return fclose(file) == 0 && written;
}
