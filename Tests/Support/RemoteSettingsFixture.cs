using TavloEngine;

namespace PlayerScripts
{
    // Logs the remote setting "level" at start and at each update of the remote settings; quits a
    // few seconds after the first update (so the session's events can reach the collector), or
    // after 10 s without one.
    public class RemoteSettingsProbe : MonoBehaviour
    {
        float m_QuitAt = -1;

        void Start()
        {
            Debug.Log("RemoteSettingsProbe start level=" + RemoteSettings.GetInt("level", -1) + " has=" +
                      RemoteSettings.HasKey("level"));
            RemoteSettings.Updated += OnUpdated;
        }

        void OnUpdated()
        {
            Debug.Log("RemoteSettingsProbe updated level=" + RemoteSettings.GetInt("level", -1) + " count=" +
                      RemoteSettings.GetCount() + " missing=" + RemoteSettings.GetString("missing", null).Length);
            if (m_QuitAt < 0)
                m_QuitAt = Time.realtimeSinceStartup + 4;
        }

        void Update()
        {
            float now = Time.realtimeSinceStartup;
            if ((m_QuitAt >= 0 && now > m_QuitAt) || now > 10)
                Application.Quit();
        }
    }
}
