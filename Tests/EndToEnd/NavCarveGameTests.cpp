// A crate that carves the navigation mesh, moved by a script into a doorway of a bumpy sloping floor
// and out again: one agent's path leads round through the other door while it stands there, one
// that may not use that door waits before the hole and goes through once it has gone, both on the
// ground's detail triangles all the way, as are points the script samples on the cut cells round
// the hole; and the walkable area and path the game's script reads agree with the same tiles cut in
// process.
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavMeshTileCarving.h"
#include "Runtime/Navigation/NavMeshTileData.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameNavCarveWriter.h"

namespace
{
struct CarveGameFrame
{
    float x, y, z;
};

// Each agent's positions by frame.
std::map<std::string, std::map<int, CarveGameFrame>> CarveGameFrames(const std::string& log)
{
    const std::regex line("(Rounder|Waiter) frame ([0-9]+) at ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\n");
    std::map<std::string, std::map<int, CarveGameFrame>> frames;
    for (std::sregex_iterator it(log.begin(), log.end(), line), done; it != done; ++it)
        frames[(*it)[1].str()][std::stoi((*it)[2].str())] = {std::stof((*it)[3].str()), std::stof((*it)[4].str()),
                                                             std::stof((*it)[5].str())};
    return frames;
}

NavMeshCarveData CrateAt(const Vector3f& centre)
{
    const float h = kNavCarveGameCrateHalfSize;
    NavMeshCarveData data = {};
    data.shape = kObstacleShapeBox;
    data.position = centre;
    data.extents = Vector3f(h, h, h);
    data.xAxis = Vector3f(1.0F, 0.0F, 0.0F);
    data.yAxis = Vector3f(0.0F, 1.0F, 0.0F);
    data.zAxis = Vector3f(0.0F, 0.0F, 1.0F);
    data.boundsMin = centre - data.extents;
    data.boundsMax = centre + data.extents;
    return data;
}

// The game's tiles with the crate cut out where it touches them.
std::vector<std::vector<uint8_t>> CarvedGameTiles(const Vector3f& crate)
{
    const NavMeshParams params = GridTileParams(float(kNavCarveGameTileCells));
    const NavMeshCarveData data = CrateAt(crate);
    std::vector<std::vector<uint8_t>> blocks;
    for (const NavMeshGridTile& tile : NavCarveGameTiles())
    {
        const std::vector<uint8_t> source = WriteNavMeshGridTile(tile);
        uint8_t* carved = nullptr;
        int size = 0;
        const int status = CarveNavMeshTile(&carved, &size, source.data(), int(source.size()), 1, &data,
                                            params.walkableHeight, params.walkableRadius, params.tileSize);
        EXPECT_NE(kCarveTileBadSource, status);
        if (status == kCarveTileUnchanged)
            blocks.push_back(source);
        else if (carved != nullptr)
            blocks.emplace_back(carved, carved + size);
        dtFree(carved);
    }
    return blocks;
}

// The polygons' area over the slope, each a fan from its first corner.
double SurfaceArea(const std::vector<std::vector<uint8_t>>& blocks)
{
    double area = 0.0;
    for (const std::vector<uint8_t>& block : blocks)
    {
        dtTileHeader header;
        memcpy(&header, block.data(), sizeof(header));
        const float* verts = reinterpret_cast<const float*>(block.data() + sizeof(header));
        const uint8_t* polys = block.data() + sizeof(header) + sizeof(float) * 3 * size_t(header.vertCount);
        for (int p = 0; p < header.polygonCount; ++p)
        {
            dtPoly poly;
            memcpy(&poly, polys + sizeof(dtPoly) * size_t(p), sizeof(poly));
            const Vector3f a(verts + 3 * poly.verts[0]);
            for (int v = 2; v < poly.vertCount; ++v)
                area += 0.5 * double(Magnitude(Cross(Vector3f(verts + 3 * poly.verts[v - 1]) - a,
                                                     Vector3f(verts + 3 * poly.verts[v]) - a)));
        }
    }
    return area;
}

// The same seen from above.
double ProjectedArea(const std::vector<std::vector<uint8_t>>& blocks)
{
    double area = 0.0;
    for (const std::vector<uint8_t>& block : blocks)
    {
        dtTileHeader header;
        memcpy(&header, block.data(), sizeof(header));
        const float* verts = reinterpret_cast<const float*>(block.data() + sizeof(header));
        const uint8_t* polys = block.data() + sizeof(header) + sizeof(float) * 3 * size_t(header.vertCount);
        for (int p = 0; p < header.polygonCount; ++p)
        {
            dtPoly poly;
            memcpy(&poly, polys + sizeof(dtPoly) * size_t(p), sizeof(poly));
            for (int v = 0; v < poly.vertCount; ++v)
            {
                const float* a = verts + 3 * poly.verts[v];
                const float* b = verts + 3 * poly.verts[(v + 1) % poly.vertCount];
                area -= 0.5 * (double(a[0]) * b[2] - double(b[0]) * a[2]);
            }
        }
    }
    return area;
}

struct InProcessView
{
    double area;
    double projectedArea;
    std::string path; // as the script logs it: status and the last corner's x and z
};

// What the script's questions give on the game's tiles cut with the crate there, asked of a mesh
// made in this process.
InProcessView AskInProcess(const Vector3f& crate)
{
    const std::vector<std::vector<uint8_t>> blocks = CarvedGameTiles(crate);
    InProcessView view = {SurfaceArea(blocks), ProjectedArea(blocks), ""};
    NavMeshManager manager;
    const NavMeshParams p = GridTileParams(float(kNavCarveGameTileCells));
    const dtNavMeshParams params = {p.tileSize, p.walkableHeight, p.walkableRadius, p.walkableClimb, p.cellSize};
    if (!manager.InitializeNavMeshSystems(params, blocks))
        return view;
    dtQueryFilter filter;
    filter.includeFlags = ~(1u << kNavCarveGameDoorBArea);
    NavMeshPath path;
    // From and to where the script asks, on the plane under the bumps.
    const Vector3f from(7.5F, NavCarveGamePlane(7.5F, 3.5F), 3.5F);
    const Vector3f to(kNavCarveGameTargetX, NavCarveGamePlane(kNavCarveGameTargetX, 3.5F), 3.5F);
    if (manager.CalculatePolygonPath(&path, from, to, filter) <= 0)
        return view;
    std::vector<Vector3f> corners(path.polygons.size() + 2);
    corners.resize(size_t(manager.CalculatePathCorners(corners.data(), int(corners.size()), path)));
    if (corners.empty())
        return view;
    const char* status = path.status == NavMeshPath::kPathComplete  ? "PathComplete"
                         : path.status == NavMeshPath::kPathPartial ? "PathPartial"
                                                                    : "PathInvalid";
    char text[96];
    snprintf(text, sizeof(text), "%s to %.4f %.4f", status, double(corners.back().x), double(corners.back().z));
    view.path = text;
    return view;
}

class NavCarveGame : public SampleGameHeadless
{
};

TEST_F(NavCarveGame, AgentsRouteRoundOrWaitWhileTheCrateStandsInTheDoorAndPassAfter)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavCarveGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "400"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    EXPECT_EQ(1u, Count(log, "Rounder accepted True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Waiter accepted True\n")) << log;

