using System.Collections;
using TavloEngine;

namespace PlayerScripts
{
    // Fetches the bundle of WEB_PROBE_URL through the download cache at the version of
    // WEB_CACHE_VERSION, and logs what the bundle holds.
    public class WebCacheProbe : MonoBehaviour
    {
        void Start() { StartCoroutine(Run()); }

        IEnumerator Run()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            uint version = uint.Parse(System.Environment.GetEnvironmentVariable("WEB_CACHE_VERSION"));
            // A download is stored only in a cache that has read its index.
            while (!Caching.ready)
                yield return null;
            WWW www = WWW.LoadFromCacheOrDownload(url, new Hash128(0, 0, 0, version));
            yield return www;
            string error = string.IsNullOrEmpty(www.error) ? "none" : www.error;
            AssetBundle bundle = www.assetBundle;
            string held = "no bundle";
            if (bundle != null)
            {
                Object[] assets = bundle.LoadAllAssets();
                TextAsset hero = bundle.LoadAsset<TextAsset>("assets/notes/hero.txt");
                held = "assets " + assets.Length + " text " + (hero == null ? "none" : hero.text);
                bundle.Unload(true);
            }
            Debug.Log("WebCacheProbe version " + version + " error " + error + " " + held);
            www.Dispose();
            Application.Quit();
        }
    }
}
