using System;
using System.Collections.Generic;
using TavloEngine;
using TavloEngine.Analytics;

namespace PlayerScripts
{
    // Sends twelve custom events of three parameters and one of eleven, logs what they answered,
    // logs the same exception three times (one throw site, so one message and one trace), and quits 5 s
    // later (time for the uploads to reach the collector).
    public class CrashReportsProbe : MonoBehaviour
    {
        static void Fail(int wave)
        {
            throw new InvalidOperationException("wave table missing");
        }

        void Start()
        {
            string answers = "";
            for (int i = 0; i < 12; ++i)
            {
                Dictionary<string, object> parameters = new Dictionary<string, object>();
                parameters.Add("index", i);
                parameters.Add("hero", "ria");
                parameters.Add("boss", i % 2 == 0);
                answers += (int)Analytics.CustomEvent("wave_" + i, parameters);
            }
            Dictionary<string, object> tooMany = new Dictionary<string, object>();
            for (int i = 0; i < 11; ++i)
                tooMany.Add("p" + i, i);
            Debug.Log("CrashReportsProbe answers=" + answers + " eleven=" + (int)Analytics.CustomEvent("eleven", tooMany));
            for (int i = 0; i < 3; ++i)
            {
                try
                {
                    Fail(i);
                }
                catch (Exception e)
                {
                    Debug.LogException(e);
                }
            }
        }

        void Update()
        {
            if (Time.realtimeSinceStartup > 5)
                Application.Quit();
        }
    }
}
