using System.Collections;
using TavloEngine;

namespace PlayerScripts
{
    // Fetches an image, a body that is no image and an empty body through texture download
    // handlers from the server of WEB_PROBE_URL, and logs what each handler gave.
    public class DownloadTextureProbe : MonoBehaviour
    {
        void Start() { StartCoroutine(Run()); }

        static string Base()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            return url.Substring(0, url.LastIndexOf('/'));
        }

        IEnumerator Run()
        {
            foreach (string path in new string[] {"/image.png", "/junk", "/empty"})
            {
                TavloEngine.Networking.DownloadHandlerTexture handler =
                    new TavloEngine.Networking.DownloadHandlerTexture(true);
                TavloEngine.Networking.TavloWebRequest request =
                    new TavloEngine.Networking.TavloWebRequest(Base() + path, "GET", handler, null);
                yield return request.Send();
                string seen;
                try
                {
                    Texture2D texture = handler.texture;
                    seen = texture == null ? "none" : texture.width + "x" + texture.height;
                }
                catch (System.InvalidOperationException e)
                {
                    seen = "refused: " + e.Message;
                }
                Debug.Log("DownloadTextureProbe " + path + " done " + handler.isDone + " bytes " + handler.data.Length +
                          " texture " + seen);
                request.Dispose();
                handler.Dispose();
            }
            Application.Quit();
        }
    }
}
