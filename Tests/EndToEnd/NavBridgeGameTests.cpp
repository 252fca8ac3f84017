// An agent crosses a bridge over a ravine, up a ramp, over a flat deck and down a ramp, standing
// where the height mesh says (never on the coarser polygons, nor on the ravine's floor under the
// deck); every few frames its script asks for the nearest edge of the walkable surface, and gets
// the outline's nearest edge: on the deck, the deck's own side.
#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <vector>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameNavBridgeWriter.h"

namespace
{
struct NavBridgeEdge
{
    bool found = false;
    float distance = 0, nx = 0, ny = 0, nz = 0, x = 0, y = 0, z = 0;
};

struct NavBridgeSample
{
    float x = 0, y = 0, z = 0;
    NavBridgeEdge edge, own;
    int lines = 0;
};

std::map<int, NavBridgeSample> NavBridgeSamples(const std::string& log)
{
    const std::string number = "(-?[0-9.]+)";
    const std::regex at("Crosser frame ([0-9]+) at " + number + " " + number + " " + number + "\n");
    const std::regex edge("Crosser (own )?edge ([0-9]+) found (True|False) distance " + number + " normal " + number +
                          " " + number + " " + number + " at " + number + " " + number + " " + number + "\n");
    std::map<int, NavBridgeSample> samples;
    for (std::sregex_iterator it(log.begin(), log.end(), at), done; it != done; ++it)
    {
        NavBridgeSample& s = samples[std::stoi((*it)[1].str())];
        s.x = std::stof((*it)[2].str());
        s.y = std::stof((*it)[3].str());
        s.z = std::stof((*it)[4].str());
        ++s.lines;
    }
    for (std::sregex_iterator it(log.begin(), log.end(), edge), done; it != done; ++it)
    {
        NavBridgeSample& s = samples[std::stoi((*it)[2].str())];
        NavBridgeEdge& e = (*it)[1].matched ? s.own : s.edge;
        e.found = (*it)[3].str() == "True";
        float* fields[7] = {&e.distance, &e.nx, &e.ny, &e.nz, &e.x, &e.y, &e.z};
        for (int k = 0; k < 7; ++k)
            *fields[k] = std::stof((*it)[size_t(4 + k)].str());
        ++s.lines;
    }
    return samples;
}

// The highest point of the surface within the height query's tolerance (the bake's cell, 0.1) of x
// along the lane: the surface is linear between its bends, so at an end of the span or a bend in it.
float NavBridgeExpectedHeight(float x)
{
    const float t = 0.1F;
    float highest = std::max(NavBridgeGameSurface(x - t), NavBridgeGameSurface(x + t));
    for (const float bend : kNavBridgeGameBends)
        if (std::fabs(bend - x) <= t)
            highest = std::max(highest, NavBridgeGameSurface(bend));
    return highest;
}

// The nearest edge of the walkable cells' outline to (x, z), over every cell side that borders a
// cell that is not walkable (or the floor's end); its normal points into the walkable cell, and is
// left at 0 where a side of another normal is as near (a corner).
NavBridgeEdge NavBridgeNearestEdge(float x, float z)
{
    std::vector<NavBridgeEdge> sides;
    for (int i = 0; i < kNavBridgeGameCellsX; ++i)
        for (int j = 0; j < kNavBridgeGameCellsZ; ++j)
        {
            if (!NavBridgeGameWalkable(i, j))
                continue;
            const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& step : steps)
            {
                const int ni = i + step[0], nj = j + step[1];
                if (ni >= 0 && nj >= 0 && ni < kNavBridgeGameCellsX && nj < kNavBridgeGameCellsZ &&
                    NavBridgeGameWalkable(ni, nj))
                    continue;
                // The side runs along z when the neighbour is across x, else along x.
                NavBridgeEdge side;
                side.found = true;
                side.x = step[0] != 0 ? float(i + std::max(step[0], 0)) : std::clamp(x, float(i), float(i + 1));
                side.z = step[1] != 0 ? float(j + std::max(step[1], 0)) : std::clamp(z, float(j), float(j + 1));
                side.distance = std::hypot(side.x - x, side.z - z);
                side.nx = float(-step[0]);
                side.nz = float(-step[1]);
                sides.push_back(side);
            }
        }
    NavBridgeEdge best =
        *std::min_element(sides.begin(), sides.end(),
                          [](const NavBridgeEdge& a, const NavBridgeEdge& b) { return a.distance < b.distance; });
    for (const NavBridgeEdge& side : sides)
        if (side.distance < best.distance + 1e-3F && (side.nx != best.nx || side.nz != best.nz))
            best.nx = best.nz = 0.0F;
    return best;
}

