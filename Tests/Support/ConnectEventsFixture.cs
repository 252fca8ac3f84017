using System.Collections.Generic;
using TavloEngine;
using TavloEngine.Analytics;

namespace PlayerScripts
{
    // Sends one custom event at start, before the session has started (it waits for the session
    // with the player's own events), logs the answer, and quits 5 s later (time for the uploads to
    // reach the collector).
    public class ConnectEventsProbe : MonoBehaviour
    {
        void Start()
        {
            Dictionary<string, object> parameters = new Dictionary<string, object>();
            parameters.Add("probe", 1);
            AnalyticsResult result = Analytics.CustomEvent("connect_probe", parameters);
            Debug.Log("ConnectEventsProbe custom=" + (int)result);
        }

        void Update()
        {
            if (Time.realtimeSinceStartup > 5)
                Application.Quit();
        }
    }
}
