using TavloEngine;

namespace PlayerScripts
{
    // Reads the quad's procedural checker once it is generated (one pixel inside each of the four
    // cells), then sets its colour input to red, rebuilds, reads the cells again and quits.
    public class ProceduralCheckerProbe : MonoBehaviour
    {
        ProceduralMaterial material;
        int step;
        int frames;

        void Start()
        {
            material = GetComponent<Renderer>().sharedMaterial as ProceduralMaterial;
            Debug.Log("ProceduralCheckerProbe material " + (material != null ? material.name : "none") + " supported " +
                      ProceduralMaterial.isSupported);
        }

        static string Pixel(Color32 c)
        {
            return c.r + "," + c.g + "," + c.b;
        }

        static string Cells(ProceduralTexture texture)
        {
            if (texture == null)
                return "no texture";
            Color32[] p = texture.GetPixels32(0, 0, 8, 8);
            return Pixel(p[1 * 8 + 1]) + " " + Pixel(p[1 * 8 + 5]) + " " + Pixel(p[5 * 8 + 1]) + " " + Pixel(p[5 * 8 + 5]);
        }

        void Update()
        {
            if (material == null || ++frames > 2000)
            {
                Debug.Log("ProceduralCheckerProbe gave up at step " + step);
                Application.Quit();
                return;
            }
            if (material.isProcessing)
                return;
            ProceduralTexture texture = material.GetGeneratedTexture("Checker");
            if (step == 0)
            {
                Debug.Log("ProceduralCheckerProbe loaded " + Cells(texture));
                Color red;
                red.r = 1;
                red.g = 0;
                red.b = 0;
                red.a = 1;
                material.SetProceduralColor("colour", red);
                material.RebuildTextures();
                step = 1;
            }
            else if (step == 1)
            {
                Debug.Log("ProceduralCheckerProbe rebuilt " + Cells(texture));
                step = 2;
                Application.Quit();
            }
        }
    }

    // Sets the quad's procedural colour input to red and rebuilds as soon as the load-time
    // generation is done, says when the rebuilt texture is in, and leaves the game running.
    public class ProceduralCheckerPainter : MonoBehaviour
    {
        ProceduralMaterial material;
        int step;

        void Start()
        {
            material = GetComponent<Renderer>().sharedMaterial as ProceduralMaterial;
        }

        void Update()
        {
            if (material == null || material.isProcessing || step == 2)
                return;
            if (step == 0)
            {
                Color red;
                red.r = 1;
                red.g = 0;
                red.b = 0;
                red.a = 1;
                material.SetProceduralColor("colour", red);
                material.RebuildTextures();
                step = 1;
                return;
            }
            Debug.Log("ProceduralCheckerPainter red checker in at frame " + Time.frameCount);
            step = 2;
        }
    }

    // The cached picture game's script. Only a run without cached images paints the picture (blue
    // bottom row, red top row) that the material's image input shows, then every run rebuilds: a
    // run that finds cached images shows them without the picture painted. Once shown, it reads the
    // output back, puts the material's preset back as it read it, reads again, and after frame 80
    // feeds the image input a green texture of its own, rebuilds and quits.
    public class ProceduralCacheProbe : MonoBehaviour
    {
        ProceduralMaterial material;
        int step;
        int frames;

        static Color32 Colour(byte r, byte g, byte b)
        {
            Color32 c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = 255;
            return c;
        }

        static string Pixel(Color32 c)
        {
            return c.r + "," + c.g + "," + c.b;
        }

        // The bottom-left and the top-right pixels (rows bottom first), where the 2 x 2 picture's
        // texels stand unblended.
        static string Corners(ProceduralTexture texture)
        {
            if (texture == null)
                return "no texture";
            Color32[] p = texture.GetPixels32(0, 0, 8, 8);
            return Pixel(p[0]) + " " + Pixel(p[63]);
        }

        static Texture2D Filled(Texture2D texture, Color32 bottom, Color32 top)
        {
            texture.SetPixels32(new Color32[] { bottom, bottom, top, top });
            texture.Apply();
            return texture;
        }

        void Start()
        {
            material = GetComponent<Renderer>().sharedMaterial as ProceduralMaterial;
            if (material == null)
            {
                Debug.Log("ProceduralCacheProbe has no procedural material");
                Application.Quit();
                return;
            }
            bool cached = material.isCachedDataAvailable;
            Debug.Log("ProceduralCacheProbe cached data available " + cached);
            if (!cached)
            {
                Filled(material.GetProceduralTexture("picture"), Colour(0, 0, 255), Colour(255, 0, 0));
                Debug.Log("ProceduralCacheProbe painted the picture");
            }
            material.RebuildTextures();
        }

        void Update()
        {
            if (material == null || step == 4)
                return;
            if (++frames > 1500)
            {
                Debug.Log("ProceduralCacheProbe gave up at step " + step);
                step = 4;
                Application.Quit();
                return;
            }
            if (material.isProcessing)
                return;
            ProceduralTexture texture = material.GetGeneratedTexture("Picture Out");
            if (step == 0)
            {
                Debug.Log("ProceduralCacheProbe shown " + Corners(texture) + " at frame " + Time.frameCount);
                string preset = material.preset;
                Debug.Log("ProceduralCacheProbe preset [" + preset + "]");
                material.preset = preset;
                step = 1;
            }
            else if (step == 1)
            {
                Debug.Log("ProceduralCacheProbe after its preset " + Corners(texture) + " cached data available " +
                          material.isCachedDataAvailable);
                step = 2;
            }
            else if (step == 2 && Time.frameCount >= 80)
            {
                material.SetProceduralTexture("picture", Filled(new Texture2D(2, 2), Colour(0, 255, 0), Colour(0, 255, 0)));
                material.RebuildTextures();
                step = 3;
            }
            else if (step == 3)
            {
                Debug.Log("ProceduralCacheProbe green " + Corners(texture));
                step = 4;
                Application.Quit();
            }
        }
    }
}
