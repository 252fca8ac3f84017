// The particle lights game drawn by the windowed player at frames of 0.02 s: four undrawn particles
// over a dark floor, made red and grown by their colour and size over lifetime, each carrying a copy
// of a white point light in its present colour and with its range scaled by its present size; the
// frame read back shows a red pool of light on the floor under each lit particle, reaching as far as
// that particle's size makes its light reach, and nothing else but the dim ambient, and no pool at
// all with the lights module off; under a wind zone's push the pools are where the wind took their
// particles.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/Support/SampleGameParticleLightsWriter.h"

namespace ParticleLightsWindowed
{
// 6.5 s in: the particles, 4 units apart, are at x 6, 2, -2 and -6, the first emitted furthest
// right; each moves about 0.7 pixels a frame.
constexpr int kFrame = 325;
// A wind that blows the oldest particle about 3 units down the frame by then.
constexpr float kWind = 0.15F;
// A pool's pixel is red by this much over green and blue; the ambient floor is grey.
constexpr int kRedMargin = 40;

struct Pool
{
    int pixels = 0;
    double x = 0.0, y = 0.0;
    int peakRed = 0, peakGreen = 0, peakBlue = 0;
};

bool IsRed(const uint8_t* p)
{
    return int(p[0]) > std::max(int(p[1]), int(p[2])) + kRedMargin;
}

// The frame's red areas (4-connected), each with its centroid and its reddest pixel, the rightmost
// first.
std::vector<Pool> RedPools(const GoldenImage& frame)
{
    std::vector<uint8_t> seen(size_t(frame.width) * size_t(frame.height), 0);
    std::vector<Pool> pools;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < frame.height; ++y0)
        for (int x0 = 0; x0 < frame.width; ++x0)
        {
            if (seen[size_t(y0) * frame.width + x0] || !IsRed(frame.At(x0, y0)))
                continue;
            Pool pool;
            seen[size_t(y0) * frame.width + x0] = 1;
            stack.assign(1, {x0, y0});
            while (!stack.empty())
            {
                const auto [x, y] = stack.back();
                stack.pop_back();
                const uint8_t* p = frame.At(x, y);
                ++pool.pixels;
                pool.x += x + 0.5;
                pool.y += y + 0.5;
                if (p[0] > pool.peakRed)
                    pool.peakRed = p[0], pool.peakGreen = p[1], pool.peakBlue = p[2];
                const std::pair<int, int> next[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& [nx, ny] : next)
                {
                    if (nx < 0 || ny < 0 || nx >= frame.width || ny >= frame.height)
                        continue;
                    uint8_t& mark = seen[size_t(ny) * frame.width + nx];
                    if (!mark && IsRed(frame.At(nx, ny)))
                    {
                        mark = 1;
                        stack.push_back({nx, ny});
                    }
                }
            }
            pool.x /= pool.pixels;
            pool.y /= pool.pixels;
            pools.push_back(pool);
        }
    std::sort(pools.begin(), pools.end(), [](const Pool& a, const Pool& b) { return a.x > b.x; });
    return pools;
}

// The pixel showing a world point, through the camera the game was written with.
GoldenPixel ScreenOf(const Vector3f& world)
{
    const Vector3f view =
        RotateVectorByQuat(Conjugate(kParticleLightPoolsCameraRotation), world - kParticleLightPoolsCameraPosition);
    return GoldenPixelOf(Vector3f(0.0F, 0.0F, 0.0F), kParticleLightPoolsFieldOfView, view);
}

// The floor point under particle k at the frame, under a wind of that strength.
Vector3f FloorUnder(int k, float wind)
{
    Vector3f at = ParticleLightPoolsGameParticle(k, float(kFrame) * 0.02F, wind);
    at.y = 0.0F;
    return at;
}

// How far over the floor the light of particle k reaches at the frame: its range is the template's
// times the particle's present size, and it hangs at the emitter's height.
double LightRange(int k)
{
    return double(kParticleLightPoolsRange) * double(ParticleLightPoolsGameSize(k, float(kFrame) * 0.02F));
}

double FloorReach(int k)
{
    const double h = kParticleLightPoolsEmitter.y;
    return std::sqrt(LightRange(k) * LightRange(k) - h * h);
}

// The red that particle k's light adds to the white floor rho units from the point under it: the
// light's falloff 1 - (d / range)^2 times its incidence, height / d, d the distance to the light.
double PoolRed(int k, double rho)
{
    const double h = kParticleLightPoolsEmitter.y;
    const double d2 = rho * rho + h * h;
    return 255.0 * std::max(0.0, 1.0 - d2 / (LightRange(k) * LightRange(k))) * h / std::sqrt(d2);
}

class ParticleLightsGameWindowed : public WindowedParticleGame
{
};

