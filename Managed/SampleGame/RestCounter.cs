using TavloEngine;

namespace SampleGame
{
    // The falling-boxes scene's check: after the frames that "-sample-game-report" gives, logs how
    // many of the scene's rigid bodies sleep ("RestCounter: 990 of 1000 bodies rest after 300
    // frames"); the bodies are counted on that frame only.
    public class RestCounter : MonoBehaviour
    {
        int m_Frames;

        void Update()
        {
            ++m_Frames;
            int after = SampleGameReport.Frames;
            if (after <= 0)
                return;
            string report = null;
            if (m_Frames == after)
            {
                Object[] bodies = FindObjectsOfType(typeof(Rigidbody));
                int resting = 0;
                for (int i = 0; i < bodies.Length; ++i)
                {
                    Rigidbody body = bodies[i] as Rigidbody;
                    if (body != null && body.IsSleeping())
                        ++resting;
                }
                report = "RestCounter: " + resting + " of " + bodies.Length + " bodies rest after " + m_Frames +
                         " frames";
            }
            SampleGameReport.Reached(m_Frames, report);
        }
    }
}
