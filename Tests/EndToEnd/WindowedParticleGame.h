#pragma once
// The windowed player's runs of a written game under a private X server, for the tests that read
// one captured frame of it (and what its scripts said) rather than compare a golden image: the
// game is written into name_Data, run at frames of 0.02 s and its frames captured into name-frames.
#include <optional>
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"

namespace
{
class WindowedParticleGame : public ShadowedLightGame
{
protected:
    // Frame frame of the run of name, read back; a failure of the test when it is missing.
    GoldenImage Captured(const std::string& name, int frame) { return ReadFrame(FramesOf(name), frame); }

    // The number the player or a script wrote right after phrase, on stdout or stderr; none when
    // the phrase was never written.
    static std::optional<int> NumberAfter(const ProgramResult& result, const std::string& phrase)
    {
        const std::string said = result.output + result.errors;
        const size_t at = said.find(phrase);
        if (at == std::string::npos)
            return std::nullopt;
        return std::atoi(said.c_str() + at + phrase.size());
    }
};
} // namespace
