using System.Collections.Generic;
using TavloEngine;
using TavloEngine.Analytics;

namespace PlayerScripts
{
    // Sends one custom event with three parameters and one purchase through the analytics calls at
    // start, logs what they answered, and quits 5 s later (time for the uploads to reach the
    // collector).
    public class AnalyticsProbe : MonoBehaviour
    {
        void Start()
        {
            Dictionary<string, object> parameters = new Dictionary<string, object>();
            parameters.Add("level", 3);
            parameters.Add("hero", "ria");
            parameters.Add("boss", true);
            AnalyticsResult custom = Analytics.CustomEvent("level_done", parameters);
            AnalyticsResult purchase = Analytics.Transaction("sword", 2.5m, "EUR");
            Debug.Log("AnalyticsProbe custom=" + (int)custom + " transaction=" + (int)purchase);
        }

        void Update()
        {
            if (Time.realtimeSinceStartup > 5)
                Application.Quit();
        }
    }
}
