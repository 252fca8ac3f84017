// The carving manager over a floor of 3 x 3 tiles: which tiles a move, a removal or newly loaded data
// rebuilds, and whether each comes back baked or cut; every other tile keeps the very tile it had.
#include <cmath>
#include <functional>
#include <string>

#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"

namespace
{
const int kNineTileCells = 10;

class NavMeshCarvingNineTilesTest : public navtest::NavMeshAgentTest
{
public:
    // The floor of 3 x 3 tiles of 10 x 10 unit cells from the origin, as the scene's data.
    void LoadNineTiles()
    {
        std::vector<std::vector<uint8_t>> blocks;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
            {
                NavMeshGridTile grid;
                grid.tileX = x;
                grid.tileY = y;
                grid.cellsX = grid.cellsZ = kNineTileCells;
                grid.originX = float(x * kNineTileCells);
                grid.originZ = float(y * kNineTileCells);
                blocks.push_back(WriteNavMeshGridTile(grid));
            }
        if (m_Data == nullptr)
        {
            m_Data = static_cast<NavMeshData*>(
                Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Data->Reset();
            m_Data->SetData(blocks, GridTileParams(float(kNineTileCells)));
        }
        ASSERT_TRUE(m_Manager->LoadNavMeshData(navtest::kScene, m_Data));
    }
    // A carving box of half size 0.5 standing on the floor, cut anew whenever it moves.
    NavMeshObstacle& Crate(float x, float z)
    {
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(x, 0.5f, z));
        obstacle.SetExtents(Vector3f(0.5f, 0.5f, 0.5f));
        obstacle.SetCarveOnlyStationary(false);
        obstacle.SetCarving(true);
        return obstacle;
    }

protected:
    static void Move(NavMeshObstacle& obstacle, float x, float z)
    {
        obstacle.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(x, 0.5f, z));
    }
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            Frame(0.02f);
    }
    const dtMeshTile* TileAt(int x, int y) const
    {
        const dtNavMesh* mesh = m_Manager->GetInternalNavMesh();
        if (mesh == nullptr || m_Manager->GetSourceTileCount() == 0)
            return nullptr;
        return mesh->getTileAt(m_Manager->GetSourceTileLayer(0), x, y);
    }
    dtNavRef TileRef(int x, int y) const
    {
        const dtNavMesh* mesh = m_Manager->GetInternalNavMesh();
        return mesh == nullptr || m_Manager->GetSourceTileCount() == 0
                   ? 0
                   : mesh->getTileRefAt(m_Manager->GetSourceTileLayer(0), x, y);
    }
    static float Area(const dtMeshTile& tile)
    {
        float area = 0.0f;
        for (int p = 0; p < tile.header->polygonCount; ++p)
        {
            const dtPoly& poly = tile.polys[p];
            for (int v = 0; v < poly.vertCount; ++v)
            {
                const float* a = tile.verts + 3 * poly.verts[v];
                const float* b = tile.verts + 3 * poly.verts[(v + 1) % poly.vertCount];
                area -= 0.5f * (a[0] * b[2] - b[0] * a[2]);
            }
        }
        return area;
    }
    // Per tile, rows of z then x: '.' the same tile as before, 'B' a new baked tile, 'C' a new cut
    // one, 'X' none.
    std::string TilesSince(const dtNavRef (&before)[3][3]) const
    {
        std::string states;
        for (int y = 0; y < 3; ++y)
        {
            if (y > 0)
                states += ' ';
            for (int x = 0; x < 3; ++x)
            {
                const dtMeshTile* tile = TileAt(x, y);
                if (tile == nullptr || tile->header == nullptr)
                    states += 'X';
                else if (TileRef(x, y) == before[y][x])
                    states += '.';
                else
                    states += Area(*tile) > float(kNineTileCells * kNineTileCells) - 0.5f ? 'B' : 'C';
            }
        }
        return states;
    }
};
} // namespace

TEST_F(NavMeshCarvingNineTilesTest, MovesRemovalsAndLoadsRebuildTheTilesTheyReachAndNoOthers)
{
    using Step = std::function<void(NavMeshCarvingNineTilesTest&, std::vector<NavMeshObstacle*>&)>;
    const struct
    {
        const char* name;
        bool loadedFirst;
        std::vector<Vector2f> crates;
        Step change;
        const char* tiles; // rows z = 0, 1, 2
    } cases[] = {
        {"moved within its tile", true, {{15, 15}}, [](auto&, auto& c) { Move(*c[0], 16, 15); }, "... .C. ..."},
        // Its old tile has no obstacle left: restored.
        {"moved to another tile", true, {{15, 5}}, [](auto&, auto& c) { Move(*c[0], 15, 25); }, ".B. ... .C."},
        // Its old tile is cut again with the one that stays.
        {"moved from beside another",
         true,
         {{15, 5}, {12, 5}},
         [](auto&, auto& c) { Move(*c[0], 15, 25); },
         ".C. ... .C."},
        {"moved off a corner of four tiles",
         true,
         {{20, 20}},
         [](auto&, auto& c) { Move(*c[0], 5, 5); },
         "C.. .BB .BB"},
        {"removed from a corner of four tiles",
         true,
         {{20, 20}},
         [](auto&, auto& c) { c[0]->SetCarving(false); },
         "... .BB .BB"},
        // The tile another still stands on is cut again with it.
        {"removed beside another",
         true,
         {{20, 20}, {25, 25}},
         [](auto&, auto& c) { c[0]->SetCarving(false); },
         "... .BB .BC"},
        {"removed as another is added",
         true,
         {{5, 5}},
         [](auto& t, auto& c)
         {
             c[0]->SetCarving(false);
             t.Crate(25, 5);
         },
         "B.C ... ..."},
        // Newly loaded tiles under a standing obstacle are cut; the others keep their fresh data.
        {"data loaded under one", false, {{15, 15}}, [](auto& t, auto&) { t.LoadNineTiles(); }, "... .C. ..."},
        // No obstacle: the loaded layer waits and no tile is rebuilt.
        {"data loaded under none", false, {}, [](auto& t, auto&) { t.LoadNineTiles(); }, "... ... ..."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.loadedFirst)
            LoadNineTiles();
        std::vector<NavMeshObstacle*> crates;
        for (const Vector2f& at : c.crates)
            crates.push_back(&Crate(at.x, at.y));
        Settle();
        c.change(*this, crates);
        dtNavRef before[3][3] = {};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                before[y][x] = TileRef(x, y);
        Settle();
        EXPECT_EQ(c.tiles, TilesSince(before));
        // The next case starts from the bare floor.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object);
        m_Objects.clear();
        Settle();
        m_Manager->UnloadNavMeshData(navtest::kScene);
    }
}
