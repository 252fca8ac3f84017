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
}