    // The script's view of the mesh before, while and after the crate stands in door A, against the
    // same tiles cut here. The crate grown by the agents' radius (0.5) cuts 2 x 2 aside and
    // 3 in the door, where the wall's cells take the rest.
    const struct
    {
        int frame;
        Vector3f crate;
        double cut;
        const char* status;
    } views[] = {
        {10, NavCarveGameCrateAside(), 4.0, "PathComplete"},
        {40, NavCarveGameCrateInDoor(), 3.0, "PathPartial"},
        {120, NavCarveGameCrateAside(), 4.0, "PathComplete"},
    };
    std::vector<std::vector<uint8_t>> baked;
    for (const NavMeshGridTile& tile : NavCarveGameTiles())
        baked.push_back(WriteNavMeshGridTile(tile));
    const double bakedArea = ProjectedArea(baked);
    const std::regex viewLine("Crate frame ([0-9]+) area ([0-9.]+) path (.*)\n");
    std::map<int, std::pair<double, std::string>> logged;
    for (std::sregex_iterator it(log.begin(), log.end(), viewLine), done; it != done; ++it)
        logged[std::stoi((*it)[1].str())] = {std::stod((*it)[2].str()), (*it)[3].str()};
    for (const auto& v : views)
    {
        SCOPED_TRACE(v.frame);
        ASSERT_EQ(1u, logged.count(v.frame)) << log;
        const InProcessView expected = AskInProcess(v.crate);
        EXPECT_NEAR(expected.area, logged[v.frame].first, 1e-3) << log;
        EXPECT_NEAR(v.cut, bakedArea - expected.projectedArea, 1e-3);
        EXPECT_EQ(expected.path, logged[v.frame].second);
        EXPECT_EQ(0u, logged[v.frame].second.find(v.status)) << logged[v.frame].second;
    }

