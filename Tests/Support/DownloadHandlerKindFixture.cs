using System.Reflection;
using TavloEngine;
using TavloEngine.Networking;

namespace PlayerScripts
{
    // Puts, by reflection, a buffer handler under a bundle handler's wrapper and a bundle handler
    // under a buffer handler's, then calls each wrapper's own getter and logs what it gave or how
    // it was refused.
    public class DownloadHandlerKindProbe : MonoBehaviour
    {
        static string Base()
        {
            string url = System.Environment.GetEnvironmentVariable("WEB_PROBE_URL");
            return url.Substring(0, url.LastIndexOf('/'));
        }

        void Start()
        {
            // The creators are calls of the base class: by reflection a script can make a buffer
            // handler under a bundle handler's wrapper and the other way round.
            BindingFlags flags = BindingFlags.Instance | BindingFlags.NonPublic;
            DownloadHandlerAssetBundle bundle = new DownloadHandlerAssetBundle(Base() + "/none", 0);
            typeof(DownloadHandler).GetMethod("InternalCreateBuffer", flags).Invoke(bundle, null);
            try
            {
                Debug.Log("DownloadHandlerKindProbe bundle as buffer gave " +
                          (bundle.assetBundle == null ? "none" : "a bundle"));
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("DownloadHandlerKindProbe bundle as buffer refused: " + e.Message);
            }
            DownloadHandlerBuffer buffer = new DownloadHandlerBuffer();
            typeof(DownloadHandler).GetMethod("InternalCreateAssetBundle", flags, null,
                new System.Type[] {typeof(string), typeof(uint)}, null).Invoke(buffer, new object[] {"x", 0u});
            try
            {
                Debug.Log("DownloadHandlerKindProbe buffer as bundle gave " + buffer.data.Length + " bytes");
            }
            catch (System.NullReferenceException e)
            {
                Debug.Log("DownloadHandlerKindProbe buffer as bundle refused: " + e.Message);
            }
            bundle.Dispose();
            buffer.Dispose();
            Application.Quit();
        }
    }
}
