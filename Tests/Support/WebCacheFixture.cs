using System.Collections;
using TavloEngine;
using TavloEngine.SceneManagement;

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

namespace PlayerScripts
{
    // Fetches the streamed-scene bundle of WEB_PROBE_URL through the download cache at the version of
    // WEB_CACHE_VERSION, loads its scene "Square" beside the game's own and logs what the scene holds.
    public class WebSceneCacheProbe : MonoBehaviour
    {
        void Start() { StartCoroutine(Run()); }

        IEnumerator Run()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            uint version = uint.Parse(System.Environment.GetEnvironmentVariable("WEB_CACHE_VERSION"));
            while (!Caching.ready)
                yield return null;
            bool loadableBefore = Application.CanStreamedLevelBeLoadedByName("Square");
            WWW www = WWW.LoadFromCacheOrDownload(url, new Hash128(0, 0, 0, version));
            yield return www;
            string error = string.IsNullOrEmpty(www.error) ? "none" : www.error;
            AssetBundle bundle = www.assetBundle;
            string held = "no bundle";
            if (bundle != null)
            {
                bool loadable = Application.CanStreamedLevelBeLoadedByName("Square");
                held = "streamed " + bundle.isStreamedSceneAssetBundle + " scenes " +
                       string.Join(",", bundle.GetAllScenePaths()) + " loadable " + loadableBefore + " " + loadable;
                AsyncOperation load = SceneManager.LoadSceneAsync("Square", 1);
                while (load != null && !load.isDone)
                    yield return null;
                Scene scene = SceneManager.GetSceneByName("Square");
                GameObject[] roots = scene.GetRootGameObjects();
                string[] names = new string[roots.Length];
                int objects = 0;
                for (int i = 0; i < roots.Length; ++i)
                {
                    names[i] = roots[i].name;
                    objects += roots[i].GetComponentsInChildren(typeof(Transform), true).Length;
                }
                string firstChild = roots.Length > 0 && roots[0].transform.childCount > 0
                                        ? roots[0].transform.GetChild(0).name
                                        : "none";
                held += " scenes " + SceneManager.sceneCount + " roots " + string.Join(",", names) + " objects " +
                        objects + " first " + firstChild;
                // The loaded scene stays; the bundle's scenes leave with the bundle.
                bundle.Unload(false);
                held += " after unload " + Application.CanStreamedLevelBeLoadedByName("Gate") + " " +
                        (GameObject.Find("Well") != null);
            }
            Debug.Log("WebSceneCacheProbe version " + version + " error " + error + " " + held);
            www.Dispose();
            Application.Quit();
        }
    }
}

namespace PlayerScripts
{
    // Fetches the streamed-scene bundle of WEB_PROBE_URL with a plain download and logs, on each
    // frame whose answers differ from the frame before, what the game sees while it arrives: the
    // download's progress, whether the download is done, whether the game's own level (index 0), an index past
    // the build's (1) and the bundle's scene "Gate" can be loaded. A second coroutine waits on the
    // download and then logs its error, the bundle and the scene "Square" loaded from it. Gives up
    // after WEB_PROBE_SECONDS of real time, so a wait that never ends still ends the game.
    public class WebStreamProbe : MonoBehaviour
    {
        WWW m_Download;
        bool m_Waited;

        void Start()
        {
            m_Download = new WWW(System.Environment.GetEnvironmentVariable("WEB_PROBE_URL"));
            StartCoroutine(Watch());
            StartCoroutine(Wait());
        }

        IEnumerator Watch()
        {
            float limit = float.Parse(System.Environment.GetEnvironmentVariable("WEB_PROBE_SECONDS"),
                                      System.Globalization.CultureInfo.InvariantCulture);
            string seen = "";
            while (!m_Waited)
            {
                bool done = m_Download.isDone;
                // The progress, not the byte count: bytesDownloaded waits for the end of the download.
                string now = "progress " +
                             m_Download.progress.ToString("0.0000", System.Globalization.CultureInfo.InvariantCulture) +
                             " done " + done + " level0 " +
                             Application.CanStreamedLevelBeLoaded(0) + " level1 " +
                             Application.CanStreamedLevelBeLoaded(1) + " gate " +
                             Application.CanStreamedLevelBeLoadedByName("Gate");
                if (now != seen)
                {
                    Debug.Log("WebStreamProbe sees " + now);
                    seen = now;
                }
                if (Time.realtimeSinceStartup > limit)
                {
                    Debug.Log("WebStreamProbe gave up");
                    Application.Quit();
                    yield break;
                }
                yield return null;
            }
        }

        IEnumerator Wait()
        {
            yield return m_Download;
            m_Waited = true;
            string error = string.IsNullOrEmpty(m_Download.error) ? "none" : m_Download.error;
            AssetBundle bundle = m_Download.assetBundle;
            string held = "no bundle";
            if (bundle != null)
            {
                held = "scenes " + string.Join(",", bundle.GetAllScenePaths()) + " gate " +
                       Application.CanStreamedLevelBeLoadedByName("Gate");
                AsyncOperation load = SceneManager.LoadSceneAsync("Square", 1);
                while (load != null && !load.isDone)
                    yield return null;
                GameObject[] roots = SceneManager.GetSceneByName("Square").GetRootGameObjects();
                string[] names = new string[roots.Length];
                for (int i = 0; i < roots.Length; ++i)
                    names[i] = roots[i].name.Length > 16 ? roots[i].name.Substring(0, 16) : roots[i].name;
                held += " square roots " + string.Join(",", names);
                bundle.Unload(false);
            }
            Debug.Log("WebStreamProbe waited error " + error + " " + held);
            m_Download.Dispose();
            Application.Quit();
        }
    }
}
