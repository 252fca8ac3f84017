using System.Collections;
using System.IO;
using System.Reflection;
using TavloEngine;
using TavloEngine.Networking;

namespace PlayerScripts
{
    // Downloads a whole body and one cut mid-way through file download handlers from the server of
    // WEB_PROBE_URL and logs what each left on disk; then meets the refusals: an empty path, and
    // handlers put by reflection under another kind's wrapper.
    public class DownloadFileProbe : MonoBehaviour
    {
        void Start() { StartCoroutine(Run()); }

        static string Base()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            return url.Substring(0, url.LastIndexOf('/'));
        }

        static string Seen(string path)
        {
            string seen = File.Exists(path) ? File.ReadAllText(path) : "none";
            return seen + (File.Exists(path + ".part") ? " and a partial file" : "");
        }

        IEnumerator Run()
        {
            foreach (string name in new string[] {"whole", "cut"})
            {
                string path = Path.Combine(Application.temporaryCachePath, name + ".txt");
                DownloadHandlerFile handler = new DownloadHandlerFile(path);
                TavloWebRequest request = new TavloWebRequest(Base() + "/" + name, "GET", handler, null);
                yield return request.Send();
                Debug.Log("DownloadFileProbe " + name + " error " + (request.isError ? request.error : "none") +
                          " file " + Seen(path));
                request.Dispose();
                handler.Dispose();
            }

            foreach (string path in new string[] {null, ""})
            {
                try
                {
                    new DownloadHandlerFile(path);
                    Debug.Log("DownloadFileProbe empty path taken");
                }
                catch (System.ArgumentException e)
                {
                    Debug.Log("DownloadFileProbe empty path refused: " + e.Message);
                }
            }

            // The creators are calls of the base class: by reflection a script can make a buffer
            // handler under a bundle handler's wrapper and the other way round.
            BindingFlags flags = BindingFlags.Instance | BindingFlags.NonPublic;
            DownloadHandlerAssetBundle bundle = new DownloadHandlerAssetBundle(Base() + "/none", 0);
            typeof(DownloadHandler).GetMethod("InternalCreateBuffer", flags).Invoke(bundle, null);
            try
            {
                Debug.Log("DownloadFileProbe bundle as buffer gave " + (bundle.assetBundle == null ? "none" : "a bundle"));
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("DownloadFileProbe bundle as buffer refused: " + e.Message);
            }
            DownloadHandlerBuffer buffer = new DownloadHandlerBuffer();
            typeof(DownloadHandler).GetMethod("InternalCreateAssetBundle", flags, null,
                new System.Type[] {typeof(string), typeof(uint)}, null).Invoke(buffer, new object[] {"x", 0u});
            try
            {
                Debug.Log("DownloadFileProbe buffer as bundle gave " + buffer.data.Length + " bytes");
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("DownloadFileProbe buffer as bundle refused: " + e.Message);
            }
            bundle.Dispose();
            buffer.Dispose();
            Application.Quit();
        }
    }
}
