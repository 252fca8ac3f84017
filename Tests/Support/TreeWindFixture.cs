// Script of the tree wind game: at frame 25 it plants one more mesh tree beside the two the terrain
// holds, through the terrain's call, and logs the frame and the count.
using TavloEngine;

namespace PlayerScripts
{
    public class TreeWindPlanter : MonoBehaviour
    {
        bool m_Planted;

        void Update()
        {
            if (m_Planted || Time.frameCount < 25)
                return;
            m_Planted = true;
            Terrain terrain = Terrain.activeTerrain;
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(0.53f, 0.0f, 0.425f);
            tree.widthScale = 1.0f;
            tree.heightScale = 1.0f;
            Color32 white;
            white.r = white.g = white.b = white.a = 255;
            tree.color = white;
            tree.lightmapColor = white;
            tree.prototypeIndex = 0;
            terrain.AddTreeInstance(tree);
            Debug.Log("TreeWindPlanter planted at frame " + Time.frameCount + " trees " + terrain.terrainData.treeInstanceCount);
        }
    }
}

namespace PlayerScripts
{
    // Script of the tree wind zones game, on the directional zone: at frame 30 it raises the zone's
    // strength from 0 to 1 and logs the frame.
    public class TreeWindRaiser : MonoBehaviour
    {
        bool m_Raised;

        void Update()
        {
            if (m_Raised || Time.frameCount < 30)
                return;
            m_Raised = true;
            WindZone zone = GetComponent<WindZone>();
            zone.windMain = 1.0f;
            Debug.Log("TreeWindRaiser raised the wind to " + zone.windMain + " at frame " + Time.frameCount);
        }
    }
}
