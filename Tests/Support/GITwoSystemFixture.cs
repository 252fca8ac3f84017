// The two-system GI game's probe: the GI solved every frame, then the texels of both systems in
// every atlas texture at frame 15.
using TavloEngine;

namespace PlayerScripts
{
    public class GITwoSystemTexels : MonoBehaviour
    {
        static readonly int[] kRows = { 3, 5 };

        void Start()
        {
            DynamicGI.synchronousMode = true;
        }

        void Update()
        {
            if (Time.frameCount != 15)
                return;
            foreach (TavloEngine.Object found in Resources.FindObjectsOfTypeAll(typeof(Texture2D)))
            {
                Texture2D texture = found as Texture2D;
                if (texture == null || texture.name != "Tavlo GI SystemTex RGBM")
                    continue;
                string line = "GITwoSystemTexels " + texture.width + "x" + texture.height;
                for (int system = 0; system < kRows.Length; ++system)
                    line += " system " + system + " " + Bytes(texture.GetPixel(2, kRows[system])) + " " + Bytes(texture.GetPixel(3, kRows[system]));
                Debug.Log(line);
            }
        }

        static string Bytes(Color c)
        {
            return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b) + " " + Byte(c.a);
        }

        static int Byte(float unit)
        {
            return (int)(unit * 255.0f + 0.5f);
        }
    }
}