class NavBridgeGame : public SampleGameHeadless
{
};

TEST_F(NavBridgeGame, AnAgentCrossesOnTheHeightMeshAndItsScriptFindsTheDecksEdge)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavBridgeGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "400"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    EXPECT_EQ(1u, Count(log, "Crosser accepted True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Crosser arrived at frame ")) << log;

    const std::map<int, NavBridgeSample> samples = NavBridgeSamples(log);
    ASSERT_GT(samples.size(), 60u) << log;
    int onRampUp = 0, onDeck = 0, onRampDown = 0;
    for (const auto& [frame, s] : samples)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame << " at " << s.x << " " << s.y << " " << s.z);
        ASSERT_EQ(3, s.lines) << "a position and two edges each sample";
        EXPECT_NEAR(kNavBridgeGameLaneZ, s.z, 0.2F);
        // The surface's height, not the polygons' (kNavBridgeGamePolygonLift over it, and straight
        // across the bends) nor the ravine's floor below the deck.
        EXPECT_NEAR(NavBridgeExpectedHeight(s.x), s.y, 2e-3F);
        onRampUp += s.x > kNavBridgeGameBends[0] && s.x < kNavBridgeGameBends[1] ? 1 : 0;
        onRampDown += s.x > kNavBridgeGameBends[2] && s.x < kNavBridgeGameBends[3] ? 1 : 0;

        const NavBridgeEdge expected = NavBridgeNearestEdge(s.x, s.z);
        for (const NavBridgeEdge* edge : {&s.edge, &s.own})
        {
            SCOPED_TRACE(edge == &s.own ? "the agent's own" : "from its position");
            ASSERT_TRUE(edge->found);
            EXPECT_NEAR(expected.distance, edge->distance, 2e-3F);
            EXPECT_EQ(0.0F, edge->ny);
            if (expected.nx == 0.0F && expected.nz == 0.0F)
                continue; // a corner: either side's normal
            EXPECT_NEAR(expected.nx, edge->nx, 1e-3F);
            EXPECT_NEAR(expected.nz, edge->nz, 1e-3F);
            EXPECT_NEAR(expected.x, edge->x, 2e-3F);
            EXPECT_NEAR(expected.z, edge->z, 2e-3F);
            if (s.x <= kNavBridgeGameBends[1] || s.x >= kNavBridgeGameBends[2])
                continue;
            // On the deck the lane is nearer its south side: the deck's edge at z = 3, facing north.
            EXPECT_NEAR(s.z - float(kNavBridgeGameLaneMinZ), edge->distance, 2e-3F);
            EXPECT_NEAR(float(kNavBridgeGameLaneMinZ), edge->z, 2e-3F);
            EXPECT_NEAR(1.0F, edge->nz, 1e-3F);
            onDeck += edge == &s.edge ? 1 : 0;
        }
    }
    // Every part of the bridge is walked and looked at a few times.
    EXPECT_GE(onRampUp, 5);
    EXPECT_GE(onDeck, 5);
    EXPECT_GE(onRampDown, 5);
    const NavBridgeSample& last = samples.rbegin()->second;
    EXPECT_NEAR(kNavBridgeGameStartX + kNavBridgeGameTravel, last.x, 0.1F);
    EXPECT_NEAR(0.0F, last.y, 2e-3F);
}
} // namespace
