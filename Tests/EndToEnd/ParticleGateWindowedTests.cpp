// The particle gate game drawn by the windowed player at frames of 0.02 s: a burst of sparks falls
// at 2 units a second from y 2, showing the sheet's tiles in turn over its 2 s life with a white
// trail above it, and dies entering the gate at y -1 half way through its life; there its deaths
// leave the embers' magenta burst. The frames are checked at the pixels the motion puts them on
// (no stored images); the scripts' tally of the trigger messages is read from the log.
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/Support/SampleGameParticleGateWriter.h"

namespace ParticleGateWindowed
{
// The frames looked at, and the one whose update the scripts log their tally in.
constexpr int kFrames[] = {10, 35, 60, 90};
constexpr int kTallyFrame = 100;

// The spark burst's height at a time of its life (the frame's time: frame n at n x 0.02 s).
float SparkY(int frame)
{
    return kParticleGateSourceY - kParticleGateSpeed * 0.02F * float(frame);
}

GoldenPixel GateScreenOf(float x, float y)
{
    return GoldenPixelOf(Vector3f(0.0F, 0.0F, kParticleGateCameraZ), kParticleGateFieldOfView, Vector3f(x, y, 0.0F));
}

const uint8_t* PixelAt(const GoldenImage& frame, float x, float y)
{
    const GoldenPixel p = GateScreenOf(x, y);
    return frame.At(int(p.x), int(p.y));
}

bool Near(const uint8_t* p, const ColorRGBA32& c, int margin = 48)
{
    return std::abs(int(p[0]) - int(c.r)) <= margin && std::abs(int(p[1]) - int(c.g)) <= margin &&
           std::abs(int(p[2]) - int(c.b)) <= margin;
}

std::string Describe(const uint8_t* p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

// The frame's pixels near a colour, with their centroid.
struct Area
{
    int pixels = 0;
    double x = 0.0, y = 0.0;
};
Area AreaOf(const GoldenImage& frame, const ColorRGBA32& colour)
{
    Area area;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (Near(frame.At(x, y), colour))
            {
                ++area.pixels;
                area.x += x + 0.5;
                area.y += y + 0.5;
            }
    if (area.pixels > 0)
    {
        area.x /= area.pixels;
        area.y /= area.pixels;
    }
    return area;
}

class ParticleGateGameWindowed : public WindowedParticleGame
{
};

TEST_F(ParticleGateGameWindowed, SparksTrailChangeTileOverLifeAndDieAtTheGateWhereTheirEmbersBurst)
{
    std::string capture;
    for (int frame : kFrames)
        capture += (capture.empty() ? "" : ",") + std::to_string(frame);
    const ProgramResult result = RunWrittenGame("ParticleGate", kTallyFrame + 1, capture, WriteParticleGateGame);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    if (HasFailure())
        return;

    // While the sparks fall (frames 10, 35 and 60: 10 %, 35 % and 60 % of their life) the burst
    // shows tile 0, 1 and then 2, and no ember is drawn anywhere yet.
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(testing::Message() << "frame " << kFrames[k]);
        const GoldenImage frame = Captured("ParticleGate", kFrames[k]);
        ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
        ASSERT_EQ(kGoldenHeight, frame.height);
        // The trail runs down to the burst's middle: the tile is read below it.
        const float y = SparkY(kFrames[k]);
        const uint8_t* middle = PixelAt(frame, 0.0F, y - 0.25F * kParticleGateSparkSize);
        EXPECT_TRUE(Near(middle, ParticleGateTileColour(k))) << Describe(middle) << " at y " << y;
        for (int other = 0; other < 4; ++other)
        {
            if (other != k)
            {
                EXPECT_EQ(0, AreaOf(frame, ParticleGateTileColour(other)).pixels) << "tile " << other;
            }
        }
        EXPECT_EQ(0, AreaOf(frame, ParticleGateEmberColour()).pixels);
        // Below the burst nothing is drawn.
        const uint8_t* below = PixelAt(frame, 0.0F, y - 3.0F * kParticleGateSparkSize);
        EXPECT_TRUE(Near(below, ColorRGBA32(0, 0, 0, 255), 8)) << Describe(below);
    }

    // Frame 35 (0.7 s): the trail's points live 0.6 s, so it runs from the burst up to y 1.8 (where
    // the sparks were 0.6 s ago) and is white half way; above its old end it is gone.
    {
        const GoldenImage frame = Captured("ParticleGate", 35);
        const float y = SparkY(35);
        const float end = y + kParticleGateSpeed * kParticleGateTrailShare * kParticleGateLifetime;
        const uint8_t* along = PixelAt(frame, 0.0F, 0.5F * (y + end));
        EXPECT_TRUE(Near(along, ColorRGBA32(255, 255, 255, 255))) << Describe(along);
        const GoldenPixel middle = GateScreenOf(0.0F, end);
        int top = 0;
        while (top < frame.height && !Near(frame.At(int(middle.x), top), ColorRGBA32(255, 255, 255, 255)))
            ++top;
        // A point is kept each 0.05 units and expires between two steps: its end lies within a pixel.
        EXPECT_NEAR(middle.y, double(top), 1.5) << "the trail's old end";
        // The trail is no wider than the particles.
        const uint8_t* aside = PixelAt(frame, kParticleGateSparkSize, 0.5F * (y + end));
        EXPECT_TRUE(Near(aside, ColorRGBA32(0, 0, 0, 255), 8)) << Describe(aside);
    }

    // Frame 90 (1.8 s): the sparks died entering the gate at 1.5 s (y -1), with their trails; the
    // embers stand where they died.
    {
        const GoldenImage frame = Captured("ParticleGate", 90);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(0, AreaOf(frame, ParticleGateTileColour(k)).pixels) << "tile " << k;
        EXPECT_EQ(0, AreaOf(frame, ColorRGBA32(255, 255, 255, 255)).pixels) << "a trail is left";
        const Area embers = AreaOf(frame, ParticleGateEmberColour());
        const GoldenPixel at = GateScreenOf(0.0F, kParticleGateTop);
        const double size = GateScreenOf(kParticleGateEmberSize, 0.0F).x - GateScreenOf(0.0F, 0.0F).x;
        EXPECT_GT(embers.pixels, int(0.5 * size * size));
        EXPECT_LT(embers.pixels, int(1.5 * size * size));
        EXPECT_NEAR(at.x, embers.x, 1.0);
        // A step of 0.02 s takes the sparks 0.04 units (a pixel) into the gate before they die.
        EXPECT_NEAR(at.y, embers.y, 2.0);
    }

    // The sparks' script heard one message listing all four entering; the embers' system has no
    // trigger, and holds three embers for each spark.
    const std::string& log = result.output;
    const std::regex line("Tally (\\w+) reports (\\d+) entered (\\d+) count (\\d+)\n");
    int seen = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++seen)
    {
        const std::string name = (*it)[1];
        SCOPED_TRACE(name);
        const bool sparks = name == "Sparks";
        ASSERT_TRUE(sparks || name == "Embers") << it->str();
        EXPECT_EQ(sparks ? 1 : 0, std::stoi((*it)[2]));
        EXPECT_EQ(sparks ? kParticleGateSparks : 0, std::stoi((*it)[3]));
        EXPECT_EQ(sparks ? 0 : kParticleGateSparks * kParticleGateChildBurst, std::stoi((*it)[4]));
    }
    EXPECT_EQ(2, seen) << log;
}
} // namespace ParticleGateWindowed
