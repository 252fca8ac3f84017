// Scripts of the terrain change game: two terrains share one asset made by a script; one goes, then
// the heights change, at once and delayed. Each terrain's listener says which flags it was told of.
using TavloEngine;

namespace PlayerScripts
{
    public class TerrainChangedListener : MonoBehaviour
    {
        void OnTerrainChanged(int flags)
        {
            Debug.Log("TerrainChangedListener " + gameObject.name + " flags " + flags);
        }
    }

    // The same through the flags' own type.
    public class TerrainChangedFlagsListener : MonoBehaviour
    {
        void OnTerrainChanged(TerrainChangedFlags flags)
        {
            Debug.Log("TerrainChangedFlagsListener " + gameObject.name + " flags " + (int)flags + " " + flags);
        }
    }

    public class TerrainChangedProbe : MonoBehaviour
    {
        void Start()
        {
            TerrainData data = new TerrainData();
            data.heightmapResolution = 33;
            data.size = new Vector3(100.0f, 20.0f, 100.0f);
            GameObject kept = Terrain.CreateTerrainGameObject(data);
            kept.name = "Kept";
            kept.AddComponent<TerrainChangedListener>();
            kept.AddComponent<TerrainChangedFlagsListener>();
            GameObject gone = Terrain.CreateTerrainGameObject(data);
            gone.name = "Gone";
            gone.AddComponent<TerrainChangedListener>();
            gone.AddComponent<TerrainChangedFlagsListener>();
            Object.DestroyImmediate(gone);
            data.SetHeights(0, 0, new float[1, 1] { { 0.5f } });
            data.SetHeightsDelayLOD(0, 0, new float[1, 1] { { 0.25f } });
            Debug.Log("TerrainChangedProbe done");
        }
    }
}
