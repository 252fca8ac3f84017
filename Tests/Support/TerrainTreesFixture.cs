// Script of the terrain trees game: fifty trees planted on flat ground in two rows along +z, then a
// hill raised under the rows' middle; the terrain places the trees on it. The distances set make
// the near trees meshes, the middle ones billboards and the last ones vanish.
using TavloEngine;

namespace PlayerScripts
{
    public class TerrainTreesPlanter : MonoBehaviour
    {
        static Color32 Rgba(byte r, byte g, byte b, byte a)
        {
            Color32 c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            return c;
        }

        void Start()
        {
            Terrain terrain = Terrain.activeTerrain;
            TerrainData data = terrain.terrainData;
            for (int i = 0; i < 50; ++i)
            {
                TreeInstance tree = new TreeInstance();
                // Rows at x 90 and 110, a tree every 7.5 units from z 10 to 190.
                tree.position = new Vector3((i % 2 == 0) ? 0.45f : 0.55f, 0.0f, (10.0f + 7.5f * (i / 2)) / 200.0f);
                tree.widthScale = 1.0f;
                tree.heightScale = 1.0f;
                // Blue within the tree distance, cyan for the trees past it (none may show).
                float treeZ = 10.0f + 7.5f * (i / 2);
                tree.color = treeZ < 140.0f ? Rgba(0, 0, 255, 255) : Rgba(0, 255, 255, 255);
                tree.lightmapColor = Rgba(255, 255, 255, 255);
                tree.prototypeIndex = 0;
                terrain.AddTreeInstance(tree);
            }
            // The hill: half the terrain's height over rows 8 to 24 of 33 (z 50 to 150), the whole width.
            int resolution = data.heightmapResolution;
            float[,] hill = new float[17, resolution];
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < resolution; ++x)
                    hill[y, x] = 0.5f;
            data.SetHeights(0, 8, hill);
            terrain.treeBillboardDistance = 60.0f;
            terrain.treeCrossFadeLength = 5.0f;
            terrain.treeDistance = 150.0f;
            int onHill = 0, flat = 0;
            foreach (TreeInstance tree in data.treeInstances)
            {
                float z = tree.position.z * 200.0f;
                if (z > 55.0f && z < 145.0f && System.Math.Abs(tree.position.y - 0.5f) < 0.01f)
                    ++onHill;
                if ((z < 45.0f || z > 155.0f) && System.Math.Abs(tree.position.y) < 0.01f)
                    ++flat;
            }
            Debug.Log("TerrainTreesPlanter trees " + data.treeInstanceCount + " on the hill " + onHill + " flat " + flat);
        }
    }

    // The terrain data's refusals as a script sees them: each case logs the exception's type and
    // message, or "none" and what the call gave.
    public class TerrainScriptExceptions : MonoBehaviour
    {
        delegate string Case();

        static void Run(string name, Case body)
        {
            try
            {
                Debug.Log("TerrainScriptExceptions " + name + " none " + body());
            }
            catch (System.Exception e)
            {
                Debug.Log("TerrainScriptExceptions " + name + " " + e.GetType().FullName + " [" + e.Message + "]");
            }
        }

        void Start()
        {
            TerrainData data = new TerrainData();
            data.heightmapResolution = 33;
            data.size = new Vector3(100.0f, 20.0f, 100.0f);
            data.treePrototypes = new TreePrototype[] { new TreePrototype() };
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(0.5f, 0.0f, 0.5f);
            tree.widthScale = 1.0f;
            tree.heightScale = 1.0f;
            data.treeInstances = new TreeInstance[] { tree };
            Run("whole-grid", () => { float[,] h = data.GetHeights(0, 0, 33, 33); return h.GetLength(0) + "x" + h.GetLength(1); });
            Run("one-column-more", () => data.GetHeights(0, 0, 34, 33).Length.ToString());
            Run("one-row-more", () => data.GetHeights(0, 0, 33, 34).Length.ToString());
            Run("negative-base", () => data.GetHeights(-1, 0, 1, 1).Length.ToString());
            Run("negative-width-reaching-zero", () => data.GetHeights(4, 0, -2, 1).Length.ToString());
            Run("negative-width-past-zero", () => data.GetHeights(1, 0, -2, 1).Length.ToString());
            Run("alphamaps-negative", () => data.GetAlphamaps(0, -1, 1, 1).Length.ToString());
            Run("null-tree-instances", () => { data.treeInstances = null; return data.treeInstanceCount.ToString(); });
            Run("null-prototype-element", () => { data.treePrototypes = new TreePrototype[] { new TreePrototype(), null }; return data.treePrototypes.Length.ToString(); });
            Run("prototypes-kept", () => data.treePrototypes.Length.ToString());
            Run("tree-index-past-end", () => data.GetTreeInstance(1).widthScale.ToString());
            Run("tree-index-negative", () => { data.SetTreeInstance(-1, tree); return "set"; });
            Run("tree-prototype-changed", () => { TreeInstance t = data.GetTreeInstance(0); t.prototypeIndex = 1; data.SetTreeInstance(0, t); return "set"; });
            Run("tree-colour-only", () => { TreeInstance t = data.GetTreeInstance(0); t.color = Rgba(10, 20, 30, 40); data.SetTreeInstance(0, t); return data.GetTreeInstance(0).color.g.ToString(); });
            Object.DestroyImmediate(data);
            Run("destroyed-data", () => data.GetHeight(0, 0).ToString());
        }

        static Color32 Rgba(byte r, byte g, byte b, byte a)
        {
            Color32 c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            return c;
        }
    }
}
