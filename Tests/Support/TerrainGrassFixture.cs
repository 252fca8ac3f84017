// Script of the terrain grass game: the camera stands over the grass, backs away past the detail
// distance at frame 20 and comes back at frame 40.
using TavloEngine;

namespace PlayerScripts
{
    public class TerrainGrassWalker : MonoBehaviour
    {
        void Update()
        {
            int frame = Time.frameCount;
            bool away = frame >= 20 && frame < 40;
            transform.position = new Vector3(50.0f, 4.0f, away ? -45.0f : -2.0f);
        }
    }
}