// The lights go to the first particles in their order (the oldest, furthest right), at most
// maxLights of them; the particles left unlit leave the floor under them dark. Under a wind the
// pools follow their particles downwind.
TEST_F(ParticleLightsGameWindowed, EachLitParticleLeavesARedPoolOnTheFloorUnderIt)
{
    const struct
    {
        const char* name;
        ParticleLightPoolsGameOptions options;
        int pools;
    } runs[] = {{"ParticleLights", {true, 4}, 4},
                {"ParticleLightsTwo", {true, 2}, 2},
                {"ParticleLightsOff", {false, 4}, 0},
                {"ParticleLightsWind", {true, 4, kWind}, 4}};
    // The floor's ambient grey, the same in every run.
    int ambient = -1;
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        const ProgramResult result = RunWrittenGame(run.name, kFrame + 1, std::to_string(kFrame),
                                                    [&](const std::string& folder, std::string* error) {
                                                        return WriteParticleLightPoolsGame(folder, run.options, error);
                                                    });
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        if (HasFailure())
            return;
        const GoldenImage frame = Captured(run.name, kFrame);
        ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
        ASSERT_EQ(kGoldenHeight, frame.height);

        // A corner, far from every particle, shows the floor in the ambient alone: a dim grey,
        // not the black background.
        const uint8_t* corner = frame.At(2, 2);
        EXPECT_GE(int(corner[0]), 5);
        EXPECT_LE(int(corner[0]), 40);
        EXPECT_EQ(corner[0], corner[1]);
        EXPECT_EQ(corner[0], corner[2]);
        if (ambient < 0)
            ambient = corner[0];
        EXPECT_EQ(ambient, int(corner[0])) << "the ambient changed between runs";

        const std::vector<Pool> pools = RedPools(frame);
        ASSERT_EQ(size_t(run.pools), pools.size());
        // A pool's centroid is the floor point under its particle; its reddest pixel is red alone
        // (the light's white replaced by the particle's colour).
        std::vector<GoldenPixel> centres;
        for (int k = 0; k < run.pools; ++k)
        {
            SCOPED_TRACE(k);
            const GoldenPixel centre = ScreenOf(FloorUnder(k, run.options.wind));
            centres.push_back(centre);
            const Pool& pool = pools[size_t(k)];
            EXPECT_GT(pool.pixels, 200);
            EXPECT_NEAR(centre.x, pool.x, 1.0);
            EXPECT_NEAR(centre.y, pool.y, 1.0);
            EXPECT_GT(pool.peakRed, 150);
            EXPECT_LE(pool.peakGreen, ambient + 4);
            EXPECT_LE(pool.peakBlue, ambient + 4);
        }

        // Down the frame from each pool's centre the floor's red is the particle's light alone, its
        // range the template's times the particle's present size: the falloff's closed form at
        // each pixel (within the red that the pixel's own width spans), to the reach and past it.
        const double perUnit = ScreenOf(Vector3f(1.0F, 0.0F, 0.0F)).x - ScreenOf(Vector3f(0.0F, 0.0F, 0.0F)).x;
        for (int k = 0; k < run.pools; ++k)
        {
            SCOPED_TRACE(k);
            const GoldenPixel c = centres[size_t(k)];
            const int x = int(c.x);
            const int last = int(c.y + FloorReach(k) * perUnit) + 3;
            ASSERT_LT(last, frame.height);
            int wrong = 0;
            std::string seen;
            for (int y = int(c.y); y <= last; ++y)
            {
                const double rho = std::hypot(x + 0.5 - c.x, y + 0.5 - c.y) / perUnit;
                const double slack = 0.75 / perUnit;
                const double a = PoolRed(k, rho + slack), b = PoolRed(k, std::max(0.0, rho - slack));
                const int red = int(frame.At(x, y)[0]) - ambient;
                seen += " " + std::to_string(red);
                if (red < std::min(a, b) - 3.0 || red > std::max(a, b) + 3.0)
                    ++wrong;
            }
            EXPECT_EQ(0, wrong) << "the red over the ambient down from the centre:" << seen;
        }

        // Out of every lit particle's reach the floor is the ambient grey.
        int lit = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
            {
                bool nearLight = false;
                for (int k = 0; k < run.pools; ++k)
                {
                    const GoldenPixel& c = centres[size_t(k)];
                    nearLight = nearLight || std::hypot(x + 0.5 - c.x, y + 0.5 - c.y) < FloorReach(k) * perUnit + 1.5;
                }
                const uint8_t* p = frame.At(x, y);
                if (!nearLight && (std::abs(int(p[0]) - ambient) > 2 || std::abs(int(p[1]) - ambient) > 2 ||
                                   std::abs(int(p[2]) - ambient) > 2))
                    ++lit;
            }
        EXPECT_EQ(0, lit) << "pixels other than the ambient floor outside the lights' reach";
    }
}
} // namespace ParticleLightsWindowed