    // Points sampled on the cut cells round the hole lie on the ground's detail triangles.
    const std::regex groundLine("Crate ground round the hole((?: [-0-9.]+)*)\n");
    std::smatch ground;
    ASSERT_TRUE(std::regex_search(log, ground, groundLine)) << log;
    std::vector<float> sampled;
    std::istringstream numbers(ground[1].str());
    for (float v; numbers >> v;)
        sampled.push_back(v);
    EXPECT_EQ(90u, sampled.size()) << ground[0].str();
    for (size_t i = 0; i + 2 < sampled.size(); i += 3)
        EXPECT_NEAR(NavCarveGameGround(sampled[i], sampled[i + 2]), sampled[i + 1], 0.01F)
            << sampled[i] << " " << sampled[i + 2];

    const auto frames = CarveGameFrames(log);
    ASSERT_EQ(2u, frames.size()) << log;
    const float wallMiddle = float(kNavCarveGameWallX) + 0.5F;
    std::map<std::string, int> crossedAt;
    std::map<std::string, float> crossedZ;
    for (const auto& [name, byFrame] : frames)
    {
        SCOPED_TRACE(name);
        ASSERT_GT(byFrame.size(), 300u) << log;
        float lastX = byFrame.begin()->second.x;
        for (const auto& [frame, f] : byFrame)
        {
            // On the ground's detail triangles wherever it walks, carved polygons included.
            EXPECT_NEAR(NavCarveGameGround(f.x, f.z), f.y, 0.02F) << frame << " " << f.x << " " << f.z;
            if (lastX < wallMiddle && f.x >= wallMiddle)
            {
                crossedAt[name] = frame;
                crossedZ[name] = f.z;
            }
            lastX = f.x;
        }
        const CarveGameFrame& last = byFrame.rbegin()->second;
        EXPECT_NEAR(kNavCarveGameTargetX, last.x, 0.1F) << log;
    }
    ASSERT_EQ(1u, crossedAt.count("Rounder")) << log;
    ASSERT_EQ(1u, crossedAt.count("Waiter")) << log;
    // While the crate stands in door A the rounder's path leads through door B, and the waiter's,
    // without door B, ends before the hole.
    const std::regex pathLine("(Rounder|Waiter) path at frame 60 (Path[A-Za-z]+)((?: [-0-9.]+ [-0-9.]+)*)\n");
    std::map<std::string, std::pair<std::string, std::vector<float>>> paths;
    for (std::sregex_iterator it(log.begin(), log.end(), pathLine), done; it != done; ++it)
    {
        std::vector<float> xz;
        std::istringstream numbers((*it)[3].str());
        for (float v; numbers >> v;)
            xz.push_back(v);
        paths[(*it)[1].str()] = {(*it)[2].str(), xz};
    }
    ASSERT_EQ(2u, paths.size()) << log;
    EXPECT_EQ("PathComplete", paths["Rounder"].first);
    bool throughDoorB = false;
    const std::vector<float>& rounderCorners = paths["Rounder"].second;
    for (size_t i = 0; i + 1 < rounderCorners.size(); i += 2)
    {
        const float x = rounderCorners[i], z = rounderCorners[i + 1];
        throughDoorB |= std::fabs(x - wallMiddle) < 1.0F && z >= float(kNavCarveGameDoorBZ) - 0.01F &&
                        z <= float(kNavCarveGameDoorBZ + 1) + 0.01F;
        EXPECT_FALSE(std::fabs(x - wallMiddle) < 1.0F && z < float(kNavCarveGameDoorAZ + 2)) << x << " " << z;
    }
    EXPECT_TRUE(throughDoorB) << log;
    EXPECT_EQ("PathPartial", paths["Waiter"].first);
    ASSERT_GE(paths["Waiter"].second.size(), 2u);
    EXPECT_NEAR(float(kNavCarveGameWallX), paths["Waiter"].second[paths["Waiter"].second.size() - 2], 0.01F);
    const auto& rounder = frames.at("Rounder");
    ASSERT_EQ(1u, rounder.count(40));
    EXPECT_GT(rounder.at(40).z, 1.6F) << "turned towards door B";
    // The waiter, kept from door B, stood before the hole while the crate stood in door A and went
    // through door A after it had gone.
    const auto& waiter = frames.at("Waiter");
    EXPECT_GT(crossedAt["Waiter"], 80);
    EXPECT_GT(crossedZ["Waiter"], float(kNavCarveGameDoorAZ));
    EXPECT_LT(crossedZ["Waiter"], float(kNavCarveGameDoorAZ + 1));
    for (const auto& [frame, f] : waiter)
        if (frame < 80)
        {
            EXPECT_LE(f.x, float(kNavCarveGameWallX) + 0.01F) << frame;
        }
    ASSERT_EQ(1u, waiter.count(40));
    ASSERT_EQ(1u, waiter.count(79));
    ASSERT_EQ(1u, waiter.count(120));
    EXPECT_NEAR(waiter.at(79).x, float(kNavCarveGameWallX), 0.05F) << "waits at the hole";
    EXPECT_GT(waiter.at(120).x, wallMiddle);
}
} // namespace
