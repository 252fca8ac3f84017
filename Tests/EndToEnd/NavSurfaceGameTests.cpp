// The navigation surface game without a window: a script reads the baked surface as triangles and
// casts a ray at the wall between the two rooms. What it logs is the baked mesh's own triangulation
// and the ray's closed-form stop on the wall's face.
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameNavSurfaceWriter.h"

namespace
{
class NavSurfaceGame : public SampleGameHeadless
{
protected:
    static std::string LineStartingWith(const std::string& log, const std::string& start)
    {
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(start, 0) == 0)
                return line;
        return std::string();
    }
};

TEST_F(NavSurfaceGame, AScriptsTrianglesAreTheBakedMeshsAndItsRayStopsOnTheWall)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavSurfaceGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "5"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    // The same floor loaded here: its triangles, and their area summed as the script sums it.
    NavMeshManager manager;
    const NavMeshGridTile grid = NavSurfaceGameGrid();
    const dtNavMeshParams params = {float(std::max(grid.cellsX, grid.cellsZ)) * grid.cellSize, 2.0f, 0.5f, 0.4f, 0.1f};
    ASSERT_TRUE(manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(grid)}));
    NavMeshManager::Triangulation baked;
    manager.Triangulate(baked);
    ASSERT_FALSE(baked.indices.empty());
    double area = 0;
    for (size_t t = 0; t + 2 < baked.indices.size(); t += 3)
    {
        const Vector3f a = baked.vertices[baked.indices[t]], b = baked.vertices[baked.indices[t + 1]],
                       c = baked.vertices[baked.indices[t + 2]];
        area += 0.5 * double(Magnitude(Cross(b - a, c - a)));
    }
    // Every walkable cell is a unit square: the wall's column has only its door.
    int walkable = 0;
    for (int i = 0; i < grid.cellsX; ++i)
        for (int j = 0; j < grid.cellsZ; ++j)
            walkable += grid.walkable(i, j) ? 1 : 0;
    EXPECT_NEAR(double(walkable), area, 1e-3);

    int triangles = -1, vertices = -1, areas = -1;
    float said = -1;
    const std::string surface = LineStartingWith(log, "Surface ");
    ASSERT_EQ(4, sscanf(surface.c_str(), "Surface %d triangles %d vertices %d areas area %f", &triangles, &vertices,
                        &areas, &said))
        << log;
    EXPECT_EQ(int(baked.indices.size() / 3), triangles);
    EXPECT_EQ(int(baked.vertices.size()), vertices);
    EXPECT_EQ(int(baked.areas.size()), areas);
    EXPECT_NEAR(area, said, 2e-3);
    const std::string again = LineStartingWith(log, "Surface again ");
    ASSERT_EQ(2, sscanf(again.c_str(), "Surface again %d triangles area %f", &triangles, &said)) << log;
    EXPECT_EQ(int(baked.indices.size() / 3), triangles);
    EXPECT_NEAR(area, said, 2e-3);

    // From x = 5 along +x at z = 2.5, below the door: the wall's cells start at x = 10.
    const std::string ray = LineStartingWith(log, "Ray blocked ");
    char blocked[8] = {0};
    float x = 0, y = 0, z = 0, nx = 0, ny = 0, nz = 0, distance = 0;
    ASSERT_EQ(8, sscanf(ray.c_str(), "Ray blocked %7s at %f %f %f normal %f %f %f distance %f", blocked, &x, &y, &z,
                        &nx, &ny, &nz, &distance))
        << log;
    EXPECT_STREQ("True", blocked);
    EXPECT_NEAR(10.0f, x, 1e-3f);
    EXPECT_NEAR(2.5f, z, 1e-3f);
    EXPECT_NEAR(-1.0f, nx, 1e-4f);
    EXPECT_NEAR(0.0f, nz, 1e-4f);
    EXPECT_NEAR(5.0f, distance, 1e-3f);
    EXPECT_NE(std::string::npos, log.find("Prediction time 1.25\n")) << log;
    // A negative or NaN time from a script is no time ahead at all.
    EXPECT_NE(std::string::npos, log.find("Prediction time negative 0.00 NaN 0.00\n")) << log;
}
} // namespace
