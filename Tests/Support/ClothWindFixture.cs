using TavloEngine;

namespace PlayerScripts
{
    // Blows a wind along +x through its object's cloth from frame 30 on, and says where the cloth's
    // lowest particle is and how far along x it stands on average at frames 10, 29 and 60.
    public class ClothWind : MonoBehaviour
    {
        int frame;

        // What the script interface gives and refuses, once.
        static void Probe(Cloth cloth)
        {
            cloth.selfCollision = true;
            ClothSkinningCoefficient[] c = cloth.coefficients;
            ClothSphereColliderPair[] pairs = cloth.sphereColliders;
            Debug.Log("ClothWind probe selfCollision " + cloth.selfCollision + " coefficients " + c.Length + " pinned " + c[0].maxDistance + " free " + (c[1].maxDistance > 1e38f) + " pairs " + pairs.Length + " first " + pairs[0].first.name + " second " + (pairs[0].second == null) + " solverFrequency " + cloth.solverFrequency + " continuous " + cloth.useContinuousCollision);
            cloth.coefficients = new ClothSkinningCoefficient[c.Length + 1];
            try
            {
                cloth.capsuleColliders = null;
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("ClothWind probe refused " + e.Message);
            }
        }

        void Update()
        {
            ++frame;
            Cloth cloth = GetComponent<Cloth>();
            if (frame == 1)
                Probe(cloth);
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
