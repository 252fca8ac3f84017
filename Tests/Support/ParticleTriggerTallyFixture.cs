// The particle trigger game's script: what the trigger messages of a system tell it, counted through
// the call that reads the entering particles.
using System.Collections.Generic;
using TavloEngine;

namespace PlayerScripts
{
    // Counts the "OnParticleTrigger" messages that list entering particles and the particles they
    // list; in frame 100 logs both with how many particles the system holds.
    public class ParticleTriggerTally : MonoBehaviour
    {
        const int kReportFrame = 100;
        readonly List<ParticleSystem.Particle> m_Entered = new List<ParticleSystem.Particle>();
        int m_Reports;
        int m_Total;

        void OnParticleTrigger()
        {
            int n = GetComponent<ParticleSystem>().GetTriggerParticles(ParticleSystemTriggerEventType.Enter, m_Entered);
            if (n > 0)
                ++m_Reports;
            m_Total += n;
        }

        void Update()
        {
            if (Time.frameCount != kReportFrame)
                return;
            Debug.Log("Tally " + name + " reports " + m_Reports + " entered " + m_Total + " count " +
                      GetComponent<ParticleSystem>().particleCount);
        }
    }
}
