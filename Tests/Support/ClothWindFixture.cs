using TavloEngine;

namespace PlayerScripts
{
    // Blows a wind along +x through its object's cloth from frame 30 on, and says where the cloth's
    // lowest particle is and how far along x it stands on average at frames 10, 29 and 60.
    public class ClothWind : MonoBehaviour
    {
        int frame;

        void Update()
        {
            ++frame;
            Cloth cloth = GetComponent<Cloth>();
            if (frame == 30)
                cloth.externalAcceleration = new Vector3(40.0f, 0.0f, 0.0f);
            if (frame != 10 && frame != 29 && frame != 60)
                return;
            Vector3[] vertices = cloth.vertices;
            float lowest = float.MaxValue, sumX = 0.0f;
            foreach (Vector3 v in vertices)
            {
                if (v.y < lowest)
                    lowest = v.y;
                sumX += v.x;
            }
            float meanX = vertices.Length > 0 ? sumX / vertices.Length : 0.0f;
            Debug.Log("ClothWind frame " + frame + " particles " + vertices.Length + " lowest " + lowest.ToString("R") + " meanX " + meanX.ToString("R"));
        }
    }
}
