// A game that logs what the system information, its folders and the display list tell it, activates the second
// display when there is one, and downloads the URL of MAC_SERVICES_URL (when set) with the legacy
// download, logging its text.
using TavloEngine;

namespace PlayerScripts
{
    public class MacServicesProbe : MonoBehaviour
    {
        WWW m_Download;

        void Start()
        {
            Debug.Log("MacServicesProbe system [" + SystemInfo.operatingSystem + "] family " +
                      SystemInfo.operatingSystemFamily + " model [" + SystemInfo.deviceModel + "] name [" +
                      SystemInfo.deviceName + "] processors " + SystemInfo.processorCount + " memory " +
                      SystemInfo.systemMemorySize + " platform " + Application.platform +
                      " language " + Application.systemLanguage);
            Debug.Log("MacServicesProbe folders [" + Application.dataPath + "] [" + Application.persistentDataPath +
                      "] [" + Application.temporaryCachePath + "] [" + Application.streamingAssetsPath + "]");
            Display[] displays = Display.displays;
            string sizes = "";
            foreach (Display display in displays)
                sizes += " " + display.systemWidth + "x" + display.systemHeight;
            Debug.Log("MacServicesProbe displays " + displays.Length + sizes);
            if (displays.Length > 1)
                displays[1].Activate();
            string url = System.Environment.GetEnvironmentVariable("MAC_SERVICES_URL");
            if (url != null)
                m_Download = new WWW(url);
        }

        void Update()
        {
            if (m_Download == null || !m_Download.isDone)
                return;
            Debug.Log("MacServicesProbe download [" + m_Download.text + "] error [" + m_Download.error + "]");
            m_Download.Dispose();
            m_Download = null;
        }
    }
}
