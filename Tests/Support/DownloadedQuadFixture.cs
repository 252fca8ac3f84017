using System.Collections;
using TavloEngine;
using TavloEngine.Networking;

namespace PlayerScripts
{
    // On the quad of the textured-quad game: downloads the image of DOWNLOADED_QUAD_URL through a
    // texture download handler, puts it on the quad's material, and once two frames have shown it
    // captures the screen into DOWNLOADED_QUAD_FOLDER/quad.png and quits. Each step is logged,
    // beginning "DownloadedQuad ".
    public class DownloadedQuadPainter : MonoBehaviour
    {
        int shownAt = -1;
        bool captured;
        string folder;

        void Start()
        {
            folder = System.Environment.GetEnvironmentVariable("DOWNLOADED_QUAD_FOLDER");
            StartCoroutine(Fetch(System.Environment.GetEnvironmentVariable("DOWNLOADED_QUAD_URL")));
        }

        IEnumerator Fetch(string url)
        {
            DownloadHandlerTexture handler = new DownloadHandlerTexture(true);
            TavloWebRequest request = new TavloWebRequest(url, "GET", handler, null);
            yield return request.Send();
            Texture2D texture = handler.texture;
            request.Dispose();
            handler.Dispose();
            if (texture == null)
            {
                Debug.Log("DownloadedQuad no texture");
                Application.Quit();
                yield break;
            }
            GetComponent<Renderer>().sharedMaterial.SetTexture(Shader.PropertyToID("_MainTex"), texture);
            shownAt = Time.frameCount;
            Debug.Log("DownloadedQuad texture " + texture.width + "x" + texture.height + " on the quad");
        }

        void Update()
        {
            if (shownAt < 0 || Time.frameCount < shownAt + 2)
                return;
            if (!captured)
            {
                Application.CaptureScreenshot(folder + "/quad.png", 1);
                captured = true;
                Debug.Log("DownloadedQuad captured");
            }
            else if (Time.frameCount >= shownAt + 5)
                Application.Quit();
        }
    }
}
