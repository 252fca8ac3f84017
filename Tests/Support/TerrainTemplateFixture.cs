// Script of the terrain template game: the active terrain's heights as scripts read them, at points
// inside the terrain and beyond its edges.
using TavloEngine;

namespace PlayerScripts
{
    public class TerrainTemplateProbe : MonoBehaviour
    {
        void Start()
        {
            Terrain terrain = Terrain.activeTerrain;
            if (terrain == null)
            {
                Debug.Log("TerrainTemplateProbe no terrain");
                return;
            }
            float[] points = { 0.0f, 0.0f, 100.0f, 50.0f, 333.3f, 17.5f, 212.5f, 387.5f, 400.0f, 400.0f, -50.0f, 500.0f };
            for (int i = 0; i < points.Length; i += 2)
            {
                float h = terrain.SampleHeight(new Vector3(points[i], 0.0f, points[i + 1]));
                Debug.Log("TerrainTemplateProbe height " + points[i].ToString("R") + " " + points[i + 1].ToString("R") + " " + h.ToString("R"));
            }
            Material template = terrain.materialTemplate;
            Debug.Log("TerrainTemplateProbe template " + (template != null ? template.name : "none"));
        }
    }
}
